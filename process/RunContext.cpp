/*
 * Holds what the steps of one run share and words the message for a stopped run. Queries go
 * through one result set, closed before the next is opened, and the text of a stop is chosen from
 * what the steps left in the summary.
 */
#include "process/RunContext.h"

#include "process/RunDates.h"
#include "session/RunLock.h"

namespace brenvik::process {

// The tag is computed once, from the members: they are declared before flagging, so they are
// already set, while from and to have been moved from.
RunContext::RunContext(db::Connection& connection, QString from, QString to, ProcessObserver& observer)
    : connection(connection)
    , fromDate(std::move(from))
    , toDate(std::move(to))
    , observer(observer)
    , flagging{connection, [tag = reportTag(fromDate, toDate)] { return tag; }} {}

void RunContext::openBuilt(const QString& sql) {
    closeResults();
    if (flagging.statementBuilt)
        flagging.statementBuilt(sql);
    results = connection.query(sql);
}

QString stoppedText(const ProcessSummary& summary) {
    const QString noArchive = QStringLiteral(": no archive table was written");
    if (!summary.archiveTable.isEmpty())
        return QStringLiteral("stopped after writing the archive table %1, before its figures were read")
            .arg(summary.archiveTable);
    if (!summary.stoppedWhile.isEmpty())
        return QStringLiteral("stopped while ") + summary.stoppedWhile + noArchive;
    // Skipped pairs count as reached: 2 flagged and 1 skipped of 10 listed read "stopped after 3
    // of 10 groups".
    const std::size_t reached = summary.pairs.flagged + summary.pairs.skipped;
    if (summary.pairsBegun && summary.pairs.counted)
        return QStringLiteral("stopped after %1 of %2 groups").arg(reached).arg(summary.pairs.listed) +
               noArchive;
    if (summary.pairsBegun)
        return QStringLiteral("stopped after %1 groups (the total was not counted)").arg(reached) + noArchive;
    if (!summary.stoppedAfter.isEmpty())
        return QStringLiteral("stopped after ") + summary.stoppedAfter + noArchive;
    return QStringLiteral("stopped before the first statement") + noArchive;
}

void RunContext::stepStarted(const QString& step) {
    // Only the last step told is compared, so a step named again after another one is told again.
    if (step.isEmpty() || step == stepTold)
        return;
    stepTold = step;
    observer.stepStarted(step);
}

void RunContext::requireDatabaseInPlace() const {
    if (lockedFile)
        session::requireSameFile(connection.databaseFile(), *lockedFile);
}

void RunContext::open(const QString& sql) {
    closeResults();
    results = connection.query(sql);
}

} // namespace brenvik::process
