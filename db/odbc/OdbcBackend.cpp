#include "db/odbc/OdbcBackend.h"

#include "db/DbError.h"

namespace brenvik::db::odbc {

QStringList dataSourceNames() { return {}; }

std::unique_ptr<Backend> openBackend(const QString& dataSourceName, const QString&, const QString&)
{
    throw DbError(QStringLiteral("ODBC data source %1: ODBC access is not built yet").arg(dataSourceName));
}

} // namespace brenvik::db::odbc
