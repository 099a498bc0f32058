#include "process/BulkPairs.h"
#include "process/GroupCommit.h"
#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

// Every pair whose quantities add up to zero over the period is flagged 'DL' whole, its 'NN' rows
// included, and needs no matching. A NULL code or scrip is placed as an empty text and matches no row.
void ProcessRun::markZeroSumGroups() {
    if (engine_ == db::Engine::Bulk) {
        summary_.groupsMarked = markZeroSumGroupsInBulk(connection_);
        return;
    }
    rs_ = db::ResultSet();
    sqlText_ = statements::zeroSumGroups();
    rs_ = connection_.query(sqlText_);
    GroupCommit batch(connection_);
    while (!rs_.isEOF()) {
        sqlText_ = statements::markGroup(rs_.field(QStringLiteral("trn_clientcd")).toText(),
                                         rs_.field(QStringLiteral("trn_scrip")).toText());
        connection_.execute(sqlText_);
        ++summary_.groupsMarked;
        rs_.MoveNext();
        batch.unitDone();
    }
    batch.finish();
}

} // namespace brenvik::process
