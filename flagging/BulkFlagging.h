#pragma once

#include "db/BoundRows.h"
#include "db/Connection.h"
#include "flagging/MatchingWalk.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace brenvik::flagging {

// The flags a segment's matching sets, by fate: the rows offset (a cut leg's row among them) and the rows
// left open (the remainder row of a cut is the split's).
struct GroupFlags {
    const char* offset;
    const char* open;
};

// What the bulk engine needs of a segment: one ordered query that returns every row the per-group
// flagging would read or change, and the prepared statements that write its decisions.
//
// The query's columns: the row identifier, the group's key columns, trn_qty, jdflag1, and 1 where a buy
// leg counts in the buy total (else 0); ordered by the key columns, the trade date and the row
// identifier. Every row it returns takes part in its group's matching as an unflagged row: where the
// per-group flagging first resets flags (the cash reset R, the dated reset D0), the query returns the
// rows the reset would clear, and their flags are cleared in memory.
struct BulkSegment {
    QString legsQuery;
    // The same with two columns more, for a report of the decisions: the trade date and the rate as text.
    QString legsQueryWithDetails;
    int keyColumns = 0;
    // How many groups the per-group flagging would be called for (one row, one column).
    QString groupCount;
    // A group is flagged only when one of its rows was unflagged before any reset (the per-group flagging
    // is called for groups with unflagged rows); false where every group the query returns is flagged.
    bool needsUnflaggedRow = true;
    GroupFlags flags;
    QString flagUpdate;      // parameters: jdflag1, rowid
    QString cutUpdate;       // parameters: jdflag1, trn_qty, rowid
    QString remainderInsert; // parameters: report tag, trn_qty, rowid; the split's own statement otherwise
};

// Told about the groups as the bulk run decides them.
class BulkObserver {
public:
    virtual ~BulkObserver() = default;
    // Whether to count the groups (one query more, read in full by the database). The count is read
    // beside the walk where the database allows it (db::PendingQuery), so it can arrive after the first
    // groups: it comes before any group only on a server.
    virtual bool wantsCount() const { return true; }
    virtual void groupsCounted(std::size_t total) { (void)total; }
    // A group with a NULL key column: the per-group flagging cannot be called for it, nothing changes.
    virtual void groupSkipped() {}
    virtual void groupStarted(const QStringList& key) { (void)key; }
    // A group is decided; its writes go with the next batch.
    virtual void groupFinished() {}
    // A batch is written: this many groups (from the first, skipped ones included) are in the table now.
    virtual void groupsWritten(std::size_t done) { (void)done; }
    // Asked after every group: true ends the run there, the groups decided so far written.
    virtual bool stopRequested() { return false; }
    // For a report of the run: once a batch is written, its groups are handed over whole, in order, with
    // what each one's matching read and decided (and where asked its legs' rows and details), or that it
    // was skipped. One hand-over per batch, not one call per group: the report's own thread takes them,
    // and the run does not wait on it group by group. The observer takes the groups and may leave in their
    // place those of a batch it is done with, for the engine to free.
    // With decisions: whether a matches file was asked for (the decisions then carry the legs' row
    // identifiers), and whether the legs' trade dates and rates are read with the legs for it (a report that
    // reads them on its own says no).
    virtual bool wantsDecisions() const { return false; }
    virtual bool wantsMatches() const { return true; }
    virtual bool wantsLegDetails() const { return true; }
    virtual void groupsReported(std::vector<ReportedGroup>& groups) { groups.clear(); }
};

struct BulkOutcome {
    // Groups the per-group flagging would be called for, skipped ones included; stopped early without a
    // count, only those reached.
    std::size_t groupsListed = 0;
    std::size_t groupsFlagged = 0; // decided and written
    std::size_t groupsSkipped = 0; // a NULL key column
    std::size_t legsCut = 0;
    bool stopped = false;
    bool counted = true; // groupsListed is the whole count, not only the groups a stopped run reached
};

// When a batch is sent: once it holds this many rows to write, or once this much time has passed since the
// last one, at the end of a group. Bigger batches write the table's pages fewer times (the updates of a
// batch go in row identifier order); the time bounds what a crash can lose.
struct BatchLimits {
    std::size_t rows = 50000;
    qint64 milliseconds = 1000;
};

// Flags every group of a segment table as the per-group flagging would, with a number of statements that
// does not grow with the number of groups: the one ordered query, read as it is walked, the rules of
// decideMatch applied in memory group by group, and the writes sent as prepared statements in batches
// of whole groups, each batch atomic (its own transaction or a savepoint of the caller's). A failure
// undoes the batch it hit; the batches before it stay. Throws db::DbError with what was being written.
BulkOutcome flagInBulk(db::Connection& connection, const BulkSegment& segment, const QString& reportTag,
                       BulkObserver& observer, BatchLimits limits = {});

} // namespace brenvik::flagging
