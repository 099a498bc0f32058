#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// Every pair whose quantities add up to zero over the period flagged 'DL' whole.
class MarkingStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
