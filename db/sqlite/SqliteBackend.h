#pragma once

#include "db/Backend.h"

#include <QString>
#include <memory>

namespace brenvik::db::sqlite {

// An embedded SQLite database file that behaves as the Oracle schema SYSADM (see OracleDialect.h for
// what is adapted). The file must exist; opening never creates a database.
std::unique_ptr<Backend> openBackend(const QString& path);

// The embedded file opened to be read only, and left as found: SQLite's read-only flag, its journal mode
// as it is, no checkpoint of a log another connection left, every statement that would write refused
// (query_only). Where the folder or the file keeps SQLite from making the shared-memory file a file in WAL
// mode needs, it is read as immutable (nothing can write it there either).
std::unique_ptr<Backend> openToRead(const QString& path);

// A new database at 'path', a private file no one else opens, for a run to work in as it would in the
// books: the embedded file at 'booksPath' is attached read only (BooksAttach.h), so that the run reads
// the books' tables and creates, changes and drops tables of its own, and the books' sequences go on in
// it from where they stand. The run's locks and checks concern the books' file (databaseFile()).
// An empty 'booksPath' attaches nothing: what the run needs is copied in. Refuses an existing file.
std::unique_ptr<Backend> openPreview(const QString& path, const QString& booksPath);

// Creates a new, empty embedded database file with the sequence table and the dictionary views in place.
// Refuses to overwrite an existing file.
std::unique_ptr<Backend> createDatabase(const QString& path);

} // namespace brenvik::db::sqlite
