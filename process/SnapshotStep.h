#pragma once

#include "process/ProcessStep.h"

namespace brenvik::process {

// The period's fund_flag 'Y' trades, copied from the trade master into TRNMAST_GREEK.
class SnapshotStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

} // namespace brenvik::process
