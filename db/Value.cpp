#include "db/Value.h"

namespace brenvik::db {

QString Value::toText() const {
    if (const auto* t = std::get_if<QString>(&value_))
        return *t;
    if (const auto* n = std::get_if<Decimal>(&value_))
        return decimalText(*n);
    return {};
}

Decimal Value::toNumber() const {
    if (const auto* n = std::get_if<Decimal>(&value_))
        return *n;
    if (const auto* t = std::get_if<QString>(&value_))
        return parseDecimal(*t).value_or(Decimal(0));
    return Decimal(0);
}

} // namespace brenvik::db
