#include "audit/ReadOnlyReads.h"
#include "audit/Verify.h"
#include "cli/Commands.h"
#include "cli/Common.h"
#include "db/Quoting.h"
#include "util/Printable.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

const char description[] =
    "Checks a flagged table and prints what it found. Without --table: the cash staging table TRN_JDFLAG2\n"
    "against its snapshot TRNMAST_GREEK: quantities per client, scrip, trade date and side; no pair with\n"
    "some legs flagged and others not; no unflagged leg after a complete run; remainder rows with fresh\n"
    "serial numbers, each continuing a row of its pair; and every row as a replay of the staging, the\n"
    "marking and the matching gives it. With --table T: every contract of a derivatives or commodity table,\n"
    "replayed from its rows with the remainder rows joined back to the rows they were cut from.\n"
    "Only reads: on an ODBC data source in a read-only transaction that is rolled back at the end.\n"
    "Exit status: 0 all holds, 1 a difference or a database failure, 2 bad input.";

constexpr std::size_t differencesShown = 20;

void printReport(const audit::VerifyReport& report, const QString& what, const char* groupNoun) {
    QTextStream out(stdout);
    out << "Checked " << report.groupsChecked << " " << groupNoun << " and " << report.rowsChecked
        << " rows of " << what << ".\n";
    if (!report.note.isEmpty())
        out << util::printableMessage(report.note) << "\n";
    if (report.passed()) {
        out << "All checks hold.\n";
        return;
    }
    out << report.differences.size() << " difference(s)";
    if (report.differences.size() > differencesShown)
        out << ", the first " << differencesShown;
    out << ":\n";
    for (std::size_t i = 0; i < report.differences.size() && i < differencesShown; ++i) {
        // The groups and rows are the table's own text: a client code may hold control characters.
        out << "  " << util::printable(audit::differenceText(report.differences[i])) << "\n";
    }
}

} // namespace

int runVerifyCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    addConnectionOptions(parser);
    parser.addOption(
        {QStringLiteral("table"),
         QStringLiteral("A derivatives or commodity table, without its schema, in place of the cash "
                        "staging table."),
         QStringLiteral("T")});
    if (const auto stop = parseArguments(parser, QStringLiteral("verify"), args))
        return *stop;
    if (!requireOptions(parser, QStringLiteral("verify"), {QStringLiteral("data-source")}))
        return exitBadInput;
    const QString table = parser.value(QStringLiteral("table"));
    if (parser.isSet(QStringLiteral("table")))
        if (const auto problem = tableOptionProblem(table))
            return reportBadInput(*problem);
    try {
        CommandConnection opened = connect(parser, db::Access::ReadOnly);
        const audit::ReadOnlyReads readOnly(*opened.connection);
        const bool contracts = parser.isSet(QStringLiteral("table"));
        const audit::VerifyReport report = contracts ? audit::verifyContractTable(*opened.connection, table)
                                                     : audit::verifyCashStaging(*opened.connection);
        printReport(report,
                    contracts ? QStringLiteral("SYSADM.") + table : QStringLiteral("SYSADM.TRN_JDFLAG2"),
                    contracts ? "contracts" : "pairs");
        return report.passed() ? exitSuccess : exitDatabaseFailure;
    } catch (const db::DbError& error) {
        return reportFailure(error);
    }
}

} // namespace brenvik::cli
