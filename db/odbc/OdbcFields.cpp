/*
 * Converts what Qt's ODBC driver returns into the program's own values and error text.
 * fieldValue() chooses by the column's declared type: numeric columns go through numberValue(),
 * which parses decimal text and throws when it cannot, and the rest become text. Callers handle
 * NULL before they come here.
 */
#include "db/odbc/OdbcFields.h"

#include "db/DbError.h"

#include <QDateTime>

namespace brenvik::db::odbc {

namespace {

bool isNumericType(int typeId) {
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

Value numberValue(const QSqlField& field, const QVariant& value, const QString& sql) {
    QString text;
    // A bool's toString() gives true or false, which is no decimal text, so it is written as 1 or
    // 0 first.
    if (value.typeId() == QMetaType::Bool)
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        text = doubleText(value.toDouble()); // only where a driver ignores the high-precision request
    else
        text = value.toString(); // the driver's decimal text, or an exact integer
    if (const auto number = parseDecimal(text))
        return Value::number(*number);
    throw DbError(QStringLiteral("Column %1 is numeric but the driver gave \"%2\"").arg(field.name(), text),
                  sql);
}

} // namespace

Value fieldValue(const QSqlField& field, const QVariant& value, const QString& sql) {
    const int type = field.metaType().id();
    if (isNumericType(type))
        return numberValue(field, value, sql);
    if (type == QMetaType::QDateTime)
        return Value::text(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // A date without a time is given midnight, so it has the same shape as a date with one.
    if (type == QMetaType::QDate)
        return Value::text(value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    // Both the column and the variant must be byte arrays; the bytes are then read as UTF-8.
    if (type == QMetaType::QByteArray && value.typeId() == QMetaType::QByteArray)
        return Value::text(QString::fromUtf8(value.toByteArray()));
    return Value::text(value.toString());
}

QString serverText(const QSqlError& error) {
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (database.isEmpty())
        return driver;
    if (driver.isEmpty())
        return database;
    // With both texts present the database's comes first, as in: table not found (Unable to
    // execute statement).
    return database + QStringLiteral(" (") + driver + QLatin1Char(')');
}

} // namespace brenvik::db::odbc
