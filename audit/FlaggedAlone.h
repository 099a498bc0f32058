#pragma once

#include "audit/Verify.h"
#include "audit/VerifyRows.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace brenvik::audit::rows {

// The rows of one contract on one trade date, flagged for that date alone: every flag of the date cleared
// and the date walked from scratch, its legs in the order the database returned them. The rule holds
// whatever that order was: one side only, every row 'DL'; equal totals, every row 'NN'; otherwise the
// smaller side 'NN', the larger side 'NN' up to the smaller one's total (and beyond it by the remainder row
// of the leg cut there, which that run flags 'NN'), 'DL' after it, and the rows of no quantity unflagged.
void checkFlaggedAlone(const QString& contract, const std::vector<const Row*>& rows,
                       std::vector<Difference>& differences);

// The dates whose rows were left unchecked, with the contracts and how many rows of them.
struct UncheckedDate {
    QStringList contracts;
    std::size_t rows = 0;
};
using UncheckedDates = std::map<QString, UncheckedDate>;

// The replay of a whole-table run over the rows it walked.
using WholeReplay = std::function<std::vector<Expected>(const std::vector<const Row*>&)>;

// One contract's rows, each by the rule that flagged it last: the dates the history names flagged alone
// by that rule, the other rows against the replay of the whole table. Where the history does not know the
// table, every row is held to the replay, and a date whose rows are as a flagging of it alone leaves them,
// and not as the replay gives them, is added to 'unchecked': its differences may be no fault.
void checkByHistory(const QString& contract, const std::vector<const Row*>& found,
                    const ContractHistory& history, const WholeReplay& replay,
                    std::vector<Difference>& differences, UncheckedDates& unchecked);

// "Could not check 7 rows of 04-04-2022 in 4 contracts of SYSADM.T (A0003/NIFTY/CE/17500, ...): they are as
// a flagging of that date alone leaves them...", one line per date.
QStringList uncheckedLines(const QString& table, const UncheckedDates& unchecked);

} // namespace brenvik::audit::rows
