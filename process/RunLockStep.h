#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// One run at a time on an embedded database: takes the database's run lock before anything is sent, into
// the run's context, which holds it as long as it lives. On a server it takes nothing.
class RunLockStep final : public ProcessStep {
public:
    // Empty: the refusal names itself ("Another run is working on ...").
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
