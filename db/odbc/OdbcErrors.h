#pragma once

#include "db/DbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace brenvik::db::odbc {

// A failure as the driver reported it: its own diagnostic records (text, SQLSTATE and native error code)
// read from the statement's handle, or from the connection's for a transaction's end. Qt's words
// ("Unable to execute statement") are used only where the driver said nothing.
DbError statementError(const QSqlQuery& query, const QString& sql);
DbError connectionError(const QSqlDatabase& db, const QString& statement);
// The same for a handle of our own (SQL_HANDLE_STMT or SQL_HANDLE_DBC).
DbError handleError(short handleType, void* handle, const QString& statement);

// The text with the value of every PWD= or password= attribute of a connection string in it masked,
// braced or quoted or not: a driver may echo the string it was given. Nothing else is changed, so the
// rest of a driver's message reads as the driver wrote it.
QString withoutConnectSecrets(const QString& text);

} // namespace brenvik::db::odbc
