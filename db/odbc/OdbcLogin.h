#pragma once

#include <QSqlDatabase>
#include <QString>

namespace brenvik::db::odbc {

// One value of an ODBC connect string between braces, every '}' doubled, so that no ';', '=' or brace in
// it can end the value early and add or change a key.
QString braced(const QString& value);

// Hands Qt's ODBC driver the data source, user ID and password; the driver joins them as
// "DSN=...;UID=...;PWD=..." without looking inside them.
// - The password always goes between braces (ODBC drivers decode them).
// - The user ID goes between braces only when it holds a character that needs them: some drivers
//   (psqlODBC among them) keep the braces of a user ID as part of the name.
// - The data source name goes as it is: the driver manager forbids []{}(),;?*=!@\ in one, so such a name
//   is refused (util::Refusal), as are names holding ".dsn", "DRIVER=" or "SERVER=", which the Qt driver
//   would read as a connect string of their own.
void applyLogin(QSqlDatabase& db, const QString& dataSourceName, const QString& userId,
                const QString& password);

} // namespace brenvik::db::odbc
