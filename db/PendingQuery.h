#pragma once

#include "db/ResultSet.h"

#include <functional>
#include <future>

namespace brenvik::db {

// A query asked for now whose result is taken later (Connection::queryAside). On the embedded database it
// runs at once beside the connection's own work, on a read-only connection of its own in a thread, and
// reads the data as last committed when it was asked for. On a server it runs on the connection itself
// when its result is first taken: one session per run, the statements in the order they always went.
class PendingQuery {
public:
    PendingQuery() = default;
    explicit PendingQuery(std::future<ResultSet> running)
        : running_(std::move(running)) {}
    explicit PendingQuery(std::function<ResultSet()> deferred)
        : deferred_(std::move(deferred)) {}
    PendingQuery(PendingQuery&&) = default;
    PendingQuery& operator=(PendingQuery&&) = default;
    // Waits for a query still running, so that its connection closes before what it reads.
    ~PendingQuery() = default;

    bool asked() const { return running_.valid() || bool(deferred_); }
    // True when result() would not wait; a deferred query is ready, as it runs when taken.
    bool ready() const;
    // The rows, once: waits for them, or runs the deferred query. Throws the query's DbError.
    ResultSet result();

private:
    std::future<ResultSet> running_;
    std::function<ResultSet()> deferred_;
};

} // namespace brenvik::db
