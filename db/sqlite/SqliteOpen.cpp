#include "db/sqlite/SqliteOpen.h"

#include "db/DbError.h"
#include "db/sqlite/OracleFunctions.h"
#include "db/sqlite/PageCache.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

namespace {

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

// SQLite counts every allocation under one process-wide lock for its memory figures, which nothing here
// reads: without the count, the writer and the threads beside it do not take turns for each allocation.
// Settable only before the library starts; where something started it first, the count stays.
void configureLibraryOnce() {
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

} // namespace

OpenedHandle openHandle(const QString& path, int flags, Existing existing, Role role) {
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
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // A reader finds the file in WAL mode already: the writer set it.
    const std::string setup =
        role == Role::Reader
            ? std::string("PRAGMA foreign_keys=ON; ") + pageCache::readerAtOpen
            : std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; ") +
                  pageCache::writerAtOpen;
    char* error = nullptr;
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &error) != SQLITE_OK ||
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
    return {db, std::move(checkpointer)};
}

OpenedHandle openReadOnly(const QString& path) {
    OpenedHandle handle =
        openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, Existing::MustBeDatabase, Role::Reader);
    // The first read opens the shared-memory file of a file in WAL mode, or finds it cannot.
    const int rc = sqlite3_exec(handle.db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return handle;
    const int primary = rc & 0xff;
    const QString error = QString::fromUtf8(sqlite3_errmsg(handle.db));
    uninstallOracleFunctions(handle.db);
    sqlite3_close_v2(handle.db);
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY)
        throw DbError(QStringLiteral("Cannot open embedded database %1: %2").arg(path, error));
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(QStringLiteral("immutable=1"));
    return openHandle(uri.toString(QUrl::FullyEncoded),
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, Existing::MustBeDatabase,
                      Role::Reader);
}

} // namespace brenvik::db::sqlite
