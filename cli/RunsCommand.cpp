#include "audit/RunLog.h"
#include "cli/Commands.h"
#include "cli/Common.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

const char description[] =
    "Lists the runs of the commands that write (process, flag-derivatives, flag-commodity, and the\n"
    "window's Process run), oldest first, from the run log runs.jsonl in $XDG_STATE_HOME/brenvik\n"
    "(default ~/.local/state/brenvik).\n"
    "Exit status: 0 listed, 1 the log cannot be read, 2 bad input.";

} // namespace

int runRunsCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addOption({QStringLiteral("last"), QStringLiteral("Only the last N runs."), QStringLiteral("N")});
    if (const auto stop = parseArguments(parser, QStringLiteral("runs"), args))
        return *stop;
    int last = -1;
    if (parser.isSet(QStringLiteral("last"))) {
        bool ok = false;
        last = parser.value(QStringLiteral("last")).toInt(&ok);
        if (!ok || last < 1)
            return reportBadInput(QStringLiteral("--last must be a whole number of 1 or more"));
    }

    const QString path = audit::runLogPath();
    QString error;
    const auto contents = audit::readRuns(path, error);
    if (!contents) {
        reportNote(QStringLiteral("The run log %1").arg(error));
        return exitDatabaseFailure;
    }
    std::vector<audit::RunRecord> records = contents->records;
    if (last > 0 && records.size() > static_cast<std::size_t>(last))
        records.erase(records.begin(), records.end() - last);
    QTextStream out(stdout);
    if (records.empty())
        out << "No runs in " << path << "\n";
    else
        out << audit::runsTable(records);
    if (contents->unreadableLines > 0)
        reportNote(QStringLiteral("%1 line(s) of %2 are not a run record and were left out.")
                       .arg(contents->unreadableLines)
                       .arg(path));
    return exitSuccess;
}

} // namespace brenvik::cli
