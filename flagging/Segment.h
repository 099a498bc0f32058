#pragma once

#include "flagging/BulkSegment.h"

#include <QString>
#include <QStringList>

namespace brenvik::flagging {

// What one segment's flagging is, said once: the bulk engine's statements, its group count, the groups a
// run lists and the checks' and the report's rules are made from it. The described statements are the
// segment's own texts, written out as they are; they carry these codes and conditions.
struct Segment {
    GroupFlags flags;       // the codes of the rows offset and left open
    QStringList keyColumns; // the group's key, as the statements name it
    QString dateColumn;     // the legs are walked in the order of this column
    QString rateColumn;     // the rate a report shows of a leg
    // Whether a buy at rate 0 or NULL counts in the buy total (in the cash segment it does not, though
    // its buy leg list keeps it).
    bool rateZeroBuysCount = true;
    // A group is flagged when one of its rows holds this.
    QString groupsToFlag;
    // The rows a group's matching takes as unflagged: those still unflagged, and those its reset clears.
    QString rowsTaken;
};

// The cash staging table's client and scrip: offset 'DL', open 'SP'; the reset clears 'DL' at a rate.
Segment cashSegment();
// A derivatives or commodity contract: offset 'NN', open 'DL'; over every trade date (tradeDate null), or
// on one date from scratch.
Segment contractSegment(const QString& tradeDate = {});

// The groups a run flags, in key order, each once.
QString groupsToFlagQuery(const Segment& segment, const QString& table);

// What the bulk engine needs of the segment on a table, with the insert of a remainder row (its report tag,
// quantity and row identifier as parameters).
BulkSegment bulkSegment(const Segment& segment, const QString& table, const QString& remainderInsert);

} // namespace brenvik::flagging
