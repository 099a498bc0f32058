/*
 * Builds the ordered lists of steps for the two engines and runs such a list on one context. The
 * builders share fixedStepsAround, which sets the order and takes the marking and the pairs as the
 * parts that vary. ProcessRun::run announces a step, runs it and looks for a stop before going on
 * to the next; the steps share their results through the context and its summary.
 */
#include "process/ProcessRun.h"

#include "db/DbError.h"
#include "process/ArchiveStep.h"
#include "process/BulkSteps.h"
#include "process/DatesStep.h"
#include "process/MarkingStep.h"
#include "process/PairsStep.h"
#include "process/RebuiltTogether.h"
#include "process/RunLockStep.h"
#include "process/SnapshotStep.h"
#include "process/StagingStep.h"
#include "process/TradeValuesStep.h"
#include "process/TradesNotTakenStep.h"

namespace brenvik::process {

ProcessSteps describedSteps() {
    return describedSteps(std::make_unique<PairsStep>());
}

namespace {

// The order matters: the marking needs the staging table, the pair list leaves out groups the
// marking has flagged, and the archive copies the flags as they stand at the end.
ProcessSteps fixedStepsAround(std::unique_ptr<ProcessStep> marking, std::unique_ptr<ProcessStep> pairs,
                              std::unique_ptr<ProcessStep> afterMarking = nullptr) {
    ProcessSteps steps;
    steps.push_back(std::make_unique<DatesStep>());
    steps.push_back(std::make_unique<RunLockStep>());
    steps.push_back(std::make_unique<TradeValuesStep>());
    ProcessSteps tables;
    tables.push_back(std::make_unique<SnapshotStep>());
    tables.push_back(std::make_unique<StagingStep>());
    steps.push_back(std::make_unique<RebuiltTogether>(std::move(tables)));
    steps.push_back(std::make_unique<TradesNotTakenStep>());
    steps.push_back(std::move(marking));
    // A null step must not enter the list, as run() calls through the pointers unchecked.
    if (afterMarking)
        steps.push_back(std::move(afterMarking));
    steps.push_back(std::move(pairs));
    steps.push_back(std::make_unique<ArchiveStep>());
    return steps;
}

} // namespace

ProcessSteps describedSteps(std::unique_ptr<ProcessStep> pairs) {
    return fixedStepsAround(std::make_unique<MarkingStep>(), std::move(pairs));
}

ProcessSteps bulkSteps(flagging::BatchLimits limits) {
    return fixedStepsAround(std::make_unique<BulkMarkingStep>(), std::make_unique<BulkPairsStep>(limits));
}

ProcessSteps stepsFor(session::Engine engine, std::unique_ptr<ProcessStep> afterMarking,
                      flagging::BatchLimits limits) {
    if (engine == session::Engine::Bulk)
        return fixedStepsAround(std::make_unique<BulkMarkingStep>(), std::make_unique<BulkPairsStep>(limits),
                                std::move(afterMarking));
    return fixedStepsAround(std::make_unique<MarkingStep>(), std::make_unique<PairsStep>(),
                            std::move(afterMarking));
}

ProcessRun::ProcessRun(ProcessSteps steps)
    : steps_(std::move(steps)) {}

// A stop asked while a step works ends the run once the step is done, or at once where it interrupts the
// step's statement (Connection::interrupt): whatever step it was, the run ends as stopped.
ProcessSummary ProcessRun::run(RunContext& context) {
    context.summary = {};
    // Set after the reset above, which would clear it; a context with books makes the run a dry
    // one.
    context.summary.dryRun = context.books != nullptr;
    // Clears an interrupt left from before, which the handler below could otherwise take for one
    // asked during this run.
    context.connection.clearInterrupt();
    for (const std::unique_ptr<ProcessStep>& step : steps_) {
        try {
            context.stepStarted(step->doing(context));
            step->run(context);
        } catch (util::Failure& error) {
            const auto* failed = dynamic_cast<const db::DbError*>(&error);
            // Both must hold: the error comes from an interrupted statement, and the connection
            // was asked to interrupt. Other failures go on to the caller.
            if (failed && failed->interrupted() && context.connection.interrupted()) {
                context.summary.stopped = true;
                context.summary.stoppedWhile = step->doing(context);
                return context.summary;
            }
            // Asked only now: what a step is doing can change as it goes.
            const QString what = step->doing(context);
            // PairsStep gives an empty text while inside a pair, where the flagging names the
            // failure itself.
            if (!what.isEmpty())
                error.addContext(what);
            throw;
        }
        // Checked before the observer is asked, so that a stop made within a step does not also
        // set stoppedAfter here.
        if (context.summary.stopped)
            return context.summary;
        if (context.observer.stopRequested()) {
            context.summary.stopped = true;
            context.summary.stoppedAfter = step->doing(context);
            return context.summary;
        }
    }
    // After the last commit: the work must be in the file the path names.
    context.requireDatabaseInPlace();
    return context.summary;
}

} // namespace brenvik::process
