/*
 * Tests whether a data source is ready for a run and prints one line per object examined. The
 * options are parsed and the table names checked before connecting, so bad input ends the command
 * with nothing opened. audit::checkSchema then returns the findings as a list, and
 * audit::blocksRun decides which of them count against the run. That count picks both the closing
 * sentence and the exit status.
 */
#include "audit/SchemaCheck.h"
#include "cli/Commands.h"
#include "cli/Common.h"
#include "db/Quoting.h"
#include "util/Printable.h"
#include "util/Problem.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

const char description[] =
    "Connects and checks, changing nothing, what a run needs of the data source: the dictionary views\n"
    "DBA_TABLES and dba_tab_columns, the tables trnmast and partymst with the columns the Process run\n"
    "reads, the sequence sysdbsequence, the segment tables named, and whether this login may create, index\n"
    "and drop a table in SYSADM (a trial table BRENVIK_CHECK_<process ID>, dropped again). Prints one line\n"
    "per object: found, missing, not allowed, or clash (a column that partymst and trnmast both have that\n"
    "the staging statement names without a table). On the embedded database also says whether each\n"
    "lookup the run makes has an index, and what to create where it has none.\n"
    "Exit status: 0 a run can go through, 1 something it needs is missing or refused (or a database\n"
    "failure), 2 bad input.";

// Stops at the first name refused, so one message is given even when several are bad. An empty
// list passes, which is the case when neither table option is given.
util::Problem badTable(const QStringList& names) {
    for (const QString& name : names)
        if (!db::isPlainIdentifier(name))
            return QStringLiteral(
                       "\"%1\" is not a plain table name (a letter, then letters, digits, _, $ or #)")
                .arg(util::printable(name));
    return std::nullopt;
}

} // namespace

int runCheckCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    addConnectionOptions(parser);
    parser.addOption({QStringLiteral("derivatives-table"),
                      QStringLiteral("Also check a derivatives table, without its schema (may be repeated)."),
                      QStringLiteral("T")});
    parser.addOption({QStringLiteral("commodity-table"),
                      QStringLiteral("Also check a commodity table, without its schema (may be repeated)."),
                      QStringLiteral("T")});
    const QString command = QStringLiteral("check");
    if (const auto stop = parseArguments(parser, command, args))
        return *stop;
    if (!requireOptions(parser, command, {QStringLiteral("data-source")}))
        return exitBadInput;
    const audit::SegmentTables segments{parser.values(QStringLiteral("derivatives-table")),
                                        parser.values(QStringLiteral("commodity-table"))};
    if (const auto bad = badTable(segments.derivatives + segments.commodity))
        return reportUsage(command, *bad);
    // Connecting is inside the try as well, so a util::Failure from there or from the check ends
    // in reportFailure. The findings are complete before the first is printed, so a failure in
    // checkSchema leaves no half list on stdout.
    try {
        CommandConnection opened = connect(parser);
        const std::vector<audit::SchemaFinding> findings = audit::checkSchema(*opened.connection, segments);
        QTextStream out(stdout);
        int blocking = 0;
        for (const audit::SchemaFinding& finding : findings) {
            // Pads the status to 12 columns so that the object names line up: "not allowed" has 11
            // characters and gets one space. A longer text would not be cut.
            out << QString::fromLatin1(audit::statusText(finding.status)).leftJustified(12) << finding.object;
            if (!finding.detail.isEmpty())
                out << ": " << util::printableMessage(finding.detail);
            out << '\n';
            blocking += audit::blocksRun(finding) ? 1 : 0;
        }
        out << opened.connection->description() << ": ";
        if (blocking == 0) {
            out << "a run can go through.\n";
            return exitSuccess;
        }
        out << "a run cannot go through (" << blocking << (blocking == 1 ? " problem" : " problems")
            << " above).\n";
        // No exception was thrown here, yet scripts must see that a run would fail, so blocking
        // findings share status 1 with a database failure.
        return exitDatabaseFailure;
    } catch (const util::Failure& error) {
        return reportFailure(error);
    }
}

} // namespace brenvik::cli
