#pragma once

#include "db/Value.h"

#include <functional>
#include <future>
#include <vector>

namespace brenvik::db {

// Receives each row of a streamed read, as wide as the result.
using RowSink = std::function<void(const std::vector<Value>& row)>;

// A read streamed row by row to a sink (Connection::streamAside). On the embedded database it runs in a
// thread on a read-only connection of its own, on the data as committed when it was asked for, while the
// connection goes on; that connection closes, and its read transaction ends, as soon as the last row is
// given. On a server it has run in full on the connection itself before streamAside returned.
class AsideRead {
public:
    AsideRead() = default;
    explicit AsideRead(std::shared_future<void> running)
        : running_(std::move(running)) {}

    // Waits until the sink has had every row; throws the read's DbError (and again on every call).
    void wait() const;

private:
    std::shared_future<void> running_;
};

} // namespace brenvik::db
