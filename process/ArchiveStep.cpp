#include "process/ArchiveStep.h"

#include "flagging/Names.h"
#include "process/ProcessStatements.h"
#include "process/RunDates.h"
#include "process/StagedFlags.h"
#include "process/TableExists.h"
#include "process/TableRebuild.h"

namespace brenvik::process {

namespace {
QString archiveWithSchema(const RunContext& context) {
    return QString::fromLatin1(flagging::names::schema) + QLatin1Char('.') + archiveTableName(context.toDate);
}
} // namespace

QString ArchiveStep::doing(const RunContext& context) const {
    return QStringLiteral("writing the archive table ") + archiveWithSchema(context);
}

// One archive per to-date: a later run with the same to-date replaces it, and says how many rows the one
// it replaced held. A dry run reads that of the books; its preview has no archive to drop.
// The flags are final here: their count for the report is read beside the archive's copy.
void ArchiveStep::run(RunContext& context) {
    context.aside.stagedFlags = askStagedFlags(context.connection);
    context.aside.stagedGroups = askStagedGroups(context.connection);
    const QString digits = archiveDigits(context.toDate);
    db::Connection& books = context.books ? *context.books : context.connection;
    TableRebuild rebuild(context.connection);
    if (TableExists(books, archiveTableName(context.toDate), QString::fromLatin1(flagging::names::schema))) {
        const db::ResultSet rows = books.query(statements::archiveRows(digits));
        context.summary.archiveReplacedRows = rows.field(0).toNumber().convert_to<qint64>();
        if (!context.books)
            context.connection.execute(statements::dropArchive(digits));
    }
    context.connection.execute(statements::createArchive(digits));
    rebuild.commit();
    context.summary.archiveTable = archiveWithSchema(context);
}

} // namespace brenvik::process
