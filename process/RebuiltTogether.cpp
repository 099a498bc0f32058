/*
 * Runs its steps in order inside one outer rebuild, which is committed only after the last step;
 * an exception or a stop leaves it uncommitted.
 */
#include "process/RebuiltTogether.h"

#include "process/TableRebuild.h"

namespace brenvik::process {

RebuiltTogether::RebuiltTogether(std::vector<std::unique_ptr<ProcessStep>> steps)
    : steps_(std::move(steps)) {}

QString RebuiltTogether::doing(const RunContext& context) const {
    // After a full pass running_ equals the number of steps, hence the bound check.
    return running_ < steps_.size() ? steps_[running_]->doing(context) : QString();
}

void RebuiltTogether::run(RunContext& context) {
    TableRebuild rebuild(context.connection);
    for (running_ = 0; running_ < steps_.size(); ++running_) {
        context.stepStarted(steps_[running_]->doing(context));
        steps_[running_]->run(context);
        if (context.summary.stopped)
            return;
    }
    rebuild.commit();
}

} // namespace brenvik::process
