#pragma once

#include "process/ProcessStep.h"
#include "session/RunLock.h"

#include <memory>

namespace brenvik::process {

// One run at a time on an embedded database: takes the database's run lock before anything is sent and
// holds it as long as the step lives (the run's steps live for the run); the context keeps which file it
// locked. On a server it takes nothing.
class RunLockStep final : public ProcessStep {
public:
    // Empty: the refusal names itself ("Another run is working on ...").
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

private:
    std::unique_ptr<session::RunLock> lock_;
};

} // namespace brenvik::process
