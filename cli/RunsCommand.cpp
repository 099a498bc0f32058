/*
 * Reads the run log, keeps the records that pass the filters and prints them as a table or as JSON
 * lines. The options are checked before the log is opened, so bad input ends the command with
 * nothing listed. One of three readings follows: the last N held in memory, JSON printed as it is
 * read, or two passes for a full table. Each leaves the number of listed runs and of unreadable
 * lines, from which the closing messages and the exit status are worked out.
 */
#include "audit/RunLog.h"
#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "process/DateForms.h"
#include "runs/RunRecorder.h"
#include "util/Printable.h"

#include <QTextStream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brenvik::cli {

namespace {

const char description[] =
    "Lists the runs of the commands that write (process, flag-derivatives, flag-commodity, and the\n"
    "window's Process run), oldest first, from the run log runs.jsonl in $XDG_STATE_HOME/brenvik\n"
    "(default ~/.local/state/brenvik). On a terminal each line is cut to its width; elsewhere lines are\n"
    "whole. --json writes each run as one JSON object per line, with the run log's fields.\n"
    "Exit status: 0 listed, 1 the log cannot be read, 2 bad input.";

// Which runs are listed: all the filters given must hold.
struct RunFilter {
    QString dataSource; // as the run log names it (an embedded file by its absolute path)
    QString outcome;
    QDate since; // by the local day the run started, both days included
    QDate until;
    QStringList given; // the filters as typed, for the line that says none matched

    // A filter that was not given is an empty string or an invalid date, and lets each record
    // through.
    bool keeps(const audit::RunRecord& record) const {
        // The day is taken in local time: a run started at 23:30 UTC belongs to the next day where
        // the clock is two hours ahead.
        const QDate day = record.started.toLocalTime().date();
        return (dataSource.isEmpty() || record.dataSource == dataSource) &&
               (outcome.isEmpty() || record.outcome == outcome) && (!since.isValid() || day >= since) &&
               (!until.isValid() || day <= until);
    }
};

// The filters from the options; the problem where one cannot be used.
std::optional<QString> filterOf(const QCommandLineParser& parser, RunFilter& filter) {
    // Gathered as typed, before the values are resolved, and made printable because they are shown
    // again on the terminal.
    for (const char* name : {"data-source", "outcome", "since", "until"})
        if (parser.isSet(QLatin1String(name)))
            filter.given << QStringLiteral("--%1 %2").arg(QLatin1String(name),
                                                          util::printable(parser.value(QLatin1String(name))));
    // runOrigin() puts the name through the same function, so a different spelling of one source
    // can still compare equal.
    if (parser.isSet(QStringLiteral("data-source")))
        filter.dataSource = runs::dataSourceName(parser.value(QStringLiteral("data-source")));
    if (parser.isSet(QStringLiteral("outcome"))) {
        filter.outcome = parser.value(QStringLiteral("outcome"));
        if (!QStringList{audit::outcomeSuccess, audit::outcomeStopped, audit::outcomeFailed}.contains(
                filter.outcome))
            return QStringLiteral("--outcome \"%1\" must be success, stopped or failed")
                .arg(util::printable(filter.outcome));
    }
    // Read once, so that relative words in --since and --until refer to the same day even around
    // midnight.
    const QDate today = QDate::currentDate();
    // Each pair holds a pointer to the filter's own field, so the loop writes the parsed day
    // straight into it. A --since later than --until is not refused; it matches no run.
    for (const auto& [name, day] : {std::pair{QStringLiteral("since"), &filter.since},
                                    std::pair{QStringLiteral("until"), &filter.until}}) {
        if (!parser.isSet(name))
            continue;
        *day = QDate::fromString(process::commandLineDate(parser.value(name), today),
                                 QStringLiteral("dd-MM-yyyy"));
        // Has to stop here: keeps() takes an invalid day as no filter, and would list too much.
        if (!day->isValid())
            return QStringLiteral("--%1 \"%2\" is not a day written DD-MM-YYYY (or today, yesterday, ...)")
                .arg(name, util::printable(parser.value(name)));
    }
    return std::nullopt;
}

// The terminal's width where stdout is one; 0 (lines whole) otherwise.
int stdoutColumns() {
    winsize size{};
    // A terminal that reports no width counts as 80 columns, while a pipe or a file gives 0.
    if (isatty(STDOUT_FILENO) != 1 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return isatty(STDOUT_FILENO) == 1 ? 80 : 0;
    return size.ws_col;
}

} // namespace

int runRunsCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addOption({QStringLiteral("last"),
                      QStringLiteral("Only the last N runs (of those the filters keep)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("data-source"),
                      QStringLiteral("Only runs on this data source, however it is typed (an embedded file "
                                     "is matched by its absolute path)."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("outcome"),
                      QStringLiteral("Only runs that ended so: success, stopped or failed."),
                      QStringLiteral("OUTCOME")});
    parser.addOption(
        {QStringLiteral("since"),
         QStringLiteral("Only runs started on this day or later: DD-MM-YYYY, DDMMYYYY, DDMMYY, today, "
                        "yesterday, first-of-month, first-of-last-month, last-of-last-month."),
         QStringLiteral("DAY")});
    parser.addOption({QStringLiteral("until"),
                      QStringLiteral("Only runs started on this day or earlier, as --since."),
                      QStringLiteral("DAY")});
    addJsonOption(parser);
    if (const auto stop = parseArguments(parser, QStringLiteral("runs"), args))
        return *stop;
    // -1 means that --last was not given; a given value is 1 or more.
    int last = -1;
    if (parser.isSet(QStringLiteral("last"))) {
        bool ok = false;
        // Text such as 3x, or a number too large for an int, clears ok.
        last = parser.value(QStringLiteral("last")).toInt(&ok);
        if (!ok || last < 1)
            return reportBadInput(QStringLiteral("--last must be a whole number of 1 or more"));
    }
    RunFilter filter;
    if (const auto bad = filterOf(parser, filter))
        return reportBadInput(*bad);
    bool anyRun = false; // a run in the log, kept or not
    // Besides filtering, this notes that the log held a run at all, which the message for an empty
    // listing needs. Each way of reading below therefore puts its records through it.
    const auto keep = [&filter, &anyRun](const audit::RunRecord& record) {
        anyRun = true;
        return filter.keeps(record);
    };
    const bool json = jsonWanted(parser);
    const int columns = json ? 0 : stdoutColumns();

    const QString path = audit::runLogPath();
    QString error;
    QTextStream out(stdout);
    // Empty when the log could not be read, otherwise the number of lines that were no run record.
    // Zero is a good reading, so the test further down is for a value and not for its size.
    std::optional<int> unreadable;
    qint64 listed = 0;
    if (last > 0) {
        // Only the last N are held, however long the log.
        const auto contents = audit::readRuns(path, error, static_cast<std::size_t>(last), keep);
        if (contents) {
            unreadable = contents->unreadableLines;
            listed = static_cast<qint64>(contents->records.size());
            for (const audit::RunRecord& record : contents->records)
                if (json)
                    printJsonLine(record.toJson());
            if (listed > 0 && !json)
                out << audit::runsTable(contents->records, columns);
        }
    } else if (json) {
        // JSON needs no column widths, so one pass is enough and no records are collected.
        unreadable = audit::forEachRun(
            path,
            [&](audit::RunRecord&& record) {
                if (keep(record)) {
                    printJsonLine(record.toJson());
                    ++listed;
                }
            },
            error);
    } else {
        // Read twice, a line at a time: once for the widths of the columns, once to write the table. The
        // runs appended between the two readings are left for the next listing.
        audit::RunsTable table;
        table.fitTo(columns);
        unreadable = audit::forEachRun(
            path,
            [&](audit::RunRecord&& record) {
                if (keep(record)) {
                    table.measure(record);
                    ++listed;
                }
            },
            error);
        // With nothing to list, the header is left out too and the message below stands alone.
        if (unreadable && listed > 0) {
            out << table.header();
            qint64 written = 0;
            // The second reading replaces the first one's result, so a log that fails between the
            // two is still reported as a failure.
            unreadable = audit::forEachRun(
                path,
                [&](audit::RunRecord&& record) {
                    // With 40 runs measured, a 41st appended since finds written at 40 and is
                    // skipped; its widths were never measured. The filter comes first, so runs it
                    // drops do not use up the count.
                    if (keep(record) && written++ < listed)
                        out << table.line(record);
                },
                error);
        }
    }
    if (!unreadable) {
        reportNote(QStringLiteral("The run log %1").arg(error));
        return exitDatabaseFailure;
    }
    // JSON output stays empty when nothing is listed, since a sentence would break a reader that
    // expects objects.
    if (listed == 0 && !json) {
        if (anyRun)
            out << "No run in " << path << " matched " << filter.given.join(QLatin1Char(' ')) << "\n";
        else
            out << (*unreadable > 0 ? "No readable runs in " : "No runs in ") << path << "\n";
    }
    // Flushed before the note, so that the listing comes ahead of it where both streams go to one
    // terminal.
    out.flush();
    if (*unreadable > 0)
        reportNote(QStringLiteral("%1 line(s) of %2 are not a run record and were left out.")
                       .arg(*unreadable)
                       .arg(path));
    // Lines left out do not change the exit status; the note is their one trace.
    return exitSuccess;
}

} // namespace brenvik::cli
