#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// The period's fund_flag 'Y' trades, copied from the trade master into TRNMAST_GREEK.
// It commits once the check of the trade values, read beside it, has passed.
class SnapshotStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

private:
    void settleCheck(RunContext& context);
    bool awaitingCheck_ = false;
};

} // namespace brenvik::process
