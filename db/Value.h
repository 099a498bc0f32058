#pragma once

#include "db/Decimal.h"

#include <QString>
#include <variant>

namespace brenvik::db {

// One field value as a query returns it: SQL NULL, text, or an exact number.
class Value {
public:
    Value() = default;
    static Value text(QString text) { return Value(Storage(std::move(text))); }
    static Value number(Decimal number) { return Value(Storage(std::move(number))); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }
    bool isNumber() const { return std::holds_alternative<Decimal>(value_); }

    // The value as text: a number in its exact decimal form, NULL as an empty text.
    QString toText() const;
    // The value as a number: a text that reads as one converts. NULL or any other text throws DbError:
    // a quantity read as 0 in its place would flag the wrong rows.
    Decimal toNumber() const;

    bool operator==(const Value& other) const { return value_ == other.value_; }

private:
    using Storage = std::variant<std::monostate, QString, Decimal>;
    explicit Value(Storage value)
        : value_(std::move(value)) {}
    Storage value_;
};

} // namespace brenvik::db
