#pragma once

#include <QString>

struct sqlite3;

namespace brenvik::db::sqlite {

// The schema name a preview's connection reads the books' file under.
inline constexpr char booksSchema[] = "brenvik_books";

// Whether the file has a write-ahead log beside it: one another connection uses, or one a crash left.
bool hasLog(const QString& path);

// Leaves the books' files as they were found when the connection closes: where a log was already there,
// the last connection to close would copy it into the file (a checkpoint), so none of ours does. Where
// there was none, the empty log a reader makes is removed on close as usual, and the file is not written.
void leaveLogAsFound(sqlite3* db, bool logWasThere);

// Attaches the books' file under booksSchema, read as it stands: no statement of the connection may
// change anything in it (an authorizer refuses each before it runs, with SQLite's "not authorized").
// Names the connection's own database does not hold are found there. Returns SQLite's result code.
int attachBooks(sqlite3* db, const QString& booksPath);

} // namespace brenvik::db::sqlite
