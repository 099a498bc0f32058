#pragma once

#include "db/Backend.h"

#include <QString>
#include <memory>

namespace brenvik::db::sqlite {

// An embedded SQLite database file that behaves as the Oracle schema SYSADM (see OracleDialect.h for
// what is adapted). The file must exist; opening never creates a database. Access::ReadOnly opens it
// read-only: no journal mode set, no checkpoints; where the folder or the file keeps SQLite from making
// the shared-memory file a file in WAL mode needs, it is read as immutable (nothing else can write it
// there either).
std::unique_ptr<Backend> openBackend(const QString& path, Access access = Access::ReadWrite);

// Creates a new, empty embedded database file with the sequence table and the dictionary views in place.
// Refuses to overwrite an existing file.
std::unique_ptr<Backend> createDatabase(const QString& path);

} // namespace brenvik::db::sqlite
