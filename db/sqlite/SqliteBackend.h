#pragma once

#include "db/Backend.h"

#include <QString>
#include <memory>

namespace brenvik::db::sqlite {

// An embedded SQLite database file that behaves as the Oracle schema SYSADM (see OracleDialect.h for
// what is adapted). The file must exist; opening never creates a database.
std::unique_ptr<Backend> openBackend(const QString& path);

// Creates a new, empty embedded database file with the sequence table and the dictionary views in place.
// Refuses to overwrite an existing file.
std::unique_ptr<Backend> createDatabase(const QString& path);

} // namespace brenvik::db::sqlite
