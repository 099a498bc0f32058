#include "process/RunLockStep.h"

namespace brenvik::process {

QString RunLockStep::doing(const RunContext&) const {
    return {};
}

void RunLockStep::run(RunContext& context) {
    context.runLock.reset();
    context.runLock = db::lockForRun(context.connection);
}

} // namespace brenvik::process
