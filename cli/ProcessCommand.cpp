#include "cli/Commands.h"
#include "cli/Common.h"
#include "db/DbError.h"
#include "process/ProcessRun.h"
#include "process/RunDates.h"
#include "process/StagedFlags.h"

#include <QTextStream>
#include <memory>

namespace brenvik::cli {

namespace {

// The progress line on stderr (on a terminal only), one step per pair.
class ProgressObserver final : public process::ProcessObserver {
public:
    void pairsListed(std::size_t total) override {
        line_ = std::make_unique<ProgressLine>(QStringLiteral("Pairs"), static_cast<qint64>(total));
    }
    void pairFinished(std::size_t done, std::size_t) override { line_->update(static_cast<qint64>(done)); }
    void finish() {
        if (line_)
            line_->finish();
    }
    void interrupt() {
        if (line_)
            line_->interrupt();
    }

private:
    std::unique_ptr<ProgressLine> line_;
};

void printSummary(const process::ProcessSummary& run, const process::StagedFlags& flags,
                  quint64 statementsSent) {
    QTextStream out(stdout);
    out << "Pairs marked whole 'DL' (sum zero): " << run.groupsMarked << "\n"
        << "Pairs listed:           " << run.pairsListed << "\n"
        << "Pairs flagged:          " << run.pairsFlagged << "\n"
        << "Pairs skipped (NULL client code or scrip): " << run.pairsSkipped << "\n"
        << "Rows flagged 'DL':      " << flags.DL << "\n"
        << "Rows flagged 'SP':      " << flags.SP << "\n"
        << "Rows flagged 'NN':      " << flags.NN << "\n"
        << "Rows left unflagged:    " << flags.unflagged << "\n"
        << "Rows cut:               " << run.legsCut << "\n"
        << "Archive table:          " << run.archiveTable << "\n"
        << "Statements sent:        " << statementsSent << "\n"
        << "Brokerage Flag Successfully Updated\n";
}

const char description[] =
    "Runs the Process run headless: snapshot of the period's trades (TRNMAST_GREEK), the staging table\n"
    "TRN_JDFLAG2, the 'DL' marking of pairs that sum to zero, the cash flagging of every other pair, and "
    "the\n"
    "archive table TRN_JDFLAG2_DDMMYYYY of the to-date. Prints a summary on stdout.\n"
    "Exit status: 0 success, 1 database failure (its text on stderr), 2 bad input (\"Invalid Date\" etc.).";

} // namespace

int runProcessCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    addConnectionOptions(parser);
    parser.addOption({QStringLiteral("from"),
                      QStringLiteral("From-date, DD-MM-YYYY (first trade day taken)."),
                      QStringLiteral("DD-MM-YYYY")});
    parser.addOption({QStringLiteral("to"),
                      QStringLiteral("To-date, DD-MM-YYYY (last trade day taken; names the "
                                     "archive table)."),
                      QStringLiteral("DD-MM-YYYY")});
    if (const auto status = parseArguments(parser, QStringLiteral("process"), args))
        return *status;
    if (!requireOptions(parser,
                        {QStringLiteral("data-source"), QStringLiteral("from"), QStringLiteral("to")}) ||
        !requireRunDateOption(parser, QStringLiteral("from")) ||
        !requireRunDateOption(parser, QStringLiteral("to")))
        return exitBadInput;

    const QString fromDate = parser.value(QStringLiteral("from"));
    const QString toDate = parser.value(QStringLiteral("to"));
    try {
        process::requireRunDates(fromDate, toDate);
        CommandConnection command = connect(parser);
        db::Connection& connection = *command.connection;
        ProgressObserver progress;
        process::RunContext context(connection, fromDate, toDate, progress);
        try {
            const process::ProcessSummary summary = process::ProcessRun().run(context);
            progress.finish();
            const process::StagedFlags flags = process::countStagedFlags(connection);
            printSummary(summary, flags, connection.statementsSent());
            return exitSuccess;
        } catch (const db::DbError&) {
            progress.interrupt();
            throw;
        }
    } catch (const process::RunRefused& refused) {
        return reportBadInput(refused.message());
    } catch (const db::DbError& error) {
        return reportFailure(error);
    }
}

} // namespace brenvik::cli
