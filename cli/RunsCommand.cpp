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
    QTextStream out(stdout);
    std::optional<int> unreadable;
    qint64 listed = 0;
    if (last > 0) {
        // Only the last N are held, however long the log.
        const auto contents = audit::readRuns(path, error, static_cast<std::size_t>(last));
        if (contents) {
            unreadable = contents->unreadableLines;
            listed = static_cast<qint64>(contents->records.size());
            if (listed > 0)
                out << audit::runsTable(contents->records);
        }
    } else {
        // Read twice, a line at a time: once for the widths of the columns, once to write the table. The
        // runs appended between the two readings are left for the next listing.
        audit::RunsTable table;
        unreadable = audit::forEachRun(
            path,
            [&](audit::RunRecord&& record) {
                table.measure(record);
                ++listed;
            },
            error);
        if (unreadable && listed > 0) {
            out << table.header();
            qint64 written = 0;
            unreadable = audit::forEachRun(
                path,
                [&](audit::RunRecord&& record) {
                    if (written++ < listed)
                        out << table.line(record);
                },
                error);
        }
    }
    if (!unreadable) {
        reportNote(QStringLiteral("The run log %1").arg(error));
        return exitDatabaseFailure;
    }
    if (listed == 0)
        out << (*unreadable > 0 ? "No readable runs in " : "No runs in ") << path << "\n";
    out.flush();
    if (*unreadable > 0)
        reportNote(QStringLiteral("%1 line(s) of %2 are not a run record and were left out.")
                       .arg(*unreadable)
                       .arg(path));
    return exitSuccess;
}

} // namespace brenvik::cli
