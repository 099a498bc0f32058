#pragma once

#include "process/RunContext.h"

#include <QString>

namespace brenvik::process {

// One step of a run. The runner calls run() and, when a db::DbError leaves it, asks doing() what the
// step was doing at that moment and adds it to the error.
class ProcessStep {
public:
    virtual ~ProcessStep() = default;
    // "taking the snapshot SYSADM.TRNMAST_GREEK"; empty where the work under way names itself.
    virtual QString doing(const RunContext& context) const = 0;
    virtual void run(RunContext& context) = 0;
};

} // namespace brenvik::process
