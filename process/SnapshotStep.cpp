#include "db/Names.h"
#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"
#include "process/TableExists.h"

namespace brenvik::process {

// The period's fund_flag 'Y' trades, copied from the trade master into TRNMAST_GREEK. The second probe is
// a fresh one: the snapshot is built only where no table of that name is left.
void ProcessRun::takeSnapshot() {
    const QString snapshot = QString::fromLatin1(db::names::snapshotTable);
    const QString owner = QString::fromLatin1(db::names::schema);
    if (TableExists(connection_, snapshot, owner))
        connection_.execute(statements::dropSnapshot());
    if (!TableExists(connection_, snapshot, owner))
        connection_.execute(statements::createSnapshot(fromDate_, toDate_));
}

} // namespace brenvik::process
