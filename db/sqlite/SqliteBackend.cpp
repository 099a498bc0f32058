#include "db/sqlite/SqliteBackend.h"

#include "db/DbError.h"
#include "db/sqlite/BooksAttach.h"
#include "db/sqlite/FileGuard.h"
#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/OracleFunctions.h"
#include "db/sqlite/PageCache.h"
#include "db/sqlite/SqliteExec.h"
#include "db/sqlite/SqliteOpen.h"
#include "db/sqlite/SqliteValues.h"
#include "db/sqlite/StatementCache.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

namespace {

// Rows stepped out of a statement of its own (not the cache's, which later statements reuse).
class SqliteRowStream final : public RowStream {
public:
    SqliteRowStream(sqlite3* db, sqlite3_stmt* statement, QString sql)
        : db_(db)
        , statement_(statement)
        , sql_(std::move(sql)) {}
    ~SqliteRowStream() override { sqlite3_finalize(statement_); }

    bool next(std::vector<Value>& row) override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw withCode(DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sql_),
                           sqlite3_extended_errcode(db_));
        const int columns = sqlite3_column_count(statement_);
        row.resize(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row[static_cast<std::size_t>(c)] = columnValue(statement_, c, sql_);
        return true;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
    QString sql_;
};

std::unique_ptr<Backend> openReaderOf(const QString& path, const std::optional<FileIdentity>& expected,
                                      const QString& booksPath);

class SqliteBackend final : public Backend {
public:
    // 'booksPath': the books' file a preview reads (see openPreview); empty for a database of its own.
    SqliteBackend(OpenedHandle handle, QString path, Role role, QString booksPath = {})
        : db_(handle.db)
        , path_(std::move(path))
        , booksPath_(std::move(booksPath))
        , guard_(path_)
        , cache_(db_)
        , role_(role)
        , pageCache_(db_, role == Role::Writer)
        , checkpointer_(std::move(handle.checkpointer)) {
        // Looked at every so many virtual machine steps: a stop ends a long statement within milliseconds,
        // the writer's and a reader's beside it.
        sqlite3_progress_handler(db_, 1000, &SqliteBackend::stopAsked, this);
        sqlite3_busy_handler(db_, &SqliteBackend::waitWhileLocked, this);
    }
    ~SqliteBackend() override {
        const bool moved = guard_.moved();
        checkpointer_.reset();
        cache_.clear();
        uninstallOracleFunctions(db_);
        sqlite3_close_v2(db_);
        if (moved && role_ == Role::Writer)
            guard_.removeOrphanedCompanions();
    }

    qint64 execute(const QString& sql) override {
        if (runSequenceCommand(db_, sql))
            return 0;
        sqlite3_stmt* statement = prepare(sql);
        const PageCache::Build build(pageCache_, buildsWholeTable(sqlite3_sql(statement)));
        // sqlite3_changes() counts the statement's own rows (not the sequence table's, which a nextval in it
        // updates), but keeps its old value across DDL: the running total tells whether anything changed.
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        finish(statement, rc, sql);
        const qint64 changed = sqlite3_total_changes64(db_) == before ? 0 : sqlite3_changes64(db_);
        if (sqlite3_get_autocommit(db_))
            guard_.requireInPlace(sql);
        return changed;
    }

    ResultSet query(const QString& sql) override {
        sqlite3_stmt* statement = prepare(sql);
        const int columns = sqlite3_column_count(statement);
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
        ResultSet rows(std::move(names));
        std::vector<Value> row;
        int rc;
        try {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                row.clear();
                for (int c = 0; c < columns; ++c)
                    row.push_back(columnValue(statement, c, sql));
                rows.append(row);
            }
        } catch (const util::Failure&) {
            sqlite3_reset(statement); // ends its read, as a finished statement does
            throw;
        }
        finish(statement, rc, sql);
        return rows;
    }

    std::unique_ptr<RowStream> stream(const QString& sql) override {
        const AdaptedStatement adapted = adaptStatement(sql);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, adapted.sql.c_str(), static_cast<int>(adapted.sql.size()), &statement,
                               nullptr) != SQLITE_OK ||
            !statement) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(db_));
            const int code = sqlite3_extended_errcode(db_);
            sqlite3_finalize(statement);
            throw withCode(DbError(error, sql), code);
        }
        for (std::size_t i = 0; i < adapted.parameters.size(); ++i)
            bindParameter(statement, static_cast<int>(i + 1), adapted.parameters[i]);
        return std::make_unique<SqliteRowStream>(db_, statement, sql);
    }

    // One compiled statement stepped once per row; the caller's transaction makes the rows one write.
    void executeBatch(const QString& sql, const BoundRows& rows) override {
        pageCache_.growForBatches();
        const AdaptedStatement adapted = adaptStatement(sql, Literals::InPlace);
        QString error;
        sqlite3_stmt* statement = cache_.get(adapted.sql, error);
        if (!statement)
            throw withCode(DbError(error, sql), sqlite3_extended_errcode(db_));
        if (static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) != rows.width())
            throw DbError(QStringLiteral("The statement has %1 parameter markers, the rows %2 values")
                              .arg(sqlite3_bind_parameter_count(statement))
                              .arg(rows.width()),
                          sql);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            sqlite3_reset(statement);
            for (std::size_t c = 0; c < rows.width(); ++c)
                bindValue(statement, static_cast<int>(c + 1), rows.at(r, c));
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            finish(statement, rc, sql);
        }
        if (sqlite3_get_autocommit(db_))
            guard_.requireInPlace(sql);
    }

    // A writer takes the write lock at once, so that it never has to give up half way; a reader reads. Not
    // held against a stop: nothing is done yet while it waits for another process's lock.
    void begin() override {
        try {
            exec(db_, role_ == Role::Writer ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (DbError& error) {
            throw withCode(std::move(error), stoppedCode(error.sqliteCode().value_or(SQLITE_OK)));
        }
    }
    void commit() override {
        guard_.requireInPlace(QStringLiteral("COMMIT"));
        control("COMMIT");
    }
    void rollback() override { control("ROLLBACK"); }
    void savepoint(const QString& name) override { control("SAVEPOINT " + name.toStdString()); }
    void rollbackToSavepoint(const QString& name) override { control("ROLLBACK TO " + name.toStdString()); }
    void releaseSavepoint(const QString& name) override { control("RELEASE " + name.toStdString()); }

    // Not sqlite3_interrupt(): that would end a COMMIT under way too. The progress handler sees the flag
    // from the next statement on, and on every one after it, until cleared.
    void interrupt() override { interrupted_ = true; }
    void clearInterrupt() override { interrupted_ = false; }
    void holdInterrupts(bool hold) override { held_ += hold ? 1 : -1; }

    QString description() const override {
        if (!booksPath_.isEmpty())
            return QStringLiteral("preview of embedded database %1").arg(booksPath_);
        return QStringLiteral("embedded database %1").arg(path_);
    }
    // A preview's run locks and checks the books' file, the one a real run would change.
    QString databaseFile() const override { return booksPath_.isEmpty() ? path_ : booksPath_; }
    // Within a transaction a reader would not see what it has changed so far.
    std::unique_ptr<Backend> openReader() const override {
        return sqlite3_get_autocommit(db_) ? openReaderOf(path_, guard_.database(), booksPath_) : nullptr;
    }

private:
    sqlite3_stmt* prepare(const QString& sql) {
        const AdaptedStatement adapted = adaptStatement(sql);
        QString error;
        sqlite3_stmt* statement = cache_.get(adapted.sql, error);
        if (!statement)
            throw withCode(DbError(error, sql), sqlite3_extended_errcode(db_));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < adapted.parameters.size(); ++i)
            bindParameter(statement, static_cast<int>(i + 1), adapted.parameters[i]);
        return statement;
    }

    void finish(sqlite3_stmt* statement, int rc, const QString& sql) {
        if (rc != SQLITE_DONE) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_reset(statement);
            throw withCode(DbError(error, sql), stoppedCode(rc));
        }
        sqlite3_reset(statement);
    }

    static int stopAsked(void* backend) {
        const auto* self = static_cast<const SqliteBackend*>(backend);
        return self->interrupted_.load(std::memory_order_relaxed) && self->held_ == 0 ? 1 : 0;
    }

    // A wait for a lock that a stop cut short fails with the database's text and the code of an interrupt.
    int stoppedCode(int rc) const {
        return (rc & 0xff) == SQLITE_BUSY && stopAsked(const_cast<SqliteBackend*>(this)) ? SQLITE_INTERRUPT
                                                                                         : rc;
    }

    // Another process's lock is waited for as long as the open's busy timeout says, in short sleeps: a stop
    // ends the wait at once, and the statement fails as interrupted (see finish), as it would while it ran.
    static int waitWhileLocked(void* backend, int tries) {
        auto* self = static_cast<SqliteBackend*>(backend);
        if (tries == 0)
            self->lockedSince_.start();
        if (stopAsked(backend) || self->lockedSince_.elapsed() >= busyTimeoutMs)
            return 0;
        sqlite3_sleep(tries < 10 ? 1 : 10);
        return 1;
    }

    // Transaction control runs to its end: an interrupted COMMIT would undo the units the caller keeps.
    void control(const std::string& sql) {
        holdInterrupts(true);
        const auto release = qScopeGuard([this] { holdInterrupts(false); });
        exec(db_, sql);
    }

    sqlite3* db_;
    QString path_;
    QString booksPath_;
    FileGuard guard_;
    StatementCache cache_;
    const Role role_;
    PageCache pageCache_;
    std::atomic<bool> interrupted_ = false;
    int held_ = 0; // on the connection's own thread, as the progress handler runs
    std::unique_ptr<Checkpointer> checkpointer_;
    QElapsedTimer lockedSince_;
};

std::unique_ptr<Backend> open(const QString& path, int flags, Existing existing, Role role = Role::Writer) {
    return std::make_unique<SqliteBackend>(openHandle(path, flags, existing, role), path, role);
}

// The books attached to a preview's connection, which is never the last to close the books' file: the
// books' own connection (openToRead) decides what happens to their log.
void attachBooksTo(const OpenedHandle& handle, const QString& booksPath) {
    if (booksPath.isEmpty())
        return;
    leaveLogAsFound(handle.db, true);
    if (const int rc = attachBooks(handle.db, booksPath); rc != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(handle.db));
        sqlite3_close_v2(handle.db);
        throw withCode(DbError(QStringLiteral("Cannot read embedded database %1: %2").arg(booksPath, error)),
                       rc);
    }
}

// Read-only, its page cache smaller than the writer's (see PageCache.h), and its read transaction begun at
// once: WAL mode keeps the data as committed now for it while the writer goes on. The file must still be
// the writer's: a file put in its place is not the run's database.
std::unique_ptr<Backend> openReaderOf(const QString& path, const std::optional<FileIdentity>& expected,
                                      const QString& booksPath) {
    OpenedHandle handle =
        openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, Existing::MustBeDatabase, Role::Reader);
    attachBooksTo(handle, booksPath);
    auto reader = std::make_unique<SqliteBackend>(std::move(handle), path, Role::Reader, booksPath);
    reader->execute(QStringLiteral("PRAGMA query_only=1"));
    reader->begin();
    reader->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    if (identityOf(path) != expected)
        throw DbError(
            QStringLiteral("The embedded database %1 was deleted or replaced during the work").arg(path));
    return reader;
}

} // namespace

std::unique_ptr<Backend> openBackend(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Embedded database %1 not found").arg(path));
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, Existing::MustBeDatabase);
}

std::unique_ptr<Backend> openToRead(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Embedded database %1 not found").arg(path));
    // Before the open, which makes a log where there is none.
    const bool logWasThere = hasLog(path);
    // Where there is no log, a connection that may write (its statements refused by query_only) removes on
    // close the empty log that reading a file in WAL mode makes. Where there is one, or where nothing
    // beside the file can be written, SQLite's read-only flag.
    const bool writable =
        QFileInfo(path).isWritable() && QFileInfo(QFileInfo(path).absolutePath()).isWritable();
    OpenedHandle handle = logWasThere || !writable
                              ? openReadOnly(path)
                              : openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                           Existing::MustBeDatabase, Role::Reader);
    leaveLogAsFound(handle.db, logWasThere);
    auto books = std::make_unique<SqliteBackend>(std::move(handle), path, Role::Reader);
    books->execute(QStringLiteral("PRAGMA query_only=1"));
    return books;
}

std::unique_ptr<Backend> openPreview(const QString& path, const QString& booksPath) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Refused to create %1: the file already exists").arg(path));
    OpenedHandle handle = openHandle(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOMUTEX,
        Existing::New, Role::Writer);
    attachBooksTo(handle, booksPath);
    auto preview = std::make_unique<SqliteBackend>(std::move(handle), path, Role::Writer, booksPath);
    // The sequences go on from where the books' stand; a server's are not read (their next number cannot
    // be read without taking it), and start at 1.
    if (booksPath.isEmpty()) {
        preview->execute(QStringLiteral("CREATE SEQUENCE SYSADM.sysdbsequence START WITH 1"));
        return preview;
    }
    const ResultSet found =
        preview->query(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = '%2'")
                           .arg(QLatin1String(booksSchema), QLatin1String(sequenceTable)));
    if (!found.isEmpty())
        preview->execute(QStringLiteral("CREATE TABLE main.%2 AS SELECT * FROM %1.%2")
                             .arg(QLatin1String(booksSchema), QLatin1String(sequenceTable)));
    return preview;
}

std::unique_ptr<Backend> createDatabase(const QString& path) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Refused to create %1: the file already exists").arg(path));
    auto backend =
        open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOMUTEX,
             Existing::New);
    backend->execute(QStringLiteral("CREATE SEQUENCE SYSADM.sysdbsequence START WITH 1"));
    return backend;
}

} // namespace brenvik::db::sqlite
