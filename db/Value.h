#pragma once

#include "db/Decimal.h"

#include <QString>
#include <variant>

namespace brenvik::db {

// One field value as a query returns it: SQL NULL, text, or an exact number.
class Value {
public:
    Value() = default;
    static Value text(QString text) { return Value(std::in_place_type<QString>, std::move(text)); }
    static Value number(Decimal number) { return Value(std::in_place_type<Decimal>, std::move(number)); }
    // A whole number as the database gives one (a row identifier, a quantity): kept as it is, it costs
    // nothing to read, compare and bind again, where an exact decimal costs more than the rest of a row.
    static Value integer(qint64 number) { return Value(std::in_place_type<qint64>, number); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }
    bool isNumber() const { return std::holds_alternative<Decimal>(value_) || integer(); }
    // The number where it was given as a whole number (Value::integer); null otherwise, even for a whole
    // Decimal.
    const qint64* integer() const { return std::get_if<qint64>(&value_); }

    // The value as text: a number in its exact decimal form, NULL as an empty text.
    QString toText() const;
    // The value as a number: a text that reads as one converts. NULL or any other text throws DbError:
    // a quantity read as 0 in its place would flag the wrong rows.
    Decimal toNumber() const;

    // Numbers are equal by value, however they were given.
    bool operator==(const Value& other) const;

private:
    using Storage = std::variant<std::monostate, QString, Decimal, qint64>;
    // Built in place: moving a whole variant in makes GCC's optimiser, under the sanitizers, take the
    // other alternatives for uninitialised reads (-Wmaybe-uninitialized).
    template <typename T>
    Value(std::in_place_type_t<T> type, T value)
        : value_(type, std::move(value)) {}
    Storage value_;
};

} // namespace brenvik::db
