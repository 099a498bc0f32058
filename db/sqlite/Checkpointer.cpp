#include "db/sqlite/Checkpointer.h"

#include <sqlite3.h>

namespace brenvik::db::sqlite {

std::unique_ptr<Checkpointer> Checkpointer::open(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::unique_ptr<Checkpointer>(new Checkpointer(db));
}

Checkpointer::Checkpointer(sqlite3* db)
    : db_(db) {}

// A copy under way, or asked for, is finished first: it stops between pages only on an error.
Checkpointer::~Checkpointer() {
    if (writer_)
        sqlite3_wal_hook(writer_, nullptr, nullptr);
    copies_.join();
    sqlite3_close_v2(db_);
}

void Checkpointer::watch(sqlite3* writer) {
    writer_ = writer;
    sqlite3_wal_hook(writer, &Checkpointer::committed, this);
}

int Checkpointer::committed(void* checkpointer, sqlite3*, const char*, int framesInLog) {
    if (framesInLog < framesToCopy)
        return SQLITE_OK;
    auto* self = static_cast<Checkpointer*>(checkpointer);
    if (!self->copyWaiting_.exchange(true))
        self->copies_.give([self] { self->copy(); });
    return SQLITE_OK;
}

// SQLITE_BUSY (another checkpoint under way, or the log in use) and other failures leave the log as it
// is, whole: the next commit, or the last close, copies it.
void Checkpointer::copy() {
    copyWaiting_ = false; // a commit from now on asks for the next copy
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace brenvik::db::sqlite
