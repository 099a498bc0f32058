#pragma once

#include "db/ResultSet.h"

#include <QString>
#include <functional>
#include <memory>

namespace brenvik::db {

class Backend;

// A query asked for now whose result is taken later (Connection::queryAside). On the embedded database it
// runs at once beside the connection's own work, on a read-only connection of its own in a worker of its
// own, and reads the data as last committed when it was asked for. On a server it runs on the connection
// itself when its result is first taken: one session per run, the statements in the order they always went.
class PendingQuery {
public:
    PendingQuery();
    // Runs 'sql' on 'reader' now; the reader closes once the rows are read, not once they are taken.
    PendingQuery(std::unique_ptr<Backend> reader, QString sql);
    explicit PendingQuery(std::function<ResultSet()> deferred);
    PendingQuery(PendingQuery&&) noexcept;
    PendingQuery& operator=(PendingQuery&&) noexcept;
    // Waits for a query still running: its worker is joined here, whoever holds the query.
    ~PendingQuery();

    bool asked() const { return running_ || bool(deferred_); }
    // True when result() would not wait; a deferred query is ready, as it runs when taken.
    bool ready() const;
    // The rows, once: waits for them, or runs the deferred query. Throws the query's DbError.
    ResultSet result();

private:
    struct Running;
    std::unique_ptr<Running> running_;
    std::function<ResultSet()> deferred_;
};

} // namespace brenvik::db
