#include "process/SnapshotStep.h"

#include "db/DbError.h"
#include "flagging/Names.h"
#include "process/ProcessStatements.h"
#include "process/TableExists.h"
#include "process/TableRebuild.h"
#include "process/TradeValuesStep.h"

namespace brenvik::process {

QString SnapshotStep::doing(const RunContext& context) const {
    if (awaitingCheck_)
        return TradeValuesStep().doing(context);
    return QStringLiteral("taking the snapshot SYSADM.TRNMAST_GREEK");
}

// The second probe is a fresh one: the snapshot is built only where no table of that name is left. A
// failure of its own gives way to the check's, which says why.
void SnapshotStep::run(RunContext& context) {
    const QString snapshot = QString::fromLatin1(flagging::names::snapshotTable);
    const QString owner = QString::fromLatin1(flagging::names::schema);
    TableRebuild rebuild(context.connection);
    try {
        if (TableExists(context.connection, snapshot, owner))
            context.connection.execute(statements::dropSnapshot());
        if (!TableExists(context.connection, snapshot, owner))
            context.connection.execute(statements::createSnapshot(context.fromDate, context.toDate));
    } catch (const util::Failure&) {
        settleCheck(context);
        throw;
    }
    settleCheck(context);
    rebuild.commit();
}

void SnapshotStep::settleCheck(RunContext& context) {
    awaitingCheck_ = true;
    requireSoundTradeValues(context);
    awaitingCheck_ = false;
}

} // namespace brenvik::process
