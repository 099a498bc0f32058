/*
 * Releases any lock it still holds before taking a new one, so the recorded identity belongs to
 * the current lock.
 */
#include "process/RunLockStep.h"

namespace brenvik::process {

QString RunLockStep::doing(const RunContext&) const {
    return {};
}

void RunLockStep::run(RunContext& context) {
    lock_.reset();
    context.lockedFile.reset();
    lock_ = session::lockForRun(context.connection);
    if (lock_)
        context.lockedFile = lock_->identity();
}

} // namespace brenvik::process
