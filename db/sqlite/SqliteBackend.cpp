#include "db/sqlite/SqliteBackend.h"

#include "db/DbError.h"
#include "db/FileIdentity.h"
#include "db/sqlite/Checkpointer.h"
#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/OracleFunctions.h"
#include "db/sqlite/StatementCache.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

namespace {

// A real that is no finite number (a sum that overflowed: SQLite keeps NaN as NULL) has no exact
// decimal: the read is refused, naming the column, rather than given as some number.
Value columnValue(sqlite3_stmt* statement, int column, const QString& sql) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
        // The text of a finite double is a plain decimal already: read it without the pattern check of
        // parseDecimal.
        const double number = sqlite3_column_double(statement, column);
        if (!std::isfinite(number))
            throw DbError(
                QStringLiteral("Column %1 holds %2, which is not a finite number")
                    .arg(QString::fromUtf8(sqlite3_column_name(statement, column)), doubleText(number)),
                sql);
        return Value::number(Decimal(doubleText(number).toStdString()));
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return Value::text(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    default:
        return Value();
    }
}

// The database file and the -wal and -shm files beside it, as they were when the connection opened them.
struct OpenedFiles {
    explicit OpenedFiles(const QString& path)
        : database(identityOf(path))
        , wal(identityOf(path + QStringLiteral("-wal")))
        , shm(identityOf(path + QStringLiteral("-shm"))) {}
    std::optional<FileIdentity> database, wal, shm;
};

// SQLite's extended result code, where the failure is SQLite's own (our refusals of a text leave it OK).
DbError withCode(DbError error, int code) {
    if (code != SQLITE_OK)
        error.setSqliteCode(code);
    return error;
}

void bindParameter(sqlite3_stmt* statement, int index, const AdaptedStatement::Parameter& parameter) {
    if (const auto* text = std::get_if<std::string>(&parameter))
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    else if (const auto* integer = std::get_if<long long>(&parameter))
        sqlite3_bind_int64(statement, index, *integer);
    else
        sqlite3_bind_double(statement, index, std::get<double>(parameter));
}

double realValue(const Decimal& number) {
    const std::string text = decimalText(number).toStdString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A bound value as the dialect would lift it from the literal the described statements write: whole
// numbers as integers where they fit, other numbers as reals, texts as texts ('' is NULL, as in Oracle).
void bindValue(sqlite3_stmt* statement, int index, const Value& value) {
    static const Decimal largestInteger(std::numeric_limits<long long>::max());
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (const qint64* integer = value.integer()) {
        sqlite3_bind_int64(statement, index, *integer);
    } else if (value.isText()) {
        const QByteArray text = value.toText().toUtf8();
        if (text.isEmpty())
            sqlite3_bind_null(statement, index);
        else
            sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
    } else {
        const Decimal number = value.toNumber();
        if (isWhole(number) && abs(number) <= largestInteger)
            sqlite3_bind_int64(statement, index, number.convert_to<long long>());
        else
            sqlite3_bind_double(statement, index, realValue(number));
    }
}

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

std::unique_ptr<Backend> openReaderOf(const QString& path, const std::optional<FileIdentity>& expected);

// A reader leaves the files it found to the connection that writes.
enum class Role { Writer, Reader };

class SqliteBackend final : public Backend {
public:
    SqliteBackend(sqlite3* db, QString path, Role role, std::unique_ptr<Checkpointer> checkpointer)
        : db_(db)
        , path_(std::move(path))
        , opened_(path_)
        , cache_(db)
        , role_(role)
        , checkpointer_(std::move(checkpointer)) {}
    ~SqliteBackend() override {
        const bool moved = fileMoved();
        checkpointer_.reset();
        cache_.clear();
        uninstallOracleFunctions(db_);
        sqlite3_close_v2(db_);
        if (moved && role_ == Role::Writer)
            removeOrphanedCompanions();
    }

    qint64 execute(const QString& sql) override {
        if (handleSequenceCommand(sql))
            return 0;
        sqlite3_stmt* statement = prepare(sql);
        // sqlite3_changes() counts the statement's own rows (not the sequence table's, which a nextval in it
        // updates), but keeps its old value across DDL: the running total tells whether anything changed.
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        finish(statement, rc, sql);
        const qint64 changed = sqlite3_total_changes64(db_) == before ? 0 : sqlite3_changes64(db_);
        if (sqlite3_get_autocommit(db_))
            requireFileInPlace(sql);
        return changed;
    }

    ResultSet query(const QString& sql) override {
        sqlite3_stmt* statement = prepare(sql);
        const int columns = sqlite3_column_count(statement);
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
        std::vector<std::vector<Value>> rows;
        int rc;
        try {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                std::vector<Value> row;
                row.reserve(static_cast<std::size_t>(columns));
                for (int c = 0; c < columns; ++c)
                    row.push_back(columnValue(statement, c, sql));
                rows.push_back(std::move(row));
            }
        } catch (const DbError&) {
            sqlite3_reset(statement); // ends its read, as a finished statement does
            throw;
        }
        finish(statement, rc, sql);
        return ResultSet(std::move(names), std::move(rows));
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
        growCacheForBatches();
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
            requireFileInPlace(sql);
    }

    // A writer takes the write lock at once, so that it never has to give up half way; a reader reads.
    void begin() override { control(role_ == Role::Writer ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override {
        requireFileInPlace(QStringLiteral("COMMIT"));
        control("COMMIT");
    }
    void rollback() override { control("ROLLBACK"); }
    void savepoint(const QString& name) override { control("SAVEPOINT " + name.toStdString()); }
    void rollbackToSavepoint(const QString& name) override { control("ROLLBACK TO " + name.toStdString()); }
    void releaseSavepoint(const QString& name) override { control("RELEASE " + name.toStdString()); }

    QString description() const override { return QStringLiteral("embedded database %1").arg(path_); }
    QString databaseFile() const override { return path_; }
    // Within a transaction a reader would not see what it has changed so far.
    std::unique_ptr<Backend> openReader() const override {
        return sqlite3_get_autocommit(db_) ? openReaderOf(path_, opened_.database) : nullptr;
    }

private:
    // The work goes into the file the connection opened; once that file is no longer the one at its
    // path (deleted, or another moved there), nobody will find the work, so it must not go on.
    bool fileMoved() const { return identityOf(path_) != opened_.database; }
    void requireFileInPlace(const QString& sql) const {
        if (fileMoved())
            throw DbError(QStringLiteral("The embedded database %1 was deleted or replaced during the work: "
                                         "what was done is not in the file now at that path")
                              .arg(path_),
                          sql);
    }
    // SQLite leaves the -wal and -shm of a moved file in place; a file later put at the path would take
    // that journal for its own. Only the ones this connection opened are removed.
    void removeOrphanedCompanions() const {
        for (const auto& [suffix, identity] :
             {std::pair{"-wal", opened_.wal}, std::pair{"-shm", opened_.shm}}) {
            const QString companion = path_ + QLatin1String(suffix);
            if (identity && identityOf(companion) == identity)
                QFile::remove(companion);
        }
    }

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
            throw withCode(DbError(error, sql), rc);
        }
        sqlite3_reset(statement);
    }

    void control(const std::string& sql) {
        char* error = nullptr;
        if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw withCode(DbError(text, QString::fromStdString(sql)), rc);
        }
    }

    bool handleSequenceCommand(const QString& sql) {
        const SequenceCommand command = sequenceCommand(sql);
        if (command.kind == SequenceCommand::Kind::None)
            return false;
        const std::string table = sequenceTable;
        if (command.kind == SequenceCommand::Kind::Create) {
            runOrThrow("CREATE TABLE IF NOT EXISTS " + table +
                           "(name TEXT PRIMARY KEY, last_value INTEGER NOT NULL)",
                       sql);
            if (sequenceExists(command.name))
                throw DbError(QStringLiteral("sequence SYSADM.%1 already exists")
                                  .arg(QString::fromStdString(command.name)),
                              sql);
            runOrThrow("INSERT INTO " + table + "(name, last_value) VALUES('" + command.name + "', " +
                           std::to_string(command.startWith - 1) + ")",
                       sql);
        } else {
            if (!sequenceExists(command.name))
                throw DbError(QStringLiteral("sequence SYSADM.%1 does not exist")
                                  .arg(QString::fromStdString(command.name)),
                              sql);
            runOrThrow("DELETE FROM " + table + " WHERE name = '" + command.name + "'", sql);
        }
        return true;
    }

    bool sequenceExists(const std::string& name) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT 1 FROM ") + sequenceTable + " WHERE name = ?1";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        return found;
    }

    void runOrThrow(const std::string& sql, const QString& original) {
        char* error = nullptr;
        if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw withCode(DbError(text, original), rc);
        }
    }

    // The page cache starts small: the sorts of the set-based statements (the staging's grouping) take
    // memory in step with it, and with a large one a bigger book's staging takes more. Writes bound row
    // by row touch pages all over a table and read them again in the next batch: those get a large one,
    // from the first batch on.
    void growCacheForBatches() {
        if (cacheGrown_ || role_ != Role::Writer)
            return;
        control("PRAGMA cache_size=-32768");
        cacheGrown_ = true;
    }

    sqlite3* db_;
    QString path_;
    OpenedFiles opened_;
    StatementCache cache_;
    const Role role_;
    bool cacheGrown_ = false;
    std::unique_ptr<Checkpointer> checkpointer_;
};

// SQLite would take an empty file for a new database and write one into it: opening must not create a
// database, so a file has to be one already. The header is read through the descriptor SQLite opened:
// closing another descriptor of the file would drop every POSIX lock this process holds on it.
bool hasDatabaseHeader(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    char header[16] = {};
    return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
           QByteArray(header, sizeof header) == QByteArray("SQLite format 3\0", 16);
}

enum class Existing { MustBeDatabase, New };

// SQLite counts every allocation under one process-wide lock for its memory figures, which nothing here
// reads: without the count, the writer and the threads beside it do not take turns for each allocation.
// Settable only before the library starts; where something started it first, the count stays.
void configureLibraryOnce() {
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

std::unique_ptr<Backend> open(const QString& path, int flags, Existing existing, Role role = Role::Writer) {
    configureLibraryOnce();
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("Cannot open embedded database %1: %2").arg(path, error));
    }
    if (existing == Existing::MustBeDatabase && !hasDatabaseHeader(db)) {
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("%1 is not an embedded database").arg(path));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    // A reader finds the file in WAL mode already: the writer set it.
    const char* setup = role == Role::Reader
                            ? "PRAGMA foreign_keys=ON;"
                            : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                              "PRAGMA cache_size=-8192;";
    char* error = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &error) != SQLITE_OK ||
        installOracleFunctions(db) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        uninstallOracleFunctions(db);
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("Cannot open embedded database %1: %2").arg(path, text));
    }
    // The log is copied into the file beside the work (see Checkpointer); without a second connection
    // the writer copies it itself as it commits, every 64 MB of log.
    std::unique_ptr<Checkpointer> checkpointer;
    if (role == Role::Writer) {
        checkpointer = Checkpointer::open(path);
        if (checkpointer)
            checkpointer->watch(db);
        else
            sqlite3_exec(db, "PRAGMA wal_autocheckpoint=16384", nullptr, nullptr, nullptr);
    }
    return std::make_unique<SqliteBackend>(db, path, role, std::move(checkpointer));
}

// Read-only, with a smaller page cache than the writer's (its queries scan once), and its read
// transaction begun at once: WAL mode keeps the data as committed now for it while the writer goes on.
// The file must still be the writer's: a file put in its place is not the run's database.
std::unique_ptr<Backend> openReaderOf(const QString& path, const std::optional<FileIdentity>& expected) {
    auto reader =
        open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, Existing::MustBeDatabase, Role::Reader);
    reader->execute(QStringLiteral("PRAGMA cache_size=-2048"));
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
