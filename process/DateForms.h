#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace brenvik::process {

// How a typed date is completed to the run's DD-MM-YYYY, the same in the window's date boxes and in the
// command line's date options: text without a dash at its third character gets dashes after its second
// and fourth characters ("01042022" -> "01-04-2022"), six digits taking "20" before their year ("010422" ->
// "01-04-2022"); dashed text, and empty text, stay as typed. What comes out is not necessarily a run date.
QString completedDate(const QString& typed);

// The days a scheduled run can name instead of a date, each resolved against 'today':
// today, yesterday, first-of-month, first-of-last-month, last-of-last-month.
inline constexpr const char* relativeDayWords[] = {"today", "yesterday", "first-of-month",
                                                   "first-of-last-month", "last-of-last-month"};
std::optional<QDate> relativeDay(const QString& word, const QDate& today);

// A command line's date: one of the relative days as DD-MM-YYYY, else the typed text completed.
QString commandLineDate(const QString& typed, const QDate& today);

// A day as the run writes it, DD-MM-YYYY.
QString runDateText(const QDate& day);

} // namespace brenvik::process
