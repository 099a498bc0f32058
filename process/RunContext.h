#pragma once

#include "db/Connection.h"
#include "db/FileIdentity.h"
#include "db/ResultSet.h"
#include "flagging/FlaggingContext.h"
#include "flagging/GroupEvents.h"
#include "process/ProcessObserver.h"
#include "process/TradesNotTaken.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <optional>

namespace brenvik::process {

// What a run did, for the operator.
struct ProcessSummary {
    std::size_t groupsMarked = 0; // client and scrip pairs that sum to zero, flagged 'DL' whole (no NULL)
    // The pairs with unflagged rows after the marking, as the engine flagged them (cap_setBFlag2 called for
    // those flagged; a NULL client code or scrip cannot be named in a statement).
    flagging::GroupTally pairs;
    bool stopped = false; // stopped on request: no later step runs, so no archive table
    QString archiveTable; // with its schema; empty when none was written
    // Where a stopped run stopped: the pairs (a pairs step began), or the work of the step a stop
    // interrupted ("taking the snapshot ..."), or the last step done before it.
    bool pairsBegun = false;
    QString stoppedWhile;
    QString stoppedAfter;
    // The archive of the to-date that was there before, which the run replaced (a dry run: would replace):
    // the rows it held, and when the run log says it was written (empty where it does not know).
    std::optional<qint64> archiveReplacedRows;
    QDateTime archiveReplacedWritten;
    bool dryRun = false; // worked out in a preview of the books (db::Preview): nothing of them changed
};

// "stopped after 3 of 10 pairs: no archive table was written", "stopped while building the staging
// table SYSADM.TRN_JDFLAG2: no archive table was written", ...
QString stoppedText(const ProcessSummary& summary);

// Everything the steps of one run share. The dates are read once, by whoever builds the context. The
// report tag of split rows comes from flagging.reportTag at each split: the run's dates unless the caller
// gives its own source (the window's date boxes). The statement sink (flagging.statementBuilt) receives
// every text the run builds and keeps as its last statement; the window mirrors it in SqlText.
struct RunContext {
    RunContext(db::Connection& connection, QString fromDate, QString toDate,
               ProcessObserver& observer = silentObserver());

    db::Connection& connection;
    // Where the run works in a preview (a dry run), the books it previews, which it only reads: what the
    // real run would replace there. Null when the run works in the books themselves.
    db::Connection* books = nullptr;
    const QString fromDate;
    const QString toDate;
    ProcessObserver& observer;
    flagging::FlaggingContext flagging;
    // A report of the pairs, told their events before the observer; none by default.
    flagging::PassingEvents* report = nullptr;
    // The one result set the steps open their queries on, one after the other (the window's rs).
    db::ResultSet results;
    ProcessSummary summary;
    // The embedded database file the run locked (RunLockStep), by device and inode.
    std::optional<db::FileIdentity> lockedFile;
    // The step last told to the observer (stepStarted).
    QString stepTold;
    // Reads asked for as soon as their data is final and taken later: on the embedded database they run
    // beside the later steps (db::PendingQuery), each on a connection and worker of its own that it joins
    // when it goes: they use nothing else of the context.
    struct ReadsAside {
        db::PendingQuery tradeValues; // settled before the snapshot commits
        TradesNotTakenReads notTaken; // after the snapshot
        db::PendingQuery stagedFlags; // after the flagging, before the archive
        db::PendingQuery stagedGroups;
    } aside;

    // The text goes to the statement sink, then it opens on 'results' (a fresh result set).
    void openBuilt(const QString& sql);
    // The text goes to the statement sink, then it is executed.
    void executeBuilt(const QString& sql) const { flagging.execute(sql); }
    // The query opens without the sink: the text does not become the last statement.
    void open(const QString& sql);
    void closeResults() { results = db::ResultSet(); }
    // Tells the observer that this step begins, once: a step named again (a step that runs steps of its
    // own, a stage of a step) is not told twice.
    void stepStarted(const QString& step);
    // Throws db::DbError when the embedded database's path no longer names the file the run locked.
    void requireDatabaseInPlace() const;
};

} // namespace brenvik::process
