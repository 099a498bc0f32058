/*
 * Carries values across the SQLite boundary: columnValue reads a result column, while
 * bindParameter and bindValue fill a statement's placeholders, which SQLite numbers from 1.
 * Non-integer numbers pass through decimal text both ways.
 */
#include "db/sqlite/SqliteValues.h"

#include "db/DbError.h"
#include "db/Decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

namespace {

// from_chars takes the double nearest to the decimal text and ignores the locale, so the decimal
// point is read the same everywhere.
double realValue(const Decimal& number) {
    const std::string text = decimalText(number).toStdString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

Value columnValue(sqlite3_stmt* statement, int column, const QString& sql) {
    // SQLite types each value, not the column, so one column can give an integer in one row and a
    // real in the next.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
        // The text of a finite double is a plain decimal already: read it without the pattern check of
        // parseDecimal.
        const double number = sqlite3_column_double(statement, column);
        if (!std::isfinite(number))
            throw DbError(
                QStringLiteral("Column %1 holds %2, which is not a finite number")
                    .arg(QString::fromUtf8(sqlite3_column_name(statement, column)), doubleText(number)),
                sql);
        return Value::number(Decimal(doubleText(number).toStdString()));
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return Value::text(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    default:
        return Value();
    }
}

// An empty text is bound as an empty text here, whereas bindValue makes it NULL.
void bindParameter(sqlite3_stmt* statement, int index, const AdaptedStatement::Parameter& parameter) {
    if (const auto* text = std::get_if<std::string>(&parameter))
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    else if (const auto* integer = std::get_if<long long>(&parameter))
        sqlite3_bind_int64(statement, index, *integer);
    else
        sqlite3_bind_double(statement, index, std::get<double>(parameter));
}

void bindValue(sqlite3_stmt* statement, int index, const Value& value) {
    static const Decimal largestInteger(std::numeric_limits<long long>::max());
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (const qint64* integer = value.integer()) {
        sqlite3_bind_int64(statement, index, *integer);
    } else if (value.isText()) {
        // These bytes die with this block, before the statement is stepped, so SQLITE_TRANSIENT
        // has SQLite take its own copy.
        const QByteArray text = value.toText().toUtf8();
        if (text.isEmpty())
            sqlite3_bind_null(statement, index);
        else
            sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
    } else {
        // 5.00 is whole and goes as the integer 5, 2.5 as a real; 9223372036854775808, one above
        // the limit, is whole but also goes as a real, since convert_to could not hold it.
        const Decimal number = value.toNumber();
        if (isWhole(number) && abs(number) <= largestInteger)
            sqlite3_bind_int64(statement, index, number.convert_to<long long>());
        else
            sqlite3_bind_double(statement, index, realValue(number));
    }
}

} // namespace brenvik::db::sqlite
