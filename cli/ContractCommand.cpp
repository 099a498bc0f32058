/*
 * Runs the flagging of one contract, or of every contract, of a segment table, for whichever
 * segment a ContractCommand describes. The options are declared, checked and copied into a
 * runs::ContractRequest before runs::runContracts gets it, so bad input ends with status 2 while
 * no database is open. The runner opens the connection through a callback and reports its counts
 * to a ContractProgress. Its outcome is then printed as text or JSON and turned into the exit
 * status.
 */
#include "cli/ContractCommand.h"

#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "cli/ReportFiles.h"
#include "cli/RunLogging.h"
#include "db/Quoting.h"
#include "runs/ContractRunner.h"

#include <QJsonObject>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>

namespace brenvik::cli {

namespace {

// The parts of a contract's key. checkContractOptions wants all four, or none of them with --all,
// so a part added here is demanded of every segment.
const QStringList contractOptions = {QStringLiteral("client"), QStringLiteral("scrip"),
                                     QStringLiteral("option-type"), QStringLiteral("strike")};

void addContractOptions(QCommandLineParser& parser, bool takesDate) {
    addConnectionOptions(parser);
    parser.addOption({QStringLiteral("table"), QStringLiteral("The segment table, without its schema."),
                      QStringLiteral("T")});
    parser.addOption(
        {QStringLiteral("client"), QStringLiteral("Client code of the contract."), QStringLiteral("C")});
    parser.addOption(
        {QStringLiteral("scrip"), QStringLiteral("Security of the contract."), QStringLiteral("S")});
    parser.addOption(
        {QStringLiteral("option-type"), QStringLiteral("Option type of the contract."), QStringLiteral("O")});
    parser.addOption(
        {QStringLiteral("strike"), QStringLiteral("Strike of the contract."), QStringLiteral("K")});
    parser.addOption({QStringLiteral("all"),
                      takesDate
                          ? QStringLiteral("Every contract with unflagged rows (with --date: with rows on "
                                           "that date), in place of the contract options.")
                          : QStringLiteral("Every contract with unflagged rows, in place of the contract "
                                           "options.")});
    if (takesDate)
        parser.addOption({QStringLiteral("date"),
                          QStringLiteral("Flag the contract on this trade date only, from scratch."),
                          QStringLiteral("DD-MM-YYYY")});
    parser.addOption({QStringLiteral("tag-from"),
                      QStringLiteral("From-date of the report tag written into the remainder rows of cut "
                                     "legs (default empty); it does not limit the trades flagged."),
                      QStringLiteral("DD-MM-YYYY")});
    parser.addOption(
        {QStringLiteral("tag-to"),
         QStringLiteral("To-date of the report tag (default empty); it does not limit the trades "
                        "flagged."),
         QStringLiteral("DD-MM-YYYY")});
    addQuietOption(parser);
    addJsonOption(parser);
    ReportFiles::addOptions(parser);
}

// Returns the first problem found, or nothing. With --all, a --client is refused; without it,
// giving only --client and --scrip yields "Missing --option-type (or --all)".
util::Problem checkContractOptions(const QCommandLineParser& parser, bool all) {
    if (parser.value(QStringLiteral("data-source")).isEmpty())
        return QStringLiteral("Missing --data-source");
    if (!parser.isSet(QStringLiteral("table")))
        return QStringLiteral("Missing --table");
    if (auto problem = tableOptionProblem(parser.value(QStringLiteral("table"))))
        return problem;
    for (const QString& option : contractOptions) {
        if (all && parser.isSet(option))
            return QStringLiteral("--all takes the place of --%1").arg(option);
        // Tests whether the option was given, not whether it has text, so a contract with an empty
        // option type can be named by passing an empty value.
        if (!all && !parser.isSet(option))
            return QStringLiteral("Missing --%1 (or --all)").arg(option);
    }
    return std::nullopt;
}

// The progress line of a run of every contract, from the count on (it can come after the first contracts).
class ContractProgress final : public runs::ContractObserver {
public:
    explicit ContractProgress(ProgressStyle style)
        : line(QStringLiteral("Contracts"), std::move(style)) {}
    void contractsListed(std::size_t total) override { line.start(static_cast<qint64>(total)); }
    void contractsDone(std::size_t done) override { line.update(static_cast<qint64>(done)); }
    PendingProgressLine line;
};

} // namespace

int runContractCommand(const ContractCommand& command, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Flags contracts of a %1 table. The flagging covers the whole table, as the window's "
            "operation\ndoes: every unflagged row of the contract, whatever its trade date%2.\n"
            "--tag-from and --tag-to only give the report tag written into the remainder rows of cut "
            "legs.")
            .arg(command.name,
                 command.takesDate ? QStringLiteral(" (with --date: its rows of that date)") : QString()));
    addContractOptions(parser, command.takesDate);
    addEngineOption(parser);
    // The three functions of a ContractCommand may be left empty, and calling an empty
    // std::function throws, so each is tested first. This one must run before the parse, or the
    // segment's own options would be unknown.
    if (command.addOptions)
        command.addOptions(parser);
    addDryRunOption(parser);
    const QString commandName = QStringLiteral("flag-") + command.name;
    if (const auto stop = parseArguments(parser, commandName, args))
        return *stop;
    const bool all = parser.isSet(QStringLiteral("all"));
    if (auto bad = checkContractOptions(parser, all))
        return reportUsage(commandName, *bad);
    if (command.checkOptions)
        if (auto bad = command.checkOptions(parser, all))
            return reportUsage(commandName, *bad);
    // Taken once, so the date options are judged against the same day even if midnight passes in
    // between.
    const QDate today = QDate::currentDate();
    std::map<QString, QString> dates; // each date option as DD-MM-YYYY, null where absent
    for (const char* option : {"date", "tag-from", "tag-to"}) {
        // Without takesDate the parser never got a "date" option, and asking it for one would only
        // draw a warning from Qt. The entry stays out of the map, and the later lookup of "date"
        // then yields a null string.
        if (!command.takesDate && qstrcmp(option, "date") == 0)
            continue;
        const std::optional<QString> date = runDateOption(parser, commandName, QLatin1String(option), today);
        if (!date)
            return exitBadInput;
        dates[QLatin1String(option)] = *date;
    }
    const std::optional<session::Engine> engine = engineOption(parser);
    if (!engine)
        return exitBadInput;
    // Only an engine named on the command line is refused for a single contract. Where bulk comes
    // from the setting, the command goes on and the request carries it.
    if (*engine == session::Engine::Bulk && !all && parser.isSet(QStringLiteral("engine")))
        return reportUsage(commandName, QStringLiteral("--engine bulk flags every contract: give --all"));
    if (const auto bad = ReportFiles::check(parser))
        return reportBadInput(*bad);

    runs::ContractRequest request;
    request.origin = runOrigin(parser, commandName);
    request.segment = command.segment;
    request.table = parser.value(QStringLiteral("table"));
    // Under --all the contract stays unset in the request, and the key options are known to be
    // absent.
    if (!all)
        request.contract = runs::ContractKey{
            parser.value(QStringLiteral("client")), parser.value(QStringLiteral("scrip")),
            parser.value(QStringLiteral("option-type")), parser.value(QStringLiteral("strike"))};
    request.date = dates[QStringLiteral("date")];
    request.tagFrom = dates[QStringLiteral("tag-from")];
    request.tagTo = dates[QStringLiteral("tag-to")];
    if (command.multiplier)
        request.multiplier = command.multiplier(parser);
    request.engine = *engine;
    request.files = ReportFiles::paths(parser);

    ContractProgress progress(stderrProgress(parser));
    // Declared outside the callback because the callback returns a reference into it: the
    // connection has to outlive the whole run.
    CommandConnection opened;
    const runs::ContractOutcome outcome = runs::runContracts(
        request,
        [&]() -> db::Connection& {
            opened = connect(parser);
            return *opened.connection;
        },
        progress);
    if (outcome.ending == runs::Ending::Failed) {
        // Comes before the failure message, which would otherwise be appended to the half-drawn
        // progress line.
        progress.line.interrupt();
        const int status = reportFailure(*outcome.failure);
        // The note is for a run over many contracts that had begun flagging. A single contract, a
        // dry run or a failure before the first flagging gets the error alone.
        if (!outcome.oneContract && outcome.flaggingStarted && !outcome.dryRun)
            reportNote(outcome.failureNote());
        reportNotWritten(outcome.notWritten);
        if (jsonWanted(parser)) {
            QJsonObject figures = outcome.figuresJson();
            figures.insert(QStringLiteral("table"), outcome.table);
            // The JSON carries the same status that the command returns, together with the figures
            // reached before the failure.
            printJson(figures, outcome.record,
                      failureJson(outcome.failure->message(), failureKind(*outcome.failure), status));
        }
        return status;
    }
    progress.line.finish();
    if (jsonWanted(parser)) {
        QJsonObject figures = outcome.figuresJson();
        figures.insert(QStringLiteral("table"), outcome.table);
        figures.insert(QStringLiteral("message"), outcome.text());
        if (outcome.dryRun)
            figures.insert(QStringLiteral("dryRun"), true);
        // With JSON wanted, the object takes the place of the text on stdout, so a script can
        // parse the output whole.
        printJson(figures, outcome.record);
    } else {
        QTextStream(stdout) << runHeaderText(outcome.record) << outcome.text() << '\n';
    }
    // The run itself has ended well here, but a false from reportNotWritten still gives status 1,
    // so a script notices.
    return reportNotWritten(outcome.notWritten) ? exitSuccess : exitDatabaseFailure;
}

} // namespace brenvik::cli
