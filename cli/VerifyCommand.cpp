/*
 * Checks a flagged table and reports the result as text or as one JSON object. A single Outcome
 * carries the state: runVerifyCommand() fills in the table, the kind of check and the list of
 * checks, check() adds either a report or a failure along with the exit status, and the printers
 * only read it. Bad options end the command before a connection is opened. Whether the Outcome
 * holds a report is what tells a finished check from one that could not be made, and the progress
 * line, the text and the JSON all go by that.
 */
#include "audit/ReadOnlyReads.h"
#include "audit/Verify.h"
#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "cli/VerifyHistory.h"
#include "db/Quoting.h"
#include "flagging/Names.h"
#include "process/RunDates.h"
#include "process/TableExists.h"
#include "runs/RunRecorder.h"
#include "session/RunLock.h"
#include "util/Printable.h"
#include "util/Problem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <memory>
#include <optional>

namespace brenvik::cli {

namespace {

const char description[] =
    "Checks a flagged table and prints what it found. Without --table: the cash staging table TRN_JDFLAG2\n"
    "against its snapshot TRNMAST_GREEK: quantities per client, scrip, trade date and side; no pair with\n"
    "some legs flagged and others not; no unflagged leg after a complete run; remainder rows with fresh\n"
    "serial numbers, each continuing a row of its pair; and every row as a replay of the staging, the\n"
    "marking and the matching gives it. With --table T: every contract of a derivatives or commodity table,\n"
    "replayed from its rows with the remainder rows joined back to the rows they were cut from; a trade\n"
    "date the run log names flagged alone (--date) by the rule of that date alone. With --archive D (or\n"
    "--table TRN_JDFLAG2_DDMMYYYY): the archive table a run to D wrote, each pair replayed from its own\n"
    "rows, so that a flag changed in an archive is found.\n"
    "Only reads: on an ODBC data source in a read-only transaction that is rolled back at the end. Takes\n"
    "the run lock of an embedded database, as a run does.\n"
    "Exit status: 0 all checks hold, 1 differences found, 2 bad input, 3 could not check (a database\n"
    "failure, a table missing, another run working on the database).";

// Limits the text output only; the JSON object lists every difference.
constexpr std::size_t differencesShown = 20;

// One check as the summary lists it: its name in the differences, and what it holds the table to.
struct Check {
    const char* name;
    const char* about;
};

// The names are matched as text with the check named in each audit::Difference. A name spelled
// differently here would be listed as holding, while its differences were counted under a second
// entry that has no "about".
const std::vector<Check> cashChecks{
    {"archive", "after a run that reached its end, the staging table holds the rows of its archive table"},
    {"quantity", "the quantity per client, scrip, trade date and side equals the snapshot's"},
    {"half-flagged", "no pair has some legs flagged and others not"},
    {"unflagged", "no leg is unflagged after a run that reached its end"},
    {"remainder", "each remainder row has a serial number of its own and continues a row of its pair"},
    {"flags", "every row is as a replay of the staging, the marking and the matching gives it"},
};

const std::vector<Check> archiveChecks{
    {"quantity", "the quantity per client, scrip, trade date and side is kept by every cut"},
    {"half-flagged", "no pair has some legs flagged and others not"},
    {"unflagged", "no leg is unflagged (an archive is written by a run that reached its end)"},
    {"remainder", "each remainder row has a serial number of its own and continues a row of its pair"},
    {"flags", "every row is as a replay of its pair's own staged rows gives it"},
};

const std::vector<Check> contractChecks{
    {"half-flagged", "no contract has some legs flagged and others not"},
    {"remainder", "each remainder row has a serial number of its own and continues a row of its contract"},
    {"flags", "every row is as a replay of its contract gives it (a date flagged alone: by that rule)"},
};

// What a check found, for the text and the JSON summary alike.
enum class Checked { Staging, Archive, Contracts };

// The defaults describe the cash staging check. After check() there is either a report and no
// failure, or a failure and no report.
struct Outcome {
    int status = exitSuccess;
    Checked checked = Checked::Staging;
    QString name;  // the table, without its schema
    QString table; // SYSADM.T
    const char* groupNoun = "groups";
    const std::vector<Check>* checks = &cashChecks;
    std::optional<audit::VerifyReport> report;
    QString failure; // why it could not check, or what was bad in the input
};

// A table the check reads, and what its absence says.
struct NeededTable {
    QString name;
    QString absence;
};

// "no Process run on this database: SYSADM.TRN_JDFLAG2 does not exist", for the first one missing.
util::Problem missingTable(db::Connection& connection, const std::vector<NeededTable>& tables) {
    const QString schema = QString::fromLatin1(flagging::names::schema);
    // Stops at the first table missing, so the order of the list decides which absence the user is
    // told of.
    for (const NeededTable& table : tables)
        if (!process::TableExists(connection, table.name, schema))
            return QStringLiteral("%1: %2.%3 does not exist").arg(table.absence, schema, table.name);
    return std::nullopt;
}

std::vector<NeededTable> cashTables() {
    return {
        {QStringLiteral("TRN_JDFLAG2"), QStringLiteral("no Process run on this database")},
        {QStringLiteral("TRNMAST_GREEK"), QStringLiteral("no snapshot of the Process run on this database")},
        {QStringLiteral("partymst"), QStringLiteral("no client master on this database")}};
}

// The progress line on stderr, one step per group checked.
class ProgressObserver final : public audit::VerifyProgress {
public:
    ProgressObserver(QString what, ProgressStyle style)
        : line(std::move(what), std::move(style)) {}
    void groupsListed(std::size_t total) override { line.start(static_cast<qint64>(total)); }
    void groupsDone(std::size_t done) override { line.update(static_cast<qint64>(done)); }
    // Public because the line is ended from outside, by runVerifyCommand(), once it is known
    // whether the check gave a report.
    PendingProgressLine line;
};

// Needs an outcome with a report, which is dereferenced untested; the caller looks first.
void printText(const Outcome& outcome) {
    const audit::VerifyReport& report = *outcome.report;
    QTextStream out(stdout);
    out << "Checked " << report.groupsChecked << " " << outcome.groupNoun << " and " << report.rowsChecked
        << " rows of " << outcome.table << ".\n";
    if (!report.note.isEmpty())
        out << util::printableMessage(report.note) << "\n";
    for (const QString& line : report.notChecked)
        out << util::printableMessage(line) << "\n";
    // The note and the parts not checked are printed before this verdict, so that "All checks
    // hold" is read together with its limits.
    if (report.passed()) {
        out << "All checks hold.\n";
        return;
    }
    out << report.differences.size() << " difference(s)";
    // With 35 differences the heading reads "35 difference(s), the first 20:", with 20 it reads
    // "20 difference(s):".
    if (report.differences.size() > differencesShown)
        out << ", the first " << differencesShown;
    out << ":\n";
    for (std::size_t i = 0; i < report.differences.size() && i < differencesShown; ++i) {
        // The groups and rows are the table's own text: a client code may hold control characters.
        out << "  " << util::printable(audit::differenceText(report.differences[i])) << "\n";
    }
}

QString statusText(int status) {
    switch (status) {
    case exitSuccess:
        return QStringLiteral("all checks hold");
    case exitDifferences:
        return QStringLiteral("differences found");
    case exitBadInput:
        return QStringLiteral("bad input");
    // Takes in exitCouldNotCheck and any status without a case of its own, so an unexpected one is
    // not reported as a pass.
    default:
        return QStringLiteral("could not check");
    }
}

// One object on stdout whatever the outcome: the checks made and what each found, every difference, and
// on a failure its message.
void printJsonOutcome(const Outcome& outcome, const QString& dataSource, const QDateTime& started) {
    QJsonObject object{{"command", "verify"},
                       {"dataSource", dataSource},
                       {"table", outcome.table},
                       {"outcome", statusText(outcome.status)},
                       {"exitStatus", outcome.status},
                       {"started", isoTime(started)},
                       {"ended", isoTime(QDateTime::currentDateTime())}};
    QJsonArray checks, differences;
    // The listed checks come first, in their own order, then each name that only the differences
    // carry. That way every difference is counted under some check, even one the lists above do
    // not have.
    std::vector<QString> names;
    for (const Check& check : *outcome.checks)
        names.push_back(QLatin1String(check.name));
    // Something for the reference to bind to when there is no report, so that the loops below run
    // over nothing and need no case of their own.
    const std::vector<audit::Difference> none;
    const std::vector<audit::Difference>& found = outcome.report ? outcome.report->differences : none;
    for (const audit::Difference& d : found)
        if (std::find(names.begin(), names.end(), d.check) == names.end())
            names.push_back(d.check);
    for (const QString& name : names) {
        QJsonObject check{{"check", name}, {"checked", outcome.report.has_value()}};
        for (const Check& known : *outcome.checks)
            if (name == QLatin1String(known.name))
                check.insert(QStringLiteral("about"), QLatin1String(known.about));
        // Without a report "holds" and "differences" are left out, since true and 0 would read as
        // a pass. With one, three differences of "flags" in a cash check give that entry holds
        // false and differences 3, and an entry that no difference names gets true and 0.
        if (outcome.report) {
            const auto count = std::count_if(found.begin(), found.end(),
                                             [&name](const audit::Difference& d) { return d.check == name; });
            check.insert(QStringLiteral("holds"), count == 0);
            check.insert(QStringLiteral("differences"), qint64(count));
        }
        checks.append(check);
    }
    for (const audit::Difference& d : found)
        differences.append(QJsonObject{{"check", d.check},
                                       {"group", d.group},
                                       {"row", d.row},
                                       {"expected", d.expected},
                                       {"found", d.found},
                                       {"rows", d.rows},
                                       {"text", audit::differenceText(d)}});
    // On a failure these keys are absent, not zero, so a reader must test for them. "checks" and
    // "differences" below are there in every outcome, the second as an empty array when there is
    // no report.
    if (outcome.report) {
        const audit::VerifyReport& report = *outcome.report;
        object.insert(QStringLiteral("groupsChecked"), qint64(report.groupsChecked));
        object.insert(QStringLiteral("rowsChecked"), qint64(report.rowsChecked));
        object.insert(QStringLiteral("note"), report.note);
        object.insert(QStringLiteral("notChecked"), QJsonArray::fromStringList(report.notChecked));
    }
    object.insert(QStringLiteral("checks"), checks);
    object.insert(QStringLiteral("differences"), differences);
    if (!outcome.failure.isEmpty())
        object.insert(QStringLiteral("message"), outcome.failure);
    printJsonLine(object);
}

// Connects, takes the run lock, and checks; a failure or a missing table leaves the outcome without a
// report.
void check(const QCommandLineParser& parser, const QString& dataSource, Outcome& outcome,
           ProgressObserver& progress) {
    // The order matters: the lock is taken before the first table is looked for, so the test for
    // existence and the reads that follow see the same run's tables.
    try {
        CommandConnection opened = connect(parser, true);
        // Refused as a second run is while a run works on the file; held to the end of the check, so that
        // no run changes the table between its reads.
        const std::unique_ptr<session::RunLock> lock = session::lockForRun(*opened.connection);
        // Declared last and so destroyed first: the read-only reads end while the lock is still
        // held and the connection still open, on a return and on a throw alike.
        const audit::ReadOnlyReads readOnly(*opened.connection);
        const QString& table = outcome.name;
        // Asked before the check reads anything, so that a missing table is told in terms of the
        // run that would have made it and not as a database error. The staging check needs three
        // tables of fixed names, the other two need just the table they were given.
        const util::Problem missing =
            outcome.checked == Checked::Contracts
                ? missingTable(*opened.connection, {{table, QStringLiteral("no contract table")}})
            : outcome.checked == Checked::Archive
                ? missingTable(*opened.connection,
                               {{table, QStringLiteral("no archive table of a run to that date")}})
                : missingTable(*opened.connection, cashTables());
        // A missing table is an answer here, not an exception: the status and message are set by
        // hand and the report stays empty.
        if (missing) {
            outcome.status = exitCouldNotCheck;
            outcome.failure = *missing;
            return;
        }
        // Only the staging and contract checks take a history from the run log; an archive is
        // replayed from its own rows.
        switch (outcome.checked) {
        case Checked::Contracts:
            outcome.report = audit::verifyContractTable(*opened.connection, table,
                                                        contractHistory(dataSource, table), &progress);
            break;
        case Checked::Archive:
            outcome.report = audit::verifyCashArchive(*opened.connection, table, &progress);
            break;
        case Checked::Staging:
            outcome.report = audit::verifyCashStaging(*opened.connection, cashHistory(dataSource), &progress);
            break;
        }
        // Differences found are a finished check: they change the exit status but set no failure,
        // so no message goes with them.
        outcome.status = outcome.report->passed() ? exitSuccess : exitDifferences;
    } catch (const util::Failure& error) {
        // Drops a report that was already stored when something later in the block threw, so that
        // a failure never goes out beside results.
        outcome.report.reset();
        // A refusal exits with 2, any other util::Failure with 3. Exceptions of other kinds are
        // not caught here and pass to the caller.
        outcome.status = util::isRefusal(error) ? exitBadInput : exitCouldNotCheck;
        outcome.failure = error.message();
    }
}

} // namespace

// The target is worked out first and the options are judged after it, so that even a bad-input
// JSON object can name the table, the data source and the start time. Then come the check, the end
// of the progress line, the failure note and the result, in that order.
int runVerifyCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    addConnectionOptions(parser);
    parser.addOption(
        {QStringLiteral("table"),
         QStringLiteral("A derivatives or commodity table, without its schema, in place of the cash "
                        "staging table."),
         QStringLiteral("T")});
    parser.addOption({QStringLiteral("archive"),
                      QStringLiteral("The archive table of the run to this date (TRN_JDFLAG2_DDMMYYYY), in "
                                     "place of the cash staging table."),
                      QStringLiteral("DD-MM-YYYY")});
    parser.addOption({QStringLiteral("json"),
                      QStringLiteral("Write the outcome as one JSON object on stdout: the checks, every "
                                     "difference, and on a failure its message, in place of the text.")});
    addQuietOption(parser);
    // An early stop comes before there is an outcome to describe, so nothing is printed by
    // printJsonOutcome() for it, --json or not.
    if (const auto stop = parseArguments(parser, QStringLiteral("verify"), args))
        return *stop;
    const QDateTime started = QDateTime::currentDateTime();
    const bool tableGiven = parser.isSet(QStringLiteral("table"));
    const bool archiveGiven = parser.isSet(QStringLiteral("archive"));
    const QString archiveDate = parser.value(QStringLiteral("archive"));
    Outcome outcome;
    // A date that isRunDate() rejects gives an empty name, which the test further down turns into
    // bad input. With both options given the table's name wins for the moment; that pair is
    // refused below as well.
    outcome.name =
        tableGiven ? parser.value(QStringLiteral("table"))
        : archiveGiven
            ? QString(process::isRunDate(archiveDate) ? process::archiveTableName(archiveDate) : QString())
            : QString::fromLatin1(flagging::names::stagingTable);
    // Lets --table trn_jdflag2_31032024 get the archive check just as --archive 31-03-2024 does.
    // The whole name must match, so TRN_JDFLAG2 without the eight digits is no archive.
    static const QRegularExpression archiveName(QStringLiteral("^TRN_JDFLAG2_[0-9]{8}$"),
                                                QRegularExpression::CaseInsensitiveOption);
    outcome.checked = archiveGiven || archiveName.match(outcome.name).hasMatch() ? Checked::Archive
                      : tableGiven                                               ? Checked::Contracts
                                                                                 : Checked::Staging;
    outcome.table = QStringLiteral("SYSADM.") + outcome.name;
    // Both cash checks keep the default noun "groups"; only the list of checks differs between
    // them.
    if (outcome.checked == Checked::Contracts) {
        outcome.groupNoun = "contracts";
        outcome.checks = &contractChecks;
    } else {
        outcome.checks = outcome.checked == Checked::Archive ? &archiveChecks : &cashChecks;
    }
    const bool contracts = outcome.checked == Checked::Contracts;
    const QString dataSource = runs::dataSourceName(parser.value(QStringLiteral("data-source")));
    // Gives the status and, if wanted, the JSON object, but writes no message of its own for the
    // user: callers see to that before they return its result. It holds outcome, dataSource and
    // started by reference, so those must be set before it is called.
    const auto badInput = [&](const QString& message) {
        outcome.status = exitBadInput;
        outcome.failure = message;
        if (jsonWanted(parser))
            printJsonOutcome(outcome, dataSource, started);
        return exitBadInput;
    };
    if (!requireOptions(parser, QStringLiteral("verify"), {QStringLiteral("data-source")}))
        return badInput(QStringLiteral("Missing --data-source"));
    if (tableGiven && archiveGiven) {
        reportBadInput(QStringLiteral("Give --table or --archive, not both"));
        return badInput(QStringLiteral("Give --table or --archive, not both"));
    }
    if (archiveGiven && outcome.name.isEmpty()) {
        const QString problem =
            QStringLiteral("--archive takes the to-date of a run as DD-MM-YYYY, not \"%1\"").arg(archiveDate);
        // The date is quoted back as it was typed, so it is made printable for the message, while
        // the JSON object gets the text unchanged.
        reportBadInput(util::printable(problem));
        return badInput(problem);
    }
    // Only a name the user typed needs this test; an archive name was built above from a date
    // already accepted.
    if (tableGiven)
        if (const auto problem = tableOptionProblem(parser.value(QStringLiteral("table")))) {
            reportBadInput(*problem);
            return badInput(*problem);
        }

    // Made only once the options are accepted, so bad input never starts a progress line.
    ProgressObserver progress(contracts ? QStringLiteral("Contracts") : QStringLiteral("Groups"),
                              stderrProgress(parser));
    check(parser, dataSource, outcome, progress);
    // Ended before the note and the result are printed, so that neither is written while the
    // progress line is still open.
    if (outcome.report)
        progress.line.finish();
    else
        progress.line.interrupt();
    // Reported with --json too, where the same text is also the object's "message". Without --json
    // this note is all that a failed check prints.
    if (!outcome.failure.isEmpty())
        reportNote(outcome.failure);
    if (jsonWanted(parser))
        printJsonOutcome(outcome, dataSource, started);
    else if (outcome.report)
        printText(outcome);
    return outcome.status;
}

} // namespace brenvik::cli
