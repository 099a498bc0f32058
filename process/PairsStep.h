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
    class Events;
    // Where the walk stands, for the error of a failure between pairs (a commit refused for a lock or a
    // full disk); a failure inside a pair is named by the flagging itself.
    enum class Stage { Listing, InPair, BetweenPairs };
    Stage stage_ = Stage::Listing;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    QString lastPair_;
};

} // namespace brenvik::process
