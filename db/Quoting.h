#pragma once

#include <QString>

namespace brenvik::db {

// The text of a value that will stand between single quotes in a statement: every single quote doubled,
// so the value always stays one literal. O'NEIL becomes O''NEIL; the quotes around it are the caller's.
QString quoted(const QString& value);
// The same with the quotes around it: 'O''NEIL'.
QString quotedLiteral(const QString& value);

// A table name handed in by a caller: a letter, then letters, digits, '_', '$' or '#', at most 128
// characters (Oracle's longest name). Anything else throws DbError before any statement is built.
const QString& requireTableName(const QString& name);
bool isPlainIdentifier(const QString& name);
constexpr int longestIdentifier = 128;
// What isPlainIdentifier accepts, as the person is told it: "a letter followed by ..., at most 128
// characters".
QString plainIdentifierRule();

} // namespace brenvik::db
