#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>

namespace brenvik::test {

// Copies a table of an embedded database, rows and all, into the schema SYSADM of a server, typed as the
// broker's Oracle schema holds it: numbers as NUMERIC (NUMBER), trade and expiry dates as TIMESTAMP(0)
// (Oracle's DATE, which keeps a time of day), text as VARCHAR (VARCHAR2). The file keeps any value in a
// column of any type, so a column is numeric when none of its values is a text and either the file declares
// it numeric or a value is a number. A first column rowid holds the file's row identifiers: it stands in
// for Oracle's ROWID, which the server has no counterpart of by that name, for the reads that name rows.
void copyTable(db::Connection& embedded, db::Connection& server, const QString& table);

// Every row of a table, each column written with its kind (NULL, a number, a 'text'), sorted: two dumps
// are equal when the table holds the same rows, on any backend.
QStringList sortedRows(db::Connection& connection, const QString& table);

} // namespace brenvik::test
