#pragma once

#include "db/BoundRows.h"
#include "db/ResultSet.h"
#include "db/RowStream.h"

#include <QString>
#include <memory>

namespace brenvik::db {

// What one kind of database does with a statement. Failures throw DbError with the database's own text.
class Backend {
public:
    virtual ~Backend() = default;

    // Returns the rows the statement changed as the database reports them (-1 where it does not tell).
    virtual qint64 execute(const QString& sql) = 0;
    virtual ResultSet query(const QString& sql) = 0;
    // A query read as it is walked. The stream must be closed before the backend.
    virtual std::unique_ptr<RowStream> stream(const QString& sql) = 0;
    // Prepares the statement (its parameter markers '?') once and executes it with every row of values, in
    // as few round trips as the database allows. Throws DbError at the first row that fails.
    virtual void executeBatch(const QString& sql, const BoundRows& rows) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void savepoint(const QString& name) = 0;
    virtual void rollbackToSavepoint(const QString& name) = 0;
    virtual void releaseSavepoint(const QString& name) = 0;

    // A short description for the operator, never holding a secret: "embedded database /path/x.db".
    virtual QString description() const = 0;
    // The embedded database file; empty for a database server.
    virtual QString databaseFile() const { return {}; }
    // A second connection to the same database that only reads, its read transaction already begun on
    // the data as last committed, for a query run in another thread beside this connection's work; null
    // where the database offers none (a server: one session per run).
    virtual std::unique_ptr<Backend> openReader() const { return nullptr; }

    // A stop: from now on the statement under way, and every one after it, ends at once as interrupted
    // (DbError::interrupted), until clearInterrupt(). Called from another thread. While interrupts are
    // held (holdInterrupts, counted), and for transaction control, statements run to their end.
    virtual void interrupt() {}
    virtual void clearInterrupt() {}
    virtual void holdInterrupts(bool hold) { (void)hold; }
};

} // namespace brenvik::db
