/*
 * Runs the Process run from the command line: it checks the options, hands a request to
 * runs::runProcess, and turns the outcome into text or JSON and an exit status. Input is checked
 * before the connection is opened, so a bad date or report path is refused without reaching the
 * database. The connection is opened by a callback given to the runner, which also installs the
 * signal handling. From then on a signal is seen in two ways: it interrupts the connection, and
 * the observer's stopRequested turns true.
 */
#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "cli/ReportFiles.h"
#include "cli/RunLogging.h"
#include "cli/StopSignals.h"
#include "process/RunDates.h"
#include "runs/ProcessRunner.h"

#include <QJsonObject>
#include <QTextStream>
#include <memory>
#include <optional>

namespace brenvik::cli {

namespace {

// The progress line on stderr: the step under way from the first statement on, then the groups; a stop
// signal ends the run (see StopSignals).
class ProgressObserver final : public process::ProcessObserver {
public:
    // Keeps a reference to the optional, not a copy, because it is still empty at this point and
    // is filled when the connection opens. The optional must therefore outlive the observer.
    ProgressObserver(ProgressStyle style, const std::optional<StopSignals>& stopSignals)
        : line(QStringLiteral("Groups"), std::move(style))
        , stopSignals_(stopSignals) {}
    // The bulk engine counts the pairs only for a progress line.
    bool wantsPairCount() const override { return line.wanted(); }
    void stepStarted(const QString& step) override { line.step(step); }
    void pairsListed(std::size_t total) override { line.start(static_cast<qint64>(total)); }
    void pairFinished(std::size_t done, std::size_t) override { line.update(static_cast<qint64>(done)); }
    // False until the signal handling is installed, and true for good reason only after a signal
    // number has been recorded.
    bool stopRequested() override { return stopSignals_ && stopSignals_->received() != 0; }
    // Public, so that runProcessCommand can close the line once the run has ended.
    PendingProgressLine line;

private:
    const std::optional<StopSignals>& stopSignals_;
};

const char description[] =
    "Runs the Process run headless: snapshot of the period's trades (TRNMAST_GREEK), the staging table\n"
    "TRN_JDFLAG2, the 'DL' marking of groups (client and scrip) that sum to zero, the cash flagging of\n"
    "every other group, and the archive table TRN_JDFLAG2_DDMMYYYY of the to-date. Prints a summary on\n"
    "stdout: the figures of the run, and the trades of the period it did not take (clients missing from\n"
    "partymst, fund flag not 'Y').\n"
    "Exit status: 0 success, 1 database failure (its text on stderr), 2 bad input (\"Invalid Date\" etc.),\n"
    "130 or 143 stopped by SIGINT or SIGTERM in any step, within the current group (no archive table).\n"
    "With --dry-run the same run is worked out in a private copy: the summary, the report and the matches\n"
    "are written, the database is only read, and the exit statuses are the same.";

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
    addDryRunOption(parser);
    // A status here can also be success, when --help was printed, so it is returned as it is.
    if (const auto status = parseArguments(parser, QStringLiteral("process"), args))
        return *status;
    const QString command = QStringLiteral("process");
    if (!requireOptions(parser, command, {QStringLiteral("data-source")}))
        return exitBadInput;
    // A relative day names the same day for the whole run, past midnight too.
    const QDate today = QDate::currentDate();
    const std::optional<QString> from =
        runDateOption(parser, command, QStringLiteral("from"), today, Presence::Required);
    // 'to' is read only when 'from' was good, so one message is printed at a time. The single test
    // of 'to' below then covers both dates.
    const std::optional<QString> to =
        from ? runDateOption(parser, command, QStringLiteral("to"), today, Presence::Required) : std::nullopt;
    if (!to)
        return exitBadInput;
    if (const auto bad = ReportFiles::check(parser))
        return reportBadInput(*bad);

    const std::optional<session::Engine> engine = engineOption(parser);
    // engineOption has already printed the reason.
    if (!engine)
        return exitBadInput;
    const QString fromDate = *from;
    const QString toDate = *to;
    try {
        // Both dates are well formed by now; this checks them as a run's pair, and a refusal still
        // ends as bad input before any connection.
        process::requireRunDates(fromDate, toDate);
    } catch (const process::RunRefused& refused) {
        return reportBadInput(refused.message());
    }
    // Installed once connected: a signal during the password prompt ends the program as usual.
    std::optional<StopSignals> stopSignals;
    // Declared after stopSignals and before 'opened': locals are destroyed in reverse order, so
    // the connection goes first and the optional that the observer refers to goes last.
    ProgressObserver progress(stderrProgress(parser), stopSignals);
    // Lives outside the callback, so the reference the callback returns stays valid while the run
    // uses it.
    CommandConnection opened;
    const runs::ProcessRequest request{runOrigin(parser, QStringLiteral("process")), fromDate, toDate,
                                       *engine, ReportFiles::paths(parser)};
    const runs::ProcessOutcome outcome = runs::runProcess(
        request,
        [&]() -> db::Connection& {
            // The order matters: the connection must exist before its pointer is captured for the
            // stop handler. The handler holds a plain pointer and does not own the connection.
            opened = connect(parser);
            stopSignals.emplace();
            stopSignals->onStop([connection = opened.connection.get()] { connection->interrupt(); });
            return *opened.connection;
        },
        progress);
    // Detaches the handler while the connection is still open; otherwise a late signal could call
    // interrupt() through a pointer to a destroyed connection. The optional is empty if the run
    // ended before connecting.
    if (stopSignals)
        stopSignals->onStop({});
    const bool json = jsonWanted(parser);
    switch (outcome.ending) {
    case runs::Ending::Stopped: {
        // The progress line is ended first, so that the messages do not land on it.
        progress.line.interrupt();
        reportNote(outcome.stoppedText());
        reportNotWritten(outcome.notWritten);
        // Needs stopSignals to be filled. That holds for a stop asked for through the observer,
        // which answers true only when it is.
        const int status = stopSignals->exitStatus();
        if (json)
            printJson(outcome.figuresJson(), outcome.record,
                      failureJson(outcome.stoppedText(), QStringLiteral("stopped"), status));
        return status;
    }
    case runs::Ending::Failed: {
        progress.line.interrupt();
        // Reported before the JSON is built, because the report yields the exit status that the
        // object carries. failureKind sorts the same failure, so stderr and JSON agree on its
        // kind.
        const int status = reportFailure(*outcome.failure);
        reportNotWritten(outcome.notWritten);
        if (json)
            printJson(outcome.figuresJson(), outcome.record,
                      failureJson(outcome.failure->message(), failureKind(*outcome.failure), status));
        return status;
    }
    case runs::Ending::Finished:
        break;
    }
    progress.line.finish();
    if (json) {
        QJsonObject figures = outcome.figuresJson();
        const bool dry = outcome.summary.dryRun;
        // Success has a message too, and a dry run gets its own, so a reader of the object can
        // tell the two apart. The "dryRun" field is added only for a dry run and is absent
        // otherwise, not false.
        figures.insert(QStringLiteral("message"),
                       QLatin1String(dry ? process::dryRunMessage : process::successMessage));
        if (dry)
            figures.insert(QStringLiteral("dryRun"), true);
        printJson(figures, outcome.record);
    } else {
        QTextStream(stdout) << runHeaderText(outcome.record) << process::figuresText(*outcome.figures);
    }
    // The summary is printed even when some output could not be written; the run then ends with
    // status 1 although its database work finished.
    return reportNotWritten(outcome.notWritten) ? exitSuccess : exitDatabaseFailure;
}

} // namespace brenvik::cli
