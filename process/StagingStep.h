#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// TRN_JDFLAG2 rebuilt from the snapshot, then its index.
class StagingStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
