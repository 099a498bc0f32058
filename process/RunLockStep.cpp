#include "process/RunLockStep.h"

namespace brenvik::process {

QString RunLockStep::doing(const RunContext&) const {
    return {};
}

void RunLockStep::run(RunContext& context) {
    lock_.reset();
    lock_ = db::lockForRun(context.connection);
}

} // namespace brenvik::process
