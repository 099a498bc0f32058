#include "process/StagingStep.h"

#include "process/ProcessStatements.h"
#include "process/TableRebuild.h"

namespace brenvik::process {

QString StagingStep::doing(const RunContext&) const {
    return QStringLiteral("building the staging table SYSADM.TRN_JDFLAG2");
}

// Per client, scrip, trade date, brokerage type and side, the day's quantity with weighted rates; then the
// index, which every later statement of the run selects by.
void StagingStep::run(RunContext& context) {
    TableRebuild rebuild(context.connection);
    context.openBuilt(statements::stagingTableProbe());
    if (!context.results.isEOF() || !context.results.isBOF())
        context.connection.execute(statements::dropStaging());
    context.closeResults();
    context.connection.execute(statements::createStaging(context.fromDate, context.toDate));
    context.connection.execute(statements::createStagingIndex());
    rebuild.commit();
}

} // namespace brenvik::process
