#include "db/Decimal.h"

#include <charconv>
#include <cmath>
#include <regex>
#include <string>

namespace brenvik::db {

std::optional<Decimal> parseDecimal(QStringView text) {
    static const std::regex plainNumber(R"(\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*)");
    const std::string s = text.toString().toStdString();
    if (!std::regex_match(s, plainNumber))
        return std::nullopt;
    return Decimal(s);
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
