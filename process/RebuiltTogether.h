#pragma once

#include "process/ProcessStep.h"

#include <memory>
#include <vector>

namespace brenvik::process {

// Steps that rebuild tables one from another, made one change on the embedded database (TableRebuild):
// the staging table is built from the snapshot, so a kill, a full disk or a failure in any of them
// leaves every one of their tables as the previous run left them, never a new snapshot beside an old
// staging table. Each step's own rebuild becomes a savepoint inside it. A stop asked for inside
// undoes them all. On a server each statement commits by itself, as always.
class RebuiltTogether final : public ProcessStep {
public:
    explicit RebuiltTogether(std::vector<std::unique_ptr<ProcessStep>> steps);

    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

private:
    std::vector<std::unique_ptr<ProcessStep>> steps_;
    std::size_t running_ = 0;
};

} // namespace brenvik::process
