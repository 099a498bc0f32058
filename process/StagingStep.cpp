#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

// TRN_JDFLAG2 rebuilt from the snapshot: per client, scrip, trade date, brokerage type and side, the day's
// quantity with weighted rates; then its index, which every later statement of the run selects by.
void ProcessRun::buildStagingTable() {
    rs_ = db::ResultSet();
    sqlText_ = statements::stagingTableProbe();
    rs_ = connection_.query(sqlText_);
    if (!rs_.isEOF() || !rs_.isBOF())
        connection_.execute(statements::dropStaging());
    rs_ = db::ResultSet();
    connection_.execute(statements::createStaging(fromDate_, toDate_));
    connection_.execute(statements::createStagingIndex());
}

} // namespace brenvik::process
