#pragma once

#include "db/Connection.h"

#include <QElapsedTimer>

namespace brenvik::process {

// Holds one transaction open over a series of small units of work (one statement, or one pair in its own
// savepoint) and commits it every so many units or so much time, whichever comes first. A commit per
// unit costs more than the unit itself; grouping keeps each unit atomic, and a crash loses at most the
// units since the last commit. Destroyed early (a failure), it commits the units already done.
class GroupCommit {
public:
    explicit GroupCommit(db::Connection& connection, int unitsPerCommit = 500,
                         qint64 millisecondsPerCommit = 500);
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    void unitDone();
    void finish();

private:
    void commitNow();
    db::Connection& connection_;
    const int unitsPerCommit_;
    const qint64 millisecondsPerCommit_;
    int unitsSinceCommit_ = 0;
    bool finished_ = false;
    QElapsedTimer sinceCommit_;
};

} // namespace brenvik::process
