#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>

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

// When a batch is sent: once it holds this many rows to write, or once this much time has passed since the
// last one, at the end of a group. Bigger batches write the table's pages fewer times (the updates of a
// batch go in row identifier order); the time bounds what a crash can lose.
struct BatchLimits {
    std::size_t rows = 50000;
    qint64 milliseconds = 1000;
};

} // namespace brenvik::flagging
