#pragma once

#include "db/sqlite/Checkpointer.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace brenvik::db::sqlite {

// The connection that writes, or one that reads beside it; a reader leaves the files it found to the
// writer.
// How long a statement waits for another process's lock before it fails as busy.
inline constexpr int busyTimeoutMs = 10000;

enum class Role { Writer, Reader };
enum class Existing { MustBeDatabase, New };

struct OpenedHandle {
    sqlite3* db;
    std::unique_ptr<Checkpointer> checkpointer; // the writer's, where a second connection could be opened
};

// Opens the file with SQLite's flags and sets the connection up for its role: extended result codes, the
// busy timeout, WAL mode for the writer, foreign keys, the page cache, the Oracle functions, and the
// writer's checkpoints. Throws DbError, the handle closed.
OpenedHandle openHandle(const QString& path, int flags, Existing existing, Role role);

// A reader's handle on its own, for a connection that only reads: SQLite's read-only flag, the journal
// mode left as the file has it, no checkpoints. A file in WAL mode is read through its shared-memory
// file; where that cannot be made or opened (a read-only folder or file), the file is opened as
// immutable instead, as nothing can write it there. Throws DbError.
OpenedHandle openReadOnly(const QString& path);

} // namespace brenvik::db::sqlite
