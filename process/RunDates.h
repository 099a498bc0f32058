#pragma once

#include <QString>
#include <stdexcept>

namespace brenvik::process {

// A date as the run writes it into its statements: exactly DD-MM-YYYY, naming a real calendar day.
bool isRunDate(const QString& text);

// Why a run does not start. Raised before any statement is sent.
class RunRefused : public std::runtime_error {
public:
    enum class Reason { InvalidDate, DatesReversed };
    RunRefused(Reason reason, const QString& message);
    Reason reason() const { return reason_; }
    const QString& message() const { return message_; }

private:
    Reason reason_;
    QString message_;
};

inline constexpr char invalidDateMessage[] = "Invalid Date";
// What the window says when a run or a flagging is asked for before a connection is open.
inline constexpr char notConnectedMessage[] = "Not connected to the database";

// Throws RunRefused when either date is not a run date, or when the from-date lies after the to-date:
// such a run would stage nothing and replace that to-date's archive table with an empty one.
void requireRunDates(const QString& fromDate, const QString& toDate);

// The report tag: the from-date, "-", the to-date.
QString reportTag(const QString& fromDate, const QString& toDate);

// The to-date without its dashes, DDMMYYYY, and the archive table's bare name: TRN_JDFLAG2_ and those digits.
QString archiveDigits(const QString& toDate);
QString archiveTableName(const QString& toDate);

} // namespace brenvik::process
