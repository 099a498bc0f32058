#include "db/Decimal.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::db {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A sign; digits with at most one point, at least one digit; an exponent with digits.
bool isPlainNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t end = s.size();
    auto digits = [&] {
        const std::size_t from = i;
        while (i < end && isDigit(s[i]))
            ++i;
        return i - from;
    };
    auto sign = [&] {
        if (i < end && (s[i] == '-' || s[i] == '+'))
            ++i;
    };
    sign();
    std::size_t mantissa = digits();
    if (i < end && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        sign();
        if (digits() == 0)
            return false;
    }
    return i == end;
}

} // namespace

std::optional<Decimal> parseDecimal(QStringView text) {
    const std::string whole = text.toString().toStdString();
    const std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = whole.find_first_not_of(blanks);
    const std::string s = first == std::string::npos
                              ? std::string()
                              : whole.substr(first, whole.find_last_not_of(blanks) + 1 - first);
    if (!isPlainNumber(s))
        return std::nullopt;
    try {
        const Decimal number(s);
        if (!boost::multiprecision::isfinite(number))
            return std::nullopt;
        return number;
    } catch (const std::runtime_error&) {
        return std::nullopt; // an exponent beyond what the type can hold
    }
}

bool isWhole(const Decimal& value) {
    return boost::multiprecision::trunc(value) == value;
}

QString decimalText(const Decimal& value) {
    if (value == 0)
        return QStringLiteral("0");
    // Row identifiers and share quantities are whole numbers: format those without the general path.
    static const Decimal largestExactInteger("999999999999999999");
    if (abs(value) <= largestExactInteger && isWhole(value))
        return QString::number(value.convert_to<long long>());
    // Fixed notation with every digit the type holds, then trim: exact for any value it can carry.
    std::string s = value.str(std::numeric_limits<Decimal>::digits10 + 2, std::ios_base::fixed);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return QString::fromStdString(s);
}

QString doubleText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string s(buffer, result.ptr);
    if (s.find_first_of("eE") != std::string::npos)
        return decimalText(Decimal(s));
    return QString::fromStdString(s);
}

} // namespace brenvik::db
