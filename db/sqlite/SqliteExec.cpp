/*
 * Runs SQL that returns no rows and turns a failure into a DbError carrying SQLite's message and
 * result code.
 */
#include "db/sqlite/SqliteExec.h"

#include <sqlite3.h>

namespace brenvik::db::sqlite {

DbError withCode(DbError error, int code) {
    if (code != SQLITE_OK)
        error.setSqliteCode(code);
    return error;
}

void exec(sqlite3* db, const std::string& sql, const QString& context) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer; SQLite may leave it null, and then the
        // connection's last message is used.
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw withCode(DbError(text, context), rc);
    }
}

void exec(sqlite3* db, const std::string& sql) {
    exec(db, sql, QString::fromStdString(sql));
}

} // namespace brenvik::db::sqlite
