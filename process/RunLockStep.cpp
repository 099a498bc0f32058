#include "process/RunLockStep.h"

namespace brenvik::process {

QString RunLockStep::doing(const RunContext&) const {
    return {};
}

void RunLockStep::run(RunContext& context) {
    lock_.reset();
    lock_ = session::lockForRun(context.connection);
}

} // namespace brenvik::process
