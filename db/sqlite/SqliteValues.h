#pragma once

#include "db/Value.h"
#include "db/sqlite/OracleDialect.h"

struct sqlite3_stmt;

namespace brenvik::db::sqlite {

// A column of the current row as a Value: integers as integers, reals as exact decimals, texts and blobs
// as text, NULL as null. A real that is no finite number (a sum that overflowed; SQLite keeps NaN as NULL)
// has no exact decimal: it throws DbError naming the column and the statement.
Value columnValue(sqlite3_stmt* statement, int column, const QString& sql);

// A parameter the dialect lifted out of a statement's text.
void bindParameter(sqlite3_stmt* statement, int index, const AdaptedStatement::Parameter& parameter);

// A bound value as the dialect would lift it from the literal the described statements write: whole
// numbers as integers where they fit, other numbers as reals, texts as texts ('' is NULL, as in Oracle).
void bindValue(sqlite3_stmt* statement, int index, const Value& value);

} // namespace brenvik::db::sqlite
