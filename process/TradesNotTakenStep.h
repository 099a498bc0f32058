#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// Asks for the counts of the trades the run does not take (TradesNotTaken), once the snapshot they are
// counted from is committed: on the embedded database they are read beside the later steps.
class TradesNotTakenStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
