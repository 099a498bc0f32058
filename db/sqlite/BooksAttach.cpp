/*
 * Attaches the books' database to an existing SQLite connection and installs an authorizer that
 * SQLite consults while it compiles each statement. A denied action makes the prepare fail, so
 * nothing of that statement runs. The log helpers go around this: hasLog() has to be asked before
 * the connection opens the file, since a reader may create a log itself, and leaveLogAsFound() has
 * to run before the connection closes.
 */
#include "db/sqlite/BooksAttach.h"

#include <QFileInfo>
#include <cstring>
#include <sqlite3.h>

namespace brenvik::db::sqlite {

namespace {

bool isBooks(const char* schema) {
    // SQLite passes a null name where an action concerns no particular database, and strcmp must
    // not be given one.
    return schema && std::strcmp(schema, booksSchema) == 0;
}

bool describesATable(const char* pragma) {
    for (const char* name : {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo"})
        if (pragma && sqlite3_stricmp(pragma, name) == 0)
            return true;
    return false;
}

// Every action that changes a database, when it is the books'.
int refuseChangesToBooks(void*, int action, const char* third, const char*, const char* schema, const char*) {
    switch (action) {
    case SQLITE_ALTER_TABLE: // its schema comes third
        return isBooks(third) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DELETE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_PRAGMA: // those that only describe a table are read as any query is
        return isBooks(schema) && !describesATable(third) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return isBooks(schema) ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

bool hasLog(const QString& path) {
    return QFileInfo::exists(path + QStringLiteral("-wal"));
}

void leaveLogAsFound(sqlite3* db, bool logWasThere) {
    if (logWasThere)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

int attachBooks(sqlite3* db, const QString& booksPath) {
    const std::string sql = std::string("ATTACH DATABASE ?1 AS ") + booksSchema;
    sqlite3_stmt* attach = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &attach, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const QByteArray path = booksPath.toUtf8();
    // Binding the path means quotes in it need no escaping; SQLITE_TRANSIENT makes SQLite take its
    // own copy.
    sqlite3_bind_text(attach, 1, path.constData(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        return rc;
    // Set only after the attach has succeeded. A connection holds one authorizer, so setting
    // another later would replace this one and lift its refusals.
    return sqlite3_set_authorizer(db, &refuseChangesToBooks, nullptr);
}

} // namespace brenvik::db::sqlite
