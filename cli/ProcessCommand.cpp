#include "audit/ProcessRunRecord.h"
#include "audit/ReportingRun.h"
#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "cli/ReportFiles.h"
#include "cli/RunLogging.h"
#include "cli/StopSignals.h"
#include "db/DbError.h"
#include "process/ProcessRun.h"
#include "process/RunDates.h"
#include "process/RunReport.h"

#include <QJsonObject>
#include <QTextStream>
#include <memory>

namespace brenvik::cli {

namespace {

// The progress line on stderr, one step per pair; a stop signal ends the run after the current pair.
class ProgressObserver final : public process::ProcessObserver {
public:
    ProgressObserver(ProgressStyle style, const StopSignals& stopSignals)
        : style_(std::move(style))
        , stopSignals_(stopSignals) {}
    // The bulk engine counts the pairs only for a progress line.
    bool wantsPairCount() const override { return style_.mode != ProgressStyle::Mode::Quiet; }
    void pairsListed(std::size_t total) override {
        line_ = std::make_unique<ProgressLine>(QStringLiteral("Pairs"), static_cast<qint64>(total), style_);
    }
    void pairFinished(std::size_t done, std::size_t) override {
        if (line_)
            line_->update(static_cast<qint64>(done));
    }
    bool stopRequested() override { return stopSignals_.received() != 0; }
    void finish() {
        if (line_)
            line_->finish();
    }
    void interrupt() {
        if (line_)
            line_->interrupt();
    }

private:
    ProgressStyle style_;
    const StopSignals& stopSignals_;
    std::unique_ptr<ProgressLine> line_;
};

// The report's figures as JSON, under the keys of its items, with the dates of the run.
QJsonObject reportObject(const process::RunReport& report, const process::RunContext& context) {
    QJsonObject object{{QStringLiteral("from"), context.fromDate},
                       {QStringLiteral("to"), context.toDate},
                       {QStringLiteral("message"), QLatin1String(process::successMessage)}};
    for (const process::ReportItem& item : process::reportItems(report))
        object.insert(QLatin1String(item.key), QJsonValue::fromVariant(item.value));
    return object;
}

QJsonObject figuresOf(const process::ProcessSummary& run, const process::StagedFlags* flags,
                      quint64 statementsSent) {
    QJsonObject figures = audit::processFigures(run);
    figures.insert("statementsSent", qint64(statementsSent));
    if (flags) {
        figures.insert("rowsDL", flags->DL);
        figures.insert("rowsSP", flags->SP);
        figures.insert("rowsNN", flags->NN);
        figures.insert("rowsUnflagged", flags->unflagged);
    }
    return figures;
}

const char description[] =
    "Runs the Process run headless: snapshot of the period's trades (TRNMAST_GREEK), the staging table\n"
    "TRN_JDFLAG2, the 'DL' marking of pairs that sum to zero, the cash flagging of every other pair, and "
    "the\n"
    "archive table TRN_JDFLAG2_DDMMYYYY of the to-date. Prints a summary on stdout: the figures of the run,\n"
    "and the trades of the period it did not take (clients missing from partymst, fund flag not 'Y').\n"
    "Exit status: 0 success, 1 database failure (its text on stderr), 2 bad input (\"Invalid Date\" etc.),\n"
    "130 or 143 stopped by SIGINT or SIGTERM after the current pair (no archive table).";

} // namespace

int runProcessCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    addConnectionOptions(parser);
    parser.addOption(
        {QStringLiteral("from"),
         QStringLiteral("From-date (first trade day taken): DD-MM-YYYY, DDMMYYYY, DDMMYY, or today, "
                        "yesterday, first-of-month, first-of-last-month, last-of-last-month."),
         QStringLiteral("DD-MM-YYYY")});
    parser.addOption({QStringLiteral("to"),
                      QStringLiteral("To-date (last trade day taken; names the archive table), in the "
                                     "forms of --from."),
                      QStringLiteral("DD-MM-YYYY")});
    addJsonOption(parser);
    addQuietOption(parser);
    ReportFiles::addOptions(parser);
    addEngineOption(parser);
    if (const auto status = parseArguments(parser, QStringLiteral("process"), args))
        return *status;
    const QString command = QStringLiteral("process");
    if (!requireOptions(parser, command, {QStringLiteral("data-source")}))
        return exitBadInput;
    // A relative day names the same day for the whole run, past midnight too.
    const QDate today = QDate::currentDate();
    const std::optional<QString> from =
        runDateOption(parser, command, QStringLiteral("from"), today, Presence::Required);
    const std::optional<QString> to =
        from ? runDateOption(parser, command, QStringLiteral("to"), today, Presence::Required) : std::nullopt;
    if (!to)
        return exitBadInput;
    if (const auto bad = ReportFiles::check(parser))
        return reportBadInput(*bad);

    const std::optional<session::Engine> engine = engineOption(parser);
    if (!engine)
        return exitBadInput;
    const QString fromDate = *from;
    const QString toDate = *to;
    try {
        process::requireRunDates(fromDate, toDate);
    } catch (const process::RunRefused& refused) {
        return reportBadInput(refused.message());
    }
    CommandRunLog log(QStringLiteral("process"), parser, fromDate + QStringLiteral(" to ") + toDate,
                      engineText(*engine));
    const RunStamp stamp(QStringLiteral("process"), parser.value(QStringLiteral("data-source")).trimmed(),
                         engineText(*engine));
    try {
        CommandConnection command = connect(parser);
        db::Connection& connection = *command.connection;
        const StopSignals stopSignals;
        ProgressObserver progress(stderrProgress(parser), stopSignals);
        ReportFiles files(parser, audit::RunReport::Segment::Cash, fromDate, toDate);
        audit::ReportedRun reported(files.report(), progress);
        process::RunContext context(connection, fromDate, toDate, reported.observer());
        reported.attach(context);
        process::ProcessRun run(reported.steps(process::stepsFor(*engine)));
        try {
            const process::ProcessSummary summary = run.run(context);
            if (summary.stopped) {
                progress.interrupt();
                reportNote(QStringLiteral("stopped after %1 of %2 pairs: no archive table was written")
                               .arg(summary.pairsFlagged + summary.pairsSkipped)
                               .arg(summary.pairsListed));
                files.finish();
                log.stopped(figuresOf(summary, nullptr, connection.statementsSent()));
                return stopSignals.exitStatus();
            }
            progress.finish();
            const process::RunReport report = process::reportRun(connection, context);
            if (jsonWanted(parser))
                stamp.printJson(reportObject(report, context));
            else
                QTextStream(stdout) << QStringLiteral("Period: %1 to %2\n").arg(fromDate, toDate)
                                    << process::reportText(report);
            const bool written = files.finish();
            log.succeeded(figuresOf(summary, &report.flags, report.statementsSent));
            return written ? exitSuccess : exitDatabaseFailure;
        } catch (const db::DbError& error) {
            progress.interrupt();
            files.finish();
            log.failed(error.message(), figuresOf(context.summary, nullptr, connection.statementsSent()));
            throw;
        }
    } catch (const db::DbError& error) {
        log.failed(error.message());
        return reportFailure(error);
    }
}

} // namespace brenvik::cli
