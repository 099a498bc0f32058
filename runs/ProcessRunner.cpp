#include "runs/ProcessRunner.h"

#include "flagging/Names.h"
#include "process/ProcessRun.h"
#include "runs/ReportedRun.h"

namespace brenvik::runs {

namespace {

QJsonObject jsonOf(const std::vector<process::FigureItem>& items) {
    QJsonObject object;
    for (const process::FigureItem& item : items)
        object.insert(QLatin1String(item.key), QJsonValue::fromVariant(item.value));
    return object;
}

} // namespace

QJsonObject ProcessOutcome::figuresJson() const {
    return jsonOf(figures ? process::figureItems(*figures) : process::figureItems(summary, statementsSent));
}

QString ProcessOutcome::stoppedText() const {
    return process::stoppedText(summary);
}

ProcessOutcome runProcess(const ProcessRequest& request, const ConnectionSource& connection,
                          process::ProcessObserver& observer) {
    RunRecorder recorder(request.origin, request.engine, request.files, audit::RunReport::Segment::Cash,
                         QStringLiteral("SYSADM.") + QLatin1String(flagging::names::stagingTable),
                         request.fromDate, request.toDate);
    ProcessOutcome outcome;
    db::Connection* over = nullptr;
    // In this order: the context's reads aside end before the report they may feed goes.
    std::optional<runs::ReportedRun> reported;
    std::optional<process::RunContext> context;
    try {
        over = &connection();
        reported.emplace(recorder.report(), observer);
        context.emplace(*over, request.fromDate, request.toDate, reported->observer());
        reported->attach(*context);
        if (request.reportTag)
            context->flagging.reportTag = request.reportTag;
        context->flagging.statementBuilt = request.statementBuilt;
        outcome.summary =
            process::ProcessRun(process::stepsFor(request.engine, reported->readStep())).run(*context);
        if (outcome.summary.stopped) {
            outcome.ending = Ending::Stopped;
        } else {
            outcome.figures = process::readProcessFigures(*over, *context);
            outcome.ending = Ending::Finished;
        }
    } catch (const db::DbError& error) {
        outcome.ending = Ending::Failed;
        outcome.failure = error;
        if (context)
            outcome.summary = context->summary;
    }
    outcome.statementsSent = over ? over->statementsSent() : 0;
    // Neither a file nor a log line that cannot be written changes what the run did.
    // A run that could not even connect has no figures.
    outcome.notWritten = recorder.finish(outcome.ending, context ? outcome.figuresJson() : QJsonObject(),
                                         outcome.failure ? outcome.failure->message() : QString());
    outcome.record = recorder.record();
    if (context)
        outcome.results = std::move(context->results);
    return outcome;
}

} // namespace brenvik::runs
