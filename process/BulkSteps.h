#pragma once

#include "flagging/BulkSegment.h"
#include "process/ProcessStep.h"

namespace brenvik::process {

// The whole-pair marking of the bulk engine: the pairs that sum to zero read by the described query, each
// flagged 'DL' whole by one prepared update executed for all of them in batches. A NULL code or scrip is
// bound as NULL and matches no row, as the described statement's empty text does.
class BulkMarkingStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;
};

// The per-pair loop of the bulk engine: the staging table's flags come out as the cash flagging of every
// pair leaves them, from one ordered read and batches of prepared writes, each batch of whole pairs
// atomic. The observer hears of every pair as the described loop tells it; the report tag is read once.
// 'limits' bound each batch (smaller ones in tests, to cross many batches on a small book).
class BulkPairsStep final : public ProcessStep {
public:
    explicit BulkPairsStep(flagging::BatchLimits limits = {})
        : limits_(limits) {}
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

private:
    const flagging::BatchLimits limits_;
    // False while the ordered read of the legs has given no pair yet (its sort can take a while).
    bool walking_ = false;
};

} // namespace brenvik::process
