#pragma once

#include <QString>

namespace brenvik::db {

// The OLE DB connection string the window builds at Connect, exactly as the broker's tools write it:
// "Provider=MSDAORA.1;User ID=<user>;password =<password>;Data Source= <name>;Persist Security Info=False "
// A user ID or password holding ';' or '"' is quoted the OLE DB way so it cannot add or change a key.
// A data source name holding ';' is refused (util::Refusal); one holding a quote is quoted.
QString buildConnectionString(const QString& userId, const QString& password, const QString& dataSource);

struct ConnectionStringParts {
    QString provider;
    QString userId;
    QString password;
    QString dataSource;
};

// Reads keys in any letter case, trims blanks around keys and values, and honours OLE DB quoting.
ConnectionStringParts parseConnectionString(const QString& connectionString);

} // namespace brenvik::db
