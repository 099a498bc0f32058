#include "db/Names.h"
#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"
#include "process/RunDates.h"
#include "process/TableExists.h"

namespace brenvik::process {

// A copy of the finished staging table, one per to-date: a later run with the same to-date replaces it.
void ProcessRun::writeArchive() {
    const QString digits = archiveDigits(toDate_);
    if (TableExists(connection_, archiveTableName(toDate_), QString::fromLatin1(db::names::schema)))
        connection_.execute(statements::dropArchive(digits));
    connection_.execute(statements::createArchive(digits));
}

} // namespace brenvik::process
