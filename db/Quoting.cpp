/*
 * Prepares text for use in SQL statements: quotes in values are doubled, while names must match a
 * narrow form and are refused rather than repaired.
 */
#include "db/Quoting.h"

#include "util/Failure.h"
#include "util/Printable.h"

namespace brenvik::db {

QString quoted(const QString& value) {
    QString result = value;
    result.replace(QLatin1Char('\''), QStringLiteral("''"));
    return result;
}

QString quotedLiteral(const QString& value) {
    return QLatin1Char('\'') + quoted(value) + QLatin1Char('\'');
}

QString plainIdentifierRule() {
    return QStringLiteral("a letter followed by letters, digits, _, $ or #, at most %1 characters")
        .arg(longestIdentifier);
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > longestIdentifier)
        return false;
    // Letters are tested as ASCII ranges because QChar::isLetter would also accept É. T_2$ passes,
    // while 2T and _T fail on their first character.
    auto isAsciiLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    if (!isAsciiLetter(name.front()))
        return false;
    for (QChar c : name) {
        const bool ok = isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
        if (!ok)
            return false;
    }
    return true;
}

// Returns the caller's own string by reference, so the result must not outlive a temporary
// argument. The message takes at most 140 characters of a refused name.
const QString& requireTableName(const QString& name) {
    if (!isPlainIdentifier(name))
        throw util::Refusal(
            QStringLiteral("Refused table name \"%1\": a table name is %2")
                .arg(util::printable(name.left(longestIdentifier + 12)), plainIdentifierRule()));
    return name;
}

} // namespace brenvik::db
