#pragma once

#include "db/AsideRead.h"
#include "db/Backend.h"
#include "db/PendingQuery.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace brenvik::db {

class AsideReaders;

// The one database connection (CON1). Statements and queries go through here, are traced exactly as the
// caller built them, and reach the backend, which may adapt them to its dialect.
class Connection {
public:
    using TraceHook = std::function<void(const QString& sql)>;

    explicit Connection(std::unique_ptr<Backend> backend);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Returns the rows the statement changed, as the database reports them with it (-1 where it does
    // not tell, as for DDL over ODBC).
    qint64 execute(const QString& sql);
    ResultSet query(const QString& sql);
    // A read whose result is wanted later, run beside the connection's work where the database allows it
    // (see PendingQuery). Traced and counted when it is sent.
    PendingQuery queryAside(const QString& sql);
    // A query streamed row by row to 'perRow' beside the connection's work where the database allows it,
    // without holding its result (see AsideRead). Traced and counted when it is sent.
    AsideRead streamAside(const QString& sql, RowSink perRow);
    // A query read as it is walked (see RowStream). Close it before the connection.
    StreamedResult stream(const QString& sql);
    // One prepared statement executed once for every row bound: one statement sent, traced once with the
    // number of rows. Atomic: inside the caller's transaction, or in one of its own.
    void executeBatch(const QString& sql, const BoundRows& rows);

    // Transaction control is not traced.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    void savepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);
    void releaseSavepoint(const QString& name);

    // A stop asked from another thread (a signal's): see Backend::interrupt. It reaches the reads aside
    // under way and those asked later too. The flag stays until cleared.
    void interrupt();
    void clearInterrupt();
    // While set, a stop asked of this connection is asked of 'other' too: the one that works for it (a
    // preview of this connection's books). Null ends it.
    void passInterruptsTo(Connection* other) { interruptsTo_ = other; }
    bool interrupted() const { return interrupted_; }
    void holdInterrupts(bool hold) { backend_->holdInterrupts(hold); }

    void setTraceHook(TraceHook hook) { trace_ = std::move(hook); }
    // How many statements, queries and batches were sent (round trips), for summaries and benchmarks.
    quint64 statementsSent() const { return statementsSent_; }
    // The rows all statements so far changed, by the database's own counts.
    quint64 rowsChanged() const { return rowsChanged_; }
    // Both counts from zero again: what was sent before is not the work they count (a preview's copy).
    void restartCounts() {
        statementsSent_ = 0;
        rowsChanged_ = 0;
    }

    QString description() const { return backend_->description(); }
    QString databaseFile() const { return backend_->databaseFile(); }

private:
    void record(const QString& sql);
    std::unique_ptr<Backend> backend_;
    std::shared_ptr<AsideReaders> readers_; // the reads aside in their workers, which a stop reaches
    TraceHook trace_;
    bool inTransaction_ = false;
    std::atomic<bool> interrupted_ = false;
    std::atomic<Connection*> interruptsTo_ = nullptr;
    quint64 statementsSent_ = 0;
    quint64 rowsChanged_ = 0;
};

// Statements that run to their end even when a stop interrupts the connection: a unit of work whose end
// the caller waits for (a pair's statements, a batch of flags), so that what it counts is what was written.
class NoInterrupt {
public:
    explicit NoInterrupt(Connection& connection)
        : connection_(connection) {
        connection_.holdInterrupts(true);
    }
    ~NoInterrupt() { connection_.holdInterrupts(false); }
    NoInterrupt(const NoInterrupt&) = delete;
    NoInterrupt& operator=(const NoInterrupt&) = delete;

private:
    Connection& connection_;
};

} // namespace brenvik::db
