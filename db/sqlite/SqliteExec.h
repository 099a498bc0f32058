#pragma once

#include "db/DbError.h"

#include <QString>
#include <string>

struct sqlite3;

namespace brenvik::db::sqlite {

// SQLite's extended result code, where the failure is SQLite's own (our refusals of a text leave it OK).
DbError withCode(DbError error, int code);

// Runs a statement that returns no rows; throws DbError with SQLite's text, the code and 'context' (the
// statement the caller was carrying out) when it fails.
void exec(sqlite3* db, const std::string& sql, const QString& context);
// The same, the statement itself its context.
void exec(sqlite3* db, const std::string& sql);

} // namespace brenvik::db::sqlite
