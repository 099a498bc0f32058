/*
 * Passes SQL to the backend, and record() counts and traces it before it runs, so a statement that
 * fails is still counted. Reads aside get a reader of their own, enrolled in readers_ so that
 * interrupt() can reach it, and fall back to the main backend when there is none. begin(),
 * commit() and rollback() keep inTransaction_, which decides whether executeBatch() opens its own
 * transaction and whether the destructor rolls back.
 */
#include "db/Connection.h"

#include "db/AsideReaders.h"
#include "db/DbError.h"

namespace brenvik::db {

Connection::Connection(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend))
    , readers_(std::make_shared<AsideReaders>()) {}

void Connection::interrupt() {
    interrupted_ = true;
    backend_->interrupt();
    readers_->interrupt();
    // Loaded once, so the pointer tested is the pointer used even if another thread resets it in
    // between.
    if (Connection* other = interruptsTo_.load())
        other->interrupt();
}

void Connection::clearInterrupt() {
    interrupted_ = false;
    backend_->clearInterrupt();
    readers_->clearInterrupt();
}

Connection::~Connection() {
    if (inTransaction_) {
        try {
            backend_->rollback();
        } catch (const util::Failure&) {
            // Closing the connection ends the transaction anyway.
        }
    }
}

void Connection::record(const QString& sql) {
    ++statementsSent_;
    if (trace_)
        trace_(sql);
}

qint64 Connection::execute(const QString& sql) {
    record(sql);
    const qint64 changed = backend_->execute(sql);
    // The -1 for an unknown count must stay out: cast to quint64 it would wrap the total.
    if (changed > 0)
        rowsChanged_ += static_cast<quint64>(changed);
    return changed;
}

ResultSet Connection::query(const QString& sql) {
    record(sql);
    return backend_->query(sql);
}

PendingQuery Connection::queryAside(const QString& sql) {
    std::unique_ptr<Backend> reader = backend_->openReader();
    // Not recorded here, because query() records the statement when the pending query runs it;
    // doing both would count it twice.
    if (!reader)
        return PendingQuery(std::function<ResultSet()>([this, sql] { return query(sql); }));
    record(sql);
    return PendingQuery(readers_->enrol(std::move(reader)), sql);
}

AsideRead Connection::streamAside(const QString& sql, RowSink perRow) {
    std::unique_ptr<Backend> reader = backend_->openReader();
    record(sql);
    if (!reader) {
        // Without a reader the rows are delivered before this call returns.
        streamRows(*backend_, sql, perRow);
        return AsideRead();
    }
    return AsideRead(readers_->enrol(std::move(reader)), sql, std::move(perRow));
}

StreamedResult Connection::stream(const QString& sql) {
    record(sql);
    return StreamedResult(backend_->stream(sql));
}

void Connection::executeBatch(const QString& sql, const BoundRows& rows) {
    if (rows.empty())
        return;
    // The statement as it is prepared, with how many rows it carries, as an SQL comment.
    record(sql + QStringLiteral(" /* %1 rows bound */").arg(rows.size()));
    // A failure here leaves the transaction open for the caller to end.
    if (inTransaction_) {
        backend_->executeBatch(sql, rows);
        return;
    }
    begin();
    try {
        backend_->executeBatch(sql, rows);
    } catch (const util::Failure&) {
        try {
            rollback();
        } catch (const util::Failure&) {
            // The batch's own error is the one to report.
        }
        throw;
    }
    commit();
}

void Connection::begin() {
    backend_->begin();
    inTransaction_ = true;
}

void Connection::commit() {
    // If this throws, the flag stays set and the destructor still rolls back.
    backend_->commit();
    inTransaction_ = false;
}

void Connection::rollback() {
    // Cleared first, so a rollback that throws is not tried again by the destructor.
    inTransaction_ = false;
    backend_->rollback();
}

void Connection::savepoint(const QString& name) {
    backend_->savepoint(name);
}
void Connection::rollbackToSavepoint(const QString& name) {
    backend_->rollbackToSavepoint(name);
}
void Connection::releaseSavepoint(const QString& name) {
    backend_->releaseSavepoint(name);
}

} // namespace brenvik::db
