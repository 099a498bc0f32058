/*
 * Keeps a transaction open from construction on, counting units and elapsed time to decide when to
 * commit and begin the next.
 */
#include "process/GroupCommit.h"

#include "db/DbError.h"

namespace brenvik::process {

GroupCommit::GroupCommit(db::Connection& connection, int unitsPerCommit, qint64 millisecondsPerCommit)
    : connection_(connection)
    , unitsPerCommit_(unitsPerCommit)
    , millisecondsPerCommit_(millisecondsPerCommit) {
    connection_.begin();
    sinceCommit_.start();
}

GroupCommit::~GroupCommit() {
    if (finished_)
        return;
    try {
        connection_.rollback();
    } catch (const util::Failure&) {
        // The database may already have ended the transaction.
    }
}

void GroupCommit::unitDone() {
    ++unitsSinceCommit_;
    // The limits are checked only when a unit ends, so a slow unit is never split by a commit.
    if (unitsSinceCommit_ >= unitsPerCommit_ || sinceCommit_.elapsed() >= millisecondsPerCommit_)
        commitNow();
}

void GroupCommit::commit() {
    connection_.commit();
    // Set only after the commit succeeds; if it throws, the destructor still rolls back.
    finished_ = true;
}

void GroupCommit::commitAfterFailure() noexcept {
    try {
        commit();
    } catch (...) {
        // The destructor rolls back what the database has not already ended.
    }
}

void GroupCommit::commitNow() {
    connection_.commit();
    // A new transaction begins at once, so the next unit also runs inside one.
    connection_.begin();
    unitsSinceCommit_ = 0;
    sinceCommit_.restart();
}

void commitInGroups(db::Connection& connection, const std::function<void(GroupCommit&)>& units) {
    GroupCommit batch(connection);
    try {
        units(batch);
    } catch (...) {
        batch.commitAfterFailure();
        throw;
    }
    batch.commit();
}

} // namespace brenvik::process
