#pragma once

#include "flagging/BulkSegment.h"
#include "process/ProcessStep.h"
#include "process/RunContext.h"
#include "session/Settings.h"

#include <memory>
#include <vector>

namespace brenvik::process {

using ProcessSteps = std::vector<std::unique_ptr<ProcessStep>>;

// The Process run as the window and the process command know it: the dates checked, the run lock of an
// embedded database taken (session/RunLock.h; held while the steps live), the trades' values checked there,
// the snapshot of the period's trades with the staging table and its index (one change there:
// RebuiltTogether), the counts of the trades not taken asked for, the whole-group marking, the cash flagging
// of every pair with unflagged rows ('pairs': PairsStep unless given), and the archive copy named after the
// to-date.
ProcessSteps describedSteps();
ProcessSteps describedSteps(std::unique_ptr<ProcessStep> pairs);
// The same fixed steps with the marking and the pairs done by the bulk engine: the same flags with a
// number of statements that does not grow with the number of pairs.
ProcessSteps bulkSteps(flagging::BatchLimits limits = {});
// The engine's steps; 'afterMarking', where given, runs between the marking and the pairs (a report's read
// of the rows the marking flagged).
ProcessSteps stepsFor(session::Engine engine, std::unique_ptr<ProcessStep> afterMarking = nullptr,
                      flagging::BatchLimits limits = {});

// Runs its steps in order on a context. A step that sets summary.stopped ends the run there.
//
// Throws RunRefused before sending anything when the dates are not acceptable, and db::DbError, with
// what the failing step was doing, when the database fails; the pair being flagged is then undone, the
// pairs before it stay flagged, and no archive table is written.
class ProcessRun {
public:
    explicit ProcessRun(ProcessSteps steps = describedSteps());

    ProcessSummary run(RunContext& context);

private:
    ProcessSteps steps_;
};

} // namespace brenvik::process
