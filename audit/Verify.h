#pragma once

#include "db/Connection.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace brenvik::audit {

// One thing a flagged table holds that its snapshot and the rules do not give.
struct Difference {
    QString check;    // "quantity", "half-flagged", "unflagged", "remainder", "flags"
    QString group;    // the pair or contract
    QString row;      // the row within it, empty for the group as a whole
    QString expected; // what the snapshot and the rules give
    QString found;    // what the table holds
};

// "check: group, row: expected E, found F", the row left out when it is empty.
QString differenceText(const Difference& difference);

struct VerifyReport {
    std::vector<Difference> differences;
    std::size_t groupsChecked = 0;
    std::size_t rowsChecked = 0;
    QString note; // what was assumed, e.g. that the run stopped before its end
    bool passed() const { return differences.empty(); }
};

// The cash staging table SYSADM.TRN_JDFLAG2 against its snapshot SYSADM.TRNMAST_GREEK and the matching
// rules: quantities per client, scrip, trade date and side; no half-flagged pair; no unflagged leg after a
// complete run; remainder rows with fresh serial numbers, each continuing a row of its pair; and every
// pair's rows as a replay of the staging, the marking and the walk gives them. Only reads.
VerifyReport verifyCashStaging(db::Connection& connection);

// A derivatives or commodity table, each contract replayed from its rows with the remainder rows joined
// back to the rows they were cut from: quantity per contract and side kept by every cut, no half-flagged
// contract, and the flags and cuts the rules give. Only reads.
VerifyReport verifyContractTable(db::Connection& connection, const QString& table);

} // namespace brenvik::audit
