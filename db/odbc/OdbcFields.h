#pragma once

#include "db/Value.h"

#include <QSqlError>
#include <QSqlField>
#include <QString>
#include <QVariant>

namespace brenvik::db::odbc {

// A non-NULL field as the caller sees it. Numeric columns (by the column's type, not the variant's) become
// exact numbers read from the driver's decimal text; dates become "YYYY-MM-DD HH:MM:SS", as on the
// embedded database; everything else is text. A numeric column whose text reads as no number throws
// DbError naming the statement.
Value fieldValue(const QSqlField& field, const QVariant& value, const QString& sql);

// The server's or driver manager's own words for a failure.
QString serverText(const QSqlError& error);

} // namespace brenvik::db::odbc
