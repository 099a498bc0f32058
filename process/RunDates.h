#pragma once

#include "util/Failure.h"

#include <QString>

namespace brenvik::process {

// A date as the run writes it into its statements: exactly DD-MM-YYYY, naming a real calendar day.
bool isRunDate(const QString& text);

// Why a run does not start: dates that cannot be used, a refusal as any other bad input is. Raised before
// any statement is sent.
class RunRefused : public util::Refusal {
public:
    enum class Reason { InvalidDate, DatesReversed };
    RunRefused(Reason reason, const QString& message);
    Reason reason() const { return reason_; }
    std::shared_ptr<const util::Failure> copy() const override;

private:
    Reason reason_;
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
