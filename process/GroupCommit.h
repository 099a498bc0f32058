#pragma once

#include "db/Connection.h"

#include <QElapsedTimer>
#include <functional>

namespace brenvik::process {

// Holds one transaction open over a series of small units of work (one statement, or one pair in its own
// savepoint) and commits it every so many units or so much time, whichever comes first. A commit per
// unit costs more than the unit itself; grouping keeps each unit atomic, and a crash loses at most the
// units since the last commit. As with db::AtomicGroup, destroyed without commit() it rolls back the units
// since the last commit.
class GroupCommit {
public:
    explicit GroupCommit(db::Connection& connection, int unitsPerCommit = 500,
                         qint64 millisecondsPerCommit = 500);
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    void unitDone();
    // Commits every unit done and ends the transaction.
    void commit();
    // The same on the way out of a failure: never throws, so the failure that led here is the one
    // reported. Where the database has already ended the transaction, it rolls back instead.
    void commitAfterFailure() noexcept;

private:
    void commitNow();
    db::Connection& connection_;
    const int unitsPerCommit_;
    const qint64 millisecondsPerCommit_;
    int unitsSinceCommit_ = 0;
    bool finished_ = false;
    QElapsedTimer sinceCommit_;
};

// Runs 'units' in a GroupCommit and commits. When a unit fails, the units done before it are committed
// (the failing unit has undone itself) and the failure goes on up: a failed run keeps what it finished.
void commitInGroups(db::Connection& connection, const std::function<void(GroupCommit&)>& units);

} // namespace brenvik::process
