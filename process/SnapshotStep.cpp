#include "process/SnapshotStep.h"

#include "db/Names.h"
#include "process/ProcessStatements.h"
#include "process/TableExists.h"
#include "process/TableRebuild.h"

namespace brenvik::process {

QString SnapshotStep::doing(const RunContext&) const {
    return QStringLiteral("taking the snapshot SYSADM.TRNMAST_GREEK");
}

// The second probe is a fresh one: the snapshot is built only where no table of that name is left.
void SnapshotStep::run(RunContext& context) {
    const QString snapshot = QString::fromLatin1(db::names::snapshotTable);
    const QString owner = QString::fromLatin1(db::names::schema);
    TableRebuild rebuild(context.connection);
    if (TableExists(context.connection, snapshot, owner))
        context.connection.execute(statements::dropSnapshot());
    if (!TableExists(context.connection, snapshot, owner))
        context.connection.execute(statements::createSnapshot(context.fromDate, context.toDate));
    rebuild.commit();
}

} // namespace brenvik::process
