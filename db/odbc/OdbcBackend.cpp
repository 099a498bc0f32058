#include "db/odbc/OdbcBackend.h"

#include "db/DbError.h"
#include "db/Quoting.h"
#include "db/odbc/OdbcBatch.h"
#include "db/odbc/OdbcCancel.h"
#include "db/odbc/OdbcErrors.h"
#include "db/odbc/OdbcFields.h"
#include "db/odbc/OdbcLogin.h"
#include "util/Printable.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <sql.h>
#include <sqlext.h>

namespace brenvik::db::odbc {

namespace {

// The data source names of one fetch direction (all, user or system) of the driver manager.
QStringList listDataSources(SQLHENV env) {
    QStringList names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR description[512];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                            sizeof description, &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString dsn = QString::fromUtf8(reinterpret_cast<const char*>(name));
        if (!names.contains(dsn, Qt::CaseInsensitive))
            names.append(dsn);
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// Every connection gets a name of its own, so two connections never share Qt's connection registry entry.
QString uniqueConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("brenvik-odbc-%1").arg(++counter);
}

// A forward-only query walked row by row: the driver fetches as the walk goes.
class OdbcRowStream final : public RowStream {
public:
    OdbcRowStream(QSqlQuery query, QString sql)
        : query_(std::move(query))
        , record_(query_.record())
        , sql_(std::move(sql)) {}

    bool next(std::vector<Value>& row) override {
        if (!query_.next()) {
            if (query_.lastError().isValid())
                throw statementError(query_, sql_);
            return false;
        }
        row.resize(static_cast<std::size_t>(record_.count()));
        for (int c = 0; c < record_.count(); ++c)
            row[static_cast<std::size_t>(c)] =
                query_.isNull(c) ? Value() : fieldValue(record_.field(c), query_.value(c), sql_);
        return true;
    }

private:
    QSqlQuery query_;
    QSqlRecord record_;
    QString sql_;
};

class OdbcBackend final : public Backend {
public:
    OdbcBackend(QString connectionName, QString dataSourceName)
        : connectionName_(std::move(connectionName))
        , dataSourceName_(std::move(dataSourceName)) {}

    ~OdbcBackend() override {
        batch_.reset();
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }

    // On a statement handle of its own, which a stop cancels (Qt's driver makes its handle inside exec).
    qint64 execute(const QString& sql) override {
        const SQLHDBC connection = connectionHandle();
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
            throw handleError(SQL_HANDLE_DBC, connection, sql);
        const auto release = qScopeGuard([statement] { SQLFreeHandle(SQL_HANDLE_STMT, statement); });
        if (!cancel_.begin(statement))
            throw OdbcCancel::stopped(sql);
        std::u16string text = sql.toStdU16String();
        const SQLRETURN rc = SQLExecDirectW(statement, reinterpret_cast<SQLWCHAR*>(text.data()),
                                            static_cast<SQLINTEGER>(text.size()));
        const bool cancelled = cancel_.end();
        // An update that matches no row answers SQL_NO_DATA: no failure.
        if (rc == SQL_NO_DATA)
            return 0;
        if (!SQL_SUCCEEDED(rc)) {
            DbError error = handleError(SQL_HANDLE_STMT, statement, sql);
            throw cancelled ? OdbcCancel::stopped(sql, std::move(error)) : error;
        }
        SQLLEN changed = -1;
        return SQL_SUCCEEDED(SQLRowCount(statement, &changed)) ? changed : -1;
    }

    // A read that has begun runs to its end; one asked after a stop is refused.
    ResultSet query(const QString& sql) override {
        refuseWhenStopping(sql);
        QSqlQuery q = run(sql);
        return readAll(q, sql);
    }

    std::unique_ptr<RowStream> stream(const QString& sql) override {
        refuseWhenStopping(sql);
        return std::make_unique<OdbcRowStream>(run(sql), sql);
    }

    void executeBatch(const QString& sql, const BoundRows& rows) override {
        if (!batch_)
            batch_ = std::make_unique<OdbcBatch>(connectionHandle(), cancel_);
        batch_->execute(sql, rows);
    }

    void interrupt() override { cancel_.interrupt(); }
    void clearInterrupt() override { cancel_.clear(); }
    void holdInterrupts(bool hold) override { cancel_.hold(hold); }

    void begin() override {
        QSqlDatabase db = database();
        if (!db.transaction())
            throw connectionError(db, QStringLiteral("BEGIN"));
    }

    void commit() override {
        QSqlDatabase db = database();
        if (!db.commit())
            throw connectionError(db, QStringLiteral("COMMIT"));
    }

    void rollback() override {
        QSqlDatabase db = database();
        if (!db.rollback())
            throw connectionError(db, QStringLiteral("ROLLBACK"));
    }

    void savepoint(const QString& name) override { run(QStringLiteral("SAVEPOINT ") + savepointName(name)); }

    void rollbackToSavepoint(const QString& name) override {
        run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(name));
    }

    // Oracle has no RELEASE SAVEPOINT: a savepoint lives until the transaction ends, and setting one again
    // under the same name replaces it. Leaving it in place changes nothing the caller can see, so the
    // statement is the same on every server behind the data source.
    void releaseSavepoint(const QString& name) override { savepointName(name); }

    QString description() const override {
        return QStringLiteral("ODBC data source %1").arg(dataSourceName_);
    }

private:
    QSqlDatabase database() const { return QSqlDatabase::database(connectionName_, false); }

    // The ODBC connection handle (HDBC) under Qt's driver.
    SQLHDBC connectionHandle() const {
        const QVariant handle = database().driver()->handle();
        if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
            throw DbError(QStringLiteral("Qt's ODBC driver gave no connection handle for batches"));
        return *static_cast<const SQLHANDLE*>(handle.constData());
    }

    static const QString& savepointName(const QString& name) {
        if (!isPlainIdentifier(name))
            throw util::Refusal(QStringLiteral("Refused savepoint name \"%1\": not a plain identifier")
                                    .arg(util::printable(name)));
        return name;
    }

    void refuseWhenStopping(const QString& sql) const {
        if (cancel_.stopping())
            throw OdbcCancel::stopped(sql);
    }

    // Sends the text as it is: exec() with a text goes straight to SQLExecDirect, nothing is prepared.
    QSqlQuery run(const QString& sql) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(sql))
            throw statementError(q, sql);
        return q;
    }

    static ResultSet readAll(QSqlQuery& q, const QString& sql) {
        if (!q.isSelect())
            return {};
        const QSqlRecord record = q.record();
        QStringList columns;
        for (int c = 0; c < record.count(); ++c)
            columns.append(record.fieldName(c));
        ResultSet rows(std::move(columns));
        std::vector<Value> row;
        while (q.next()) {
            row.clear();
            for (int c = 0; c < record.count(); ++c)
                row.push_back(q.isNull(c) ? Value() : fieldValue(record.field(c), q.value(c), sql));
            rows.append(row);
        }
        if (q.lastError().isValid())
            throw statementError(q, sql);
        return rows;
    }

    QString connectionName_;
    QString dataSourceName_;
    OdbcCancel cancel_;
    std::unique_ptr<OdbcBatch> batch_;
};

} // namespace

QStringList dataSourceNames() {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return {};
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // SQL_FETCH_FIRST walks user data sources, then system ones.
    const QStringList names = listDataSources(env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

std::unique_ptr<Backend> openBackend(const QString& dataSourceName, const QString& userId,
                                     const QString& password) {
    const QString connectionName = uniqueConnectionName();
    std::optional<DbError> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
        if (!db.isValid()) {
            failure =
                DbError(QStringLiteral("Qt's ODBC driver (QODBC) is not available: install libqt6sql6-odbc"));
        } else {
            applyLogin(db, dataSourceName, userId, password);
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            // Qt frees the connection's handle when the login fails, and with it the SQLSTATE: what is left
            // is the driver's text and its native code.
            if (!db.open())
                failure = connectionError(db, QString());
            // Qt keeps what it was given; the password has done its work and is dropped at once.
            db.setPassword(QString());
        }
    }
    if (failure) {
        QSqlDatabase::removeDatabase(connectionName);
        DbError error(
            QStringLiteral("Cannot connect to ODBC data source %1: %2")
                .arg(util::printable(dataSourceName), withoutConnectSecrets(failure->databaseText())));
        throw error.setOdbcCodes(failure->sqlState(), failure->nativeCode());
    }
    return std::make_unique<OdbcBackend>(connectionName, dataSourceName);
}

} // namespace brenvik::db::odbc
