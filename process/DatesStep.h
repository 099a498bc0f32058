#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// Refuses the run (RunRefused) before anything is sent when the dates are not acceptable.
class DatesStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
