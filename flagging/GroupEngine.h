#pragma once

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "flagging/BulkSegment.h"
#include "flagging/FlaggingContext.h"
#include "flagging/GroupEvents.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace brenvik::flagging {

// Flags every group of a segment table and tells the events as it goes. A failure goes on up (db::DbError
// with what was being done); tally() then says what is in the table.
class GroupEngine {
public:
    virtual ~GroupEngine() = default;
    virtual GroupTally flagAll(GroupEvents& events, const EventsWanted& wanted) = 0;
    const GroupTally& tally() const { return tally_; }

protected:
    GroupTally tally_;
};

// The segment's operation on one group, named by its key texts (cap_setBFlag2, setBFlag, CommsetBFlag2).
using GroupOperation = std::function<FlagOutcome(const FlaggingContext& context, const QStringList& key)>;

// The described walk over the list of the groups, opened by the caller (read in full when opened, so the
// flags set while walking it do not change it): the operation called for each group in list order, each
// group atomic by itself and never cut by an interrupt. A group with a NULL key column is skipped.
class DescribedEngine final : public GroupEngine {
public:
    DescribedEngine(const FlaggingContext& context, db::ResultSet& list, GroupOperation operation);
    GroupTally flagAll(GroupEvents& events, const EventsWanted& wanted) override;

private:
    const FlaggingContext& context_;
    db::ResultSet& list_;
    const GroupOperation operation_;
};

// The bulk engine: the groups' flags come out as the described walk leaves them, with a number of
// statements that does not grow with the number of groups. The one ordered query of the segment is read as
// it is walked, the rules of decideMatch applied in memory group by group, and the writes sent as prepared
// statements in batches of whole groups, each batch atomic (its own transaction or a savepoint of the
// caller's). A failure undoes the batch it hit; the batches before it stay. A stop that interrupts the read
// (Connection::interrupt) ends the walk as a stop between groups does.
class BulkEngine final : public GroupEngine {
public:
    BulkEngine(db::Connection& connection, BulkSegment segment, QString reportTag, BatchLimits limits = {});
    GroupTally flagAll(GroupEvents& events, const EventsWanted& wanted) override;

private:
    db::Connection& connection_;
    const BulkSegment segment_;
    const QString reportTag_;
    const BatchLimits limits_;
};

} // namespace brenvik::flagging
