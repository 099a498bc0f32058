#pragma once

#include "audit/ReportingEvents.h"
#include "audit/ReportingObserver.h"
#include "audit/RunReport.h"
#include "process/ProcessObserver.h"
#include "process/ProcessStep.h"
#include "process/RunContext.h"

#include <memory>
#include <optional>

namespace brenvik::runs {

// What a Process run needs to fill a report, or to run as described when there is none: its observer, a
// step for after the marking, where the rows the report needs are read once (null without a report), and
// the report of the pairs' events.
class ReportedRun {
public:
    ReportedRun(audit::RunReport* report, process::ProcessObserver& observer);
    process::ProcessObserver& observer();
    // For process::stepsFor: the report's read after the marking; null when there is no report.
    std::unique_ptr<process::ProcessStep> readStep();
    void attach(process::RunContext& context);

private:
    audit::RunReport* report_;
    process::ProcessObserver& next_;
    std::optional<audit::ReportingObserver> reporting_;
    std::optional<audit::ReportingEvents> events_;
};

} // namespace brenvik::runs
