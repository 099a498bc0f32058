#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// The finished staging table copied to the archive table named after the to-date.
class ArchiveStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
