#pragma once

#include <QString>
#include <QStringView>
#include <boost/multiprecision/cpp_dec_float.hpp>
#include <optional>

namespace brenvik::db {

// Exact decimal arithmetic for quantities and totals. Fifty significant digits hold any Oracle NUMBER a
// trade table carries, so sums and differences of them stay exact; no value passes through a double.
using Decimal = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<50>>;

// Reads a plain decimal text ("-12", "12345678901234.5678", "1e3"); nothing on anything else, a number
// beyond what the type holds ("1e3000000000") and "inf" or "nan" included.
std::optional<Decimal> parseDecimal(QStringView text);

// The shortest exact decimal text: "-30", "2.5", never an exponent or trailing zeros.
QString decimalText(const Decimal& value);

// The decimal text of a binary double, shortest form that reads back to the same double.
QString doubleText(double value);

bool isWhole(const Decimal& value);

} // namespace brenvik::db
