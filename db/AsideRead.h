#pragma once

#include "db/Value.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace brenvik::db {

class Backend;

// Receives each row of a streamed read, as wide as the result.
using RowSink = std::function<void(const std::vector<Value>& row)>;

// A read streamed row by row to a sink (Connection::streamAside). On the embedded database it runs in a
// worker of its own on a read-only connection of its own, on the data as committed when it was asked for,
// while the connection goes on; that connection closes, and its read transaction ends, as soon as the last
// row is given. On a server it has run in full on the connection itself before streamAside returned.
class AsideRead {
public:
    // A read that has run already.
    AsideRead();
    // Streams 'sql' from 'reader' to 'perRow' now.
    AsideRead(std::unique_ptr<Backend> reader, QString sql, RowSink perRow);
    AsideRead(AsideRead&&) noexcept;
    AsideRead& operator=(AsideRead&&) noexcept;
    // Waits for the read: its worker is joined here.
    ~AsideRead();

    // Waits until the sink has had every row; throws the read's DbError (and again on every call). One
    // thread may wait while another holds the read, but not while it is moved or destroyed.
    void wait() const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

// Streams 'sql' from 'backend' to 'perRow' on the caller's thread.
void streamRows(Backend& backend, const QString& sql, const RowSink& perRow);

} // namespace brenvik::db
