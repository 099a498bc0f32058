/*
 * Converts a Value to text or to an exact number, and compares two of them across the ways a
 * number can be held.
 */
#include "db/Value.h"

#include "db/DbError.h"

namespace brenvik::db {

QString Value::toText() const {
    if (const auto* t = std::get_if<QString>(&value_))
        return *t;
    if (const auto* n = std::get_if<Decimal>(&value_))
        return decimalText(*n);
    if (const qint64* n = integer())
        return QString::number(*n);
    return {};
}

Decimal Value::toNumber() const {
    if (const auto* n = std::get_if<Decimal>(&value_))
        return *n;
    if (const qint64* n = integer())
        return Decimal(static_cast<long long>(*n));
    if (const auto* t = std::get_if<QString>(&value_)) {
        if (const std::optional<Decimal> number = parseDecimal(*t))
            return *number;
        throw DbError(QStringLiteral("'%1' is not a number").arg(*t));
    }
    throw DbError(QStringLiteral("NULL is not a number"));
}

bool Value::operator==(const Value& other) const {
    if (integer() && other.integer())
        return *integer() == *other.integer();
    // An integer 5 and a Decimal 5 sit in different variant alternatives, which would compare
    // unequal, so both are converted first.
    if ((integer() && other.isNumber()) || (isNumber() && other.integer()))
        return toNumber() == other.toNumber();
    // Two NULLs are equal here, unlike in SQL, and the text 5 differs from the number 5.
    return value_ == other.value_;
}

} // namespace brenvik::db
