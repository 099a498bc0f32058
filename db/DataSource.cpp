/*
 * Turns a data source name into an ODBC source or an embedded file path, then opens a Connection
 * on it. Resolving does not check that the file exists; open() does that just before opening and
 * builds the refusal from the same ResolvedDataSource. The connection string is parsed again in
 * open() for the provider and credentials, so it should be the one whose data source was resolved.
 */
#include "db/DataSource.h"

#include "db/ConnectionString.h"
#include "db/odbc/OdbcBackend.h"
#include "db/sqlite/SqliteBackend.h"
#include "util/Failure.h"
#include "util/Printable.h"

#include <QDir>
#include <QFileInfo>

namespace brenvik::db {

namespace {

// Where the name was looked for: among the ODBC data sources (unless it is a path), then as a file.
QString notFound(const QString& name, const ResolvedDataSource& source) {
    if (name.isEmpty())
        return QStringLiteral("No data source given");
    QStringList where;
    if (!name.contains(QLatin1Char('/')))
        where << QStringLiteral("no ODBC data source %1").arg(util::printable(name));
    // Only a name looked for in the data directory has dataDirectory set. If that folder is
    // missing, it is reported instead of the file, since no file could be found there.
    if (!source.dataDirectory.isEmpty() && !QFileInfo(source.dataDirectory).isDir())
        where << QStringLiteral("no data directory %1 (the setting dataDirectory)")
                     .arg(util::printable(source.dataDirectory));
    else
        where << QStringLiteral("no file %1").arg(util::printable(source.embeddedPath));
    return QStringLiteral("Data source %1 not found: %2")
        .arg(util::printable(name), where.join(QStringLiteral(", and ")));
}

} // namespace

ResolvedDataSource resolveDataSource(const QString& name, const QString& dataDirectory) {
    // ODBC is asked first, so a registered source wins over an embedded file of the same name.
    if (!name.isEmpty() && odbcDataSourceExists(name))
        return {ResolvedDataSource::Kind::Odbc, name, {}, {}};
    // Such a name is used unchanged: "books.db" is relative to the current directory, not to
    // dataDirectory.
    if (name.contains(QLatin1Char('/')) || name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return {ResolvedDataSource::Kind::Embedded, {}, name, {}};
    // Name "books" with directory "/data/" gives "/data/books.db", as cleanPath drops the trailing
    // slash.
    const QString directory = QDir::cleanPath(dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory);
    // Joined by hand: QDir::filePath would take a name starting with ':' for a Qt resource path.
    return {ResolvedDataSource::Kind::Embedded,
            {},
            directory + QLatin1Char('/') + name + QLatin1String(".db"),
            directory};
}

bool odbcDataSourceExists(const QString& name) {
    return odbc::dataSourceNames().contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<Connection> openConnection(const QString& connectionString, const QString& dataDirectory) {
    return openConnection(
        connectionString,
        resolveDataSource(parseConnectionString(connectionString).dataSource, dataDirectory));
}

namespace {

std::unique_ptr<Connection> open(const QString& connectionString, const ResolvedDataSource& source,
                                 bool toRead) {
    const ConnectionStringParts parts = parseConnectionString(connectionString);
    if (parts.provider.compare(QLatin1String("MSDAORA.1"), Qt::CaseInsensitive) != 0)
        throw util::Refusal(QStringLiteral("Unknown provider \"%1\"").arg(util::printable(parts.provider)));
    // Returns before the file check below, because embeddedPath is empty for an ODBC source.
    if (source.kind == ResolvedDataSource::Kind::Odbc)
        return std::make_unique<Connection>(odbc::openBackend(source.odbcName, parts.userId, parts.password));
    // The empty name is tested separately because it resolves to a path ending in "/.db", which
    // could exist. isFile() also turns away a directory.
    if (parts.dataSource.isEmpty() || !QFileInfo(source.embeddedPath).isFile())
        throw util::Refusal(notFound(parts.dataSource, source));
    return std::make_unique<Connection>(toRead ? sqlite::openToRead(source.embeddedPath)
                                               : sqlite::openBackend(source.embeddedPath));
}

} // namespace

std::unique_ptr<Connection> openConnection(const QString& connectionString,
                                           const ResolvedDataSource& source) {
    return open(connectionString, source, false);
}

std::unique_ptr<Connection> openConnectionToRead(const QString& connectionString,
                                                 const ResolvedDataSource& source) {
    return open(connectionString, source, true);
}

} // namespace brenvik::db
