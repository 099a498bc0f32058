#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// The cash flagging of every pair that still has unflagged rows, one pair at a time, each atomic by
// itself. Asks the observer after every pair whether to stop there.
class PairsStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

private:
    bool walking_ = false;
};

} // namespace brenvik::process
