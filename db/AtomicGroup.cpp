#include "db/AtomicGroup.h"

#include "db/DbError.h"

namespace brenvik::db {

namespace {
int nextSavepointNumber = 0;
}

AtomicGroup::AtomicGroup(Connection& connection)
    : connection_(connection)
    , ownsTransaction_(!connection.inTransaction()) {
    if (ownsTransaction_) {
        connection_.begin();
    } else {
        savepointName_ = QStringLiteral("brenvik_group_%1").arg(++nextSavepointNumber);
        connection_.savepoint(savepointName_);
    }
}

AtomicGroup::~AtomicGroup() {
    if (done_)
        return;
    try {
        if (ownsTransaction_) {
            connection_.rollback();
        } else {
            connection_.rollbackToSavepoint(savepointName_);
            connection_.releaseSavepoint(savepointName_);
        }
    } catch (const util::Failure&) {
        // The error that brought us here is the one the caller sees; a lost connection undoes the rest.
    }
}

void AtomicGroup::commit() {
    if (ownsTransaction_)
        connection_.commit();
    else
        connection_.releaseSavepoint(savepointName_);
    done_ = true;
}

} // namespace brenvik::db
