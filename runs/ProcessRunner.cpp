#include "runs/ProcessRunner.h"

#include "db/Preview.h"
#include "flagging/Names.h"
#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"
#include "process/RunDates.h"
#include "runs/ReportedRun.h"

namespace brenvik::runs {

namespace {

QJsonObject jsonOf(const std::vector<process::FigureItem>& items) {
    QJsonObject object;
    for (const process::FigureItem& item : items)
        object.insert(QLatin1String(item.key), QJsonValue::fromVariant(item.value));
    return object;
}

QString archiveOf(const QString& toDate) {
    return QStringLiteral("SYSADM.") + process::archiveTableName(toDate);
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
    // In this order: the preview outlives the run working in it, and the context's reads aside end
    // before the report they may feed goes.
    std::optional<db::Preview> preview;
    std::optional<runs::ReportedRun> reported;
    std::optional<process::RunContext> context;
    try {
        over = &connection();
        db::Connection* work = over;
        if (request.origin.dryRun) {
            work = &preview.emplace(*over).connection();
            if (!preview->readsInPlace()) { // a server's: what the run reads of it, copied in
                preview->takeTable(QStringLiteral("trnmast"),
                                   process::statements::periodTrades(request.fromDate, request.toDate));
                preview->takeTable(QStringLiteral("partymst"), process::statements::clientCodes());
            }
        }
        reported.emplace(recorder.report(), observer);
        context.emplace(*work, request.fromDate, request.toDate, reported->observer());
        if (preview)
            context->books = over;
        reported->attach(*context);
        if (request.reportTag)
            context->flagging.reportTag = request.reportTag;
        context->flagging.statementBuilt = request.statementBuilt;
        outcome.summary =
            process::ProcessRun(process::stepsFor(request.engine, reported->readStep())).run(*context);
        if (outcome.summary.archiveReplacedRows)
            outcome.summary.archiveReplacedWritten =
                audit::archiveWritten(request.origin.dataSource, archiveOf(request.toDate));
        context->summary = outcome.summary;
        if (outcome.summary.stopped) {
            outcome.ending = Ending::Stopped;
        } else {
            outcome.figures = process::readProcessFigures(*work, *context);
            outcome.ending = Ending::Finished;
        }
    } catch (const util::Failure& error) {
        outcome.ending = Ending::Failed;
        outcome.failure = error.copy();
        if (context)
            outcome.summary = context->summary;
    }
    outcome.statementsSent =
        (over ? over->statementsSent() : 0) + (preview ? preview->connection().statementsSent() : 0);
    if (outcome.figures)
        outcome.figures->statementsSent = outcome.statementsSent;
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
