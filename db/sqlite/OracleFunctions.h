#pragma once

struct sqlite3;

namespace brenvik::db::sqlite {

// Name of the table that holds the file's sequences (name, last value).
inline constexpr char sequenceTable[] = "brenvik_sequences";

// Registers NVL, TO_DATE and the sequence call on a connection, and creates the dictionary views
// DBA_TABLES and dba_tab_columns (temporary, for this connection) over the file's own tables.
// Returns an SQLite result code.
int installOracleFunctions(sqlite3* db);

// Removes the sequence call, finalizing its compiled statement, so that the connection can close.
void uninstallOracleFunctions(sqlite3* db);

} // namespace brenvik::db::sqlite
