#pragma once

#include "db/Connection.h"

#include <QString>
#include <memory>

namespace brenvik::db {

// Where a Data Source name leads. An ODBC data source of that name known to the driver manager is the
// broker's Oracle database; otherwise the name is an embedded database file: the name itself when it holds
// '/' or ends in ".db", else <name>.db in the data directory.
struct ResolvedDataSource {
    enum class Kind { Odbc, Embedded };
    Kind kind;
    QString odbcName;      // Kind::Odbc
    QString embeddedPath;  // Kind::Embedded, whether or not the file exists
    QString dataDirectory; // Kind::Embedded: the folder NAME.db was looked for in; empty for a path
};

ResolvedDataSource resolveDataSource(const QString& name, const QString& dataDirectory);
bool odbcDataSourceExists(const QString& name);

// Opens the connection a connection string names. A missing embedded file is the error (bad input)
// "Data source NAME not found: " and where it was looked for: "no ODBC data source NAME, and no file
// PATH", or the data directory that is not there. Connecting never creates a database.
std::unique_ptr<Connection> openConnection(const QString& connectionString, const QString& dataDirectory);
// The same, the data source already resolved (Connect resolves it once, to know whether to ask for a
// password).
std::unique_ptr<Connection> openConnection(const QString& connectionString, const ResolvedDataSource& source);
// The same for a connection that only reads (a dry run's books): an embedded file is opened so that it is
// left as found (sqlite::openToRead); a server is reached as usual.
std::unique_ptr<Connection> openConnectionToRead(const QString& connectionString,
                                                 const ResolvedDataSource& source);

} // namespace brenvik::db
