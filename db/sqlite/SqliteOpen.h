#pragma once

#include "db/sqlite/Checkpointer.h"

#include <QString>
#include <memory>

struct sqlite3;

namespace brenvik::db::sqlite {

// The connection that writes, or one that reads beside it; a reader leaves the files it found to the
// writer.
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

} // namespace brenvik::db::sqlite
