#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <map>
#include <vector>

namespace brenvik::audit {

// One thing a flagged table holds that its snapshot and the rules do not give.
struct Difference {
    QString check;    // "quantity", "half-flagged", "unflagged", "remainder", "flags"
    QString group;    // the pair or contract
    QString row;      // the row within it, empty for the group as a whole
    QString expected; // what the snapshot and the rules give
    QString found;    // what the table holds
    QString rows;     // the rows of the table it concerns: "rowid 7", "rowids 7, 9, trn_slno 12"; or empty
};

// "check: group, row: expected E, found F (rows)", the row and the rows left out when they are empty.
QString differenceText(const Difference& difference);

struct VerifyReport {
    std::vector<Difference> differences;
    std::size_t groupsChecked = 0;
    std::size_t rowsChecked = 0;
    QString note; // what was assumed, e.g. that the run stopped before its end
    // Rows whose rule is not known, each line naming them and why; their differences are listed.
    QStringList notChecked;
    bool passed() const { return differences.empty(); }
};

// Told how far a check is: how many groups it checks, then how many are done.
class VerifyProgress {
public:
    virtual ~VerifyProgress() = default;
    virtual void groupsListed(std::size_t total) { (void)total; }
    virtual void groupsDone(std::size_t done) { (void)done; }
};

// What the run log says of the Process runs on this database.
struct CashHistory {
    // Per report tag ("01-04-2022-30-04-2022"): whether the last Process run of those dates ended whole.
    std::map<QString, bool> lastRunEnded;
};

// What the run log says of the runs that flagged a contract table on this database.
struct ContractHistory {
    // False when the log has no run of the table: every row is then held to the whole table's replay, and
    // the dates whose rows only a flagging of that date alone gives are named as not checked.
    bool known = true;
    // The trade dates (DD-MM-YYYY) flagged alone (--date), each with whether a run of the whole table came
    // before the first of them: its rows then took part in that run's walk, and so in the other dates'
    // flags; otherwise the whole table's run found them flagged and left them out.
    std::map<QString, bool> datesFlaggedAlone;
};

// The cash staging table SYSADM.TRN_JDFLAG2 against its snapshot SYSADM.TRNMAST_GREEK and the matching
// rules: quantities per client, scrip, trade date and side; no half-flagged pair; no unflagged leg after a
// complete run; remainder rows with fresh serial numbers, each continuing a row of its pair; and every
// pair's rows as a replay of the staging, the marking and the walk gives them. Only reads.
// Whether the run reached its end is known from its archive table and the history.
VerifyReport verifyCashStaging(db::Connection& connection, const CashHistory& history = {},
                               VerifyProgress* progress = nullptr);

// An archive table of the cash staging table (TRN_JDFLAG2_DDMMYYYY, written by a run that reached its end),
// each pair replayed from its own rows: the staged rows with the remainder rows cut from them added back,
// marked and walked by the rules. So a flag changed in an archive is found, as in the staging table. Only
// reads.
VerifyReport verifyCashArchive(db::Connection& connection, const QString& table,
                               VerifyProgress* progress = nullptr);

// A derivatives or commodity table, each contract replayed from its rows with the remainder rows joined
// back to the rows they were cut from: quantity per contract and side kept by every cut, no half-flagged
// contract, and the flags and cuts the rules give; the rows of a date the history names flagged alone by
// the rule of that date alone. Only reads.
VerifyReport verifyContractTable(db::Connection& connection, const QString& table,
                                 const ContractHistory& history = {}, VerifyProgress* progress = nullptr);

} // namespace brenvik::audit
