/*
 * Turns typed dates and day words into the run's date text. The work is on the text alone, so an
 * impossible date passes through without complaint.
 */
#include "process/DateForms.h"

namespace brenvik::process {

namespace {

// Compares with '0' to '9' directly, so digits of other scripts do not count.
bool isSixDigits(const QString& text) {
    if (text.size() != 6)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString completedDate(const QString& typed) {
    // The length test must come before typed[2], which would otherwise read past the end of short
    // text.
    if (typed.isEmpty() || (typed.size() >= 3 && typed[2] == QLatin1Char('-')))
        return typed;
    // A two-digit year belongs to this century.
    const QString century = isSixDigits(typed) ? QStringLiteral("20") : QString();
    // Short input is not refused: "0104" becomes "01-04-".
    return typed.mid(0, 2) + QLatin1Char('-') + typed.mid(2, 2) + QLatin1Char('-') + century + typed.mid(4);
}

std::optional<QDate> relativeDay(const QString& word, const QDate& today) {
    const QDate firstOfMonth(today.year(), today.month(), 1);
    if (word == QLatin1String("today"))
        return today;
    if (word == QLatin1String("yesterday"))
        return today.addDays(-1);
    if (word == QLatin1String("first-of-month"))
        return firstOfMonth;
    if (word == QLatin1String("first-of-last-month"))
        return firstOfMonth.addMonths(-1);
    // One day before the first handles every month length: from 15 March 2024 it gives 29 February
    // 2024.
    if (word == QLatin1String("last-of-last-month"))
        return firstOfMonth.addDays(-1);
    return std::nullopt;
}

QString commandLineDate(const QString& typed, const QDate& today) {
    // Words are tried first and match exactly; "Today" falls through and becomes "To-da-y".
    if (const std::optional<QDate> day = relativeDay(typed, today))
        return runDateText(*day);
    return completedDate(typed);
}

QString runDateText(const QDate& day) {
    return day.toString(QStringLiteral("dd-MM-yyyy"));
}

} // namespace brenvik::process
