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
        connection_.commit();
    } catch (const db::DbError&) {
        // The database may already have ended the transaction with the failure that brought us here.
        try {
            connection_.rollback();
        } catch (const db::DbError&) {
        }
    }
}

void GroupCommit::unitDone() {
    ++unitsSinceCommit_;
    if (unitsSinceCommit_ >= unitsPerCommit_ || sinceCommit_.elapsed() >= millisecondsPerCommit_)
        commitNow();
}

void GroupCommit::finish() {
    connection_.commit();
    finished_ = true;
}

void GroupCommit::commitNow() {
    connection_.commit();
    connection_.begin();
    unitsSinceCommit_ = 0;
    sinceCommit_.restart();
}

} // namespace brenvik::process
