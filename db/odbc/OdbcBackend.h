#pragma once

#include "db/Backend.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace brenvik::db::odbc {

// The data source names the ODBC driver manager knows (user and system data sources).
QStringList dataSourceNames();

// A connection to an ODBC data source through Qt's ODBC driver. Statements reach the server unchanged;
// numbers arrive as exact decimal text. The password is used to log in and then forgotten.
std::unique_ptr<Backend> openBackend(const QString& dataSourceName, const QString& userId,
                                     const QString& password);

} // namespace brenvik::db::odbc
