/*
 * Checks the two dates of a run and derives from them the report tag and the archive table's name.
 * Parsing goes through a strict form check first, and an invalid QDate stands for both a wrong
 * form and a day that does not exist.
 */
#include "process/RunDates.h"

#include "flagging/Names.h"

#include <QDate>

namespace brenvik::process {

namespace {
// Exactly ten characters, ASCII digits and two dashes. Checked by position, not with a pattern: a
// pattern's "$" also matches before a final newline, and "\d" takes digits of every script.
bool hasRunDateForm(const QString& text) {
    if (text.size() != 10)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool isDash = i == 2 || i == 5;
        if (isDash ? text[i] != QLatin1Char('-') : (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')))
            return false;
    }
    return true;
}

QDate parseRunDate(const QString& text) {
    if (!hasRunDateForm(text))
        return {};
    // "05-04-2022" gives year 2022, month 4, day 5. "30-02-2022" has the right form too, but QDate
    // makes it invalid.
    return QDate(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
}
} // namespace

bool isRunDate(const QString& text) {
    return parseRunDate(text).isValid();
}

RunRefused::RunRefused(Reason reason, const QString& message)
    : util::Refusal(message)
    , reason_(reason) {}

// Copies as RunRefused, so the reason is kept behind the base pointer.
std::shared_ptr<const util::Failure> RunRefused::copy() const {
    return std::make_shared<RunRefused>(*this);
}

void requireRunDates(const QString& fromDate, const QString& toDate) {
    const QDate from = parseRunDate(fromDate);
    const QDate to = parseRunDate(toDate);
    if (!from.isValid() || !to.isValid())
        throw RunRefused(RunRefused::Reason::InvalidDate, QString::fromLatin1(invalidDateMessage));
    // Equal dates pass: a run may cover a single day.
    if (from > to)
        throw RunRefused(RunRefused::Reason::DatesReversed,
                         QStringLiteral("The from-date %1 is after the to-date %2: nothing was done.")
                             .arg(fromDate, toDate));
}

QString reportTag(const QString& fromDate, const QString& toDate) {
    return fromDate + QLatin1Char('-') + toDate;
}

// "31-03-2022" becomes "31032022". The from-date plays no part, so periods ending on the same day
// share one archive name.
QString archiveDigits(const QString& toDate) {
    return QString(toDate).remove(QLatin1Char('-'));
}

QString archiveTableName(const QString& toDate) {
    return QString::fromLatin1(flagging::names::archivePrefix) + archiveDigits(toDate);
}

} // namespace brenvik::process
