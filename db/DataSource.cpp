#include "db/DataSource.h"

#include "db/ConnectionString.h"
#include "db/DbError.h"
#include "db/Printable.h"
#include "db/odbc/OdbcBackend.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>
#include <QFileInfo>

namespace brenvik::db {

ResolvedDataSource resolveDataSource(const QString& name, const QString& dataDirectory) {
    if (!name.isEmpty() && odbcDataSourceExists(name))
        return {ResolvedDataSource::Kind::Odbc, name, {}};
    QString path = name;
    if (!name.contains(QLatin1Char('/')) && !name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        // Joined by hand: QDir::filePath would take a name starting with ':' for a Qt resource path.
        path = QDir::cleanPath(dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory) +
               QLatin1Char('/') + name + QLatin1String(".db");
    return {ResolvedDataSource::Kind::Embedded, {}, path};
}

bool odbcDataSourceExists(const QString& name) {
    return odbc::dataSourceNames().contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<Connection> openConnection(const QString& connectionString, const QString& dataDirectory) {
    return openConnection(
        connectionString,
        resolveDataSource(parseConnectionString(connectionString).dataSource, dataDirectory));
}

std::unique_ptr<Connection> openConnection(const QString& connectionString,
                                           const ResolvedDataSource& source) {
    const ConnectionStringParts parts = parseConnectionString(connectionString);
    if (parts.provider.compare(QLatin1String("MSDAORA.1"), Qt::CaseInsensitive) != 0)
        throw DbError::badInput(QStringLiteral("Unknown provider \"%1\"").arg(printable(parts.provider)));
    if (source.kind == ResolvedDataSource::Kind::Odbc)
        return std::make_unique<Connection>(odbc::openBackend(source.odbcName, parts.userId, parts.password));
    if (parts.dataSource.isEmpty() || !QFileInfo(source.embeddedPath).isFile())
        throw DbError::badInput(QStringLiteral("Data source %1 not found").arg(printable(parts.dataSource)));
    return std::make_unique<Connection>(sqlite::openBackend(source.embeddedPath));
}

} // namespace brenvik::db
