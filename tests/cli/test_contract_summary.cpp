// What flag-derivatives and flag-commodity report: the rows the statements changed as the database
// counted them, a contract with no rows named as such, and the summary as one JSON object.
#include "flagging/ContractTables.h"
#include "support/BrenvikProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::test::flagging;

namespace {

// A01/ABC: a buy of 10 against a sell of 4, so the buy is cut; A02/ABC: already flagged.
void buildContracts(test::TestDatabase& database) {
    // In the row text an entry is day, signed quantity and flag, with "-" for no flag. "1 10 -; 2
    // -4 -" is an unflagged buy of 10 on day 1 and a sell of 4 on day 2.
    createContractTable(database, "DERIV");
    insertContractRows(database, "DERIV", {"A01", "ABC", "CE", "500"}, "1 10 -; 2 -4 -");
    insertContractRows(database, "DERIV", {"A02", "ABC", "CE", "500"}, "1 10 DL; 2 -10 DL");
}

// Only the client varies. Scrip, option type and strike must stay equal to the key used in
// buildContracts, or no row would match.
QStringList oneContract(const test::TestDatabase& database, const QString& client) {
    return {"flag-derivatives", "--data-source", database.path(), "--table", "DERIV",    "--client", client,
            "--scrip",          "ABC",           "--option-type", "CE",      "--strike", "500"};
}

} // namespace

class TestContractSummary : public QObject {
    Q_OBJECT

private slots:
    void oneContractCountsTheRowsChanged_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("out");
        // The buy of 10 is cut into 4, to match the sell, and a remainder of 6. With the sell that
        // makes three rows changed, though only one was cut.
        QTest::newRow("sell flagged, buy cut into two")
            << "A01"
            << "1 contract flagged, 1 row cut, 3 rows changed\n"; // the sell, the cut, the remainder
        // An unknown client and a contract already flagged get the same line, and both end with
        // exit code 0: having nothing to do is no error.
        QTest::newRow("no such client") << "ZZZZ"
                                        << "no rows of that contract in SYSADM.DERIV (none unflagged)\n";
        QTest::newRow("flagged before") << "A02"
                                        << "no rows of that contract in SYSADM.DERIV (none unflagged)\n";
    }

    void oneContractCountsTheRowsChanged() {
        QFETCH(QString, client);
        QFETCH(QString, out);
        test::TestDatabase database;
        buildContracts(database);
        const test::BrenvikRun run = test::runBrenvik(oneContract(database, client));
        QCOMPARE(run.exitCode, 0);
        // The figures follow the head that names the run (test_unattended_runs).
        const QStringList lines = run.out.split('\n');
        // Seven lines of head, the line of figures and the empty string that split leaves after
        // the last newline. Joining from index 7 gives the figures with their newline back; a line
        // added to the head changes both numbers.
        QCOMPARE(lines.size(), 9);
        QVERIFY2(lines.first().startsWith("Trade date: "), qPrintable(run.out));
        QCOMPARE(lines.mid(7).join('\n'), out);
        QCOMPARE(run.err, QString());
    }

    void jsonIsOneObject() {
        test::TestDatabase database;
        buildContracts(database);
        const test::BrenvikRun run = test::runBrenvik(
            {"flag-derivatives", "--data-source", database.path(), "--table", "DERIV", "--all", "--json"});
        QCOMPARE(run.exitCode, 0);
        // The object is written on one line with one newline at its end, so a script can read it
        // as a single line.
        QCOMPARE(run.out.count('\n'), 1);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("command").toString(), "flag-derivatives");
        QCOMPARE(object.value("table").toString(), "DERIV");
        // A01 is the one contract flagged. A02 had its flags before the run, so it is counted
        // neither here nor under groupsSkipped, which the message ties to a NULL key column.
        QCOMPARE(object.value("groupsFlagged").toInt(), 1);
        QCOMPARE(object.value("rowsCut").toInt(), 1);
        QCOMPARE(object.value("groupsSkipped").toInt(), 0);
        QCOMPARE(object.value("rowsChanged").toInt(), 3);
        QCOMPARE(object.value("dataSource").toString(), database.path());
        // No --engine is given, so this is the engine used by default.
        QCOMPARE(object.value("engine").toString(), "described");
        QCOMPARE(object.value("message").toString(),
                 "1 contract flagged, 1 row cut, 0 skipped (a key column is NULL), 3 rows changed");
        // The times differ from run to run, so the test asks only that they can be read as ISO
        // dates.
        QVERIFY(QDateTime::fromString(object.value("started").toString(), Qt::ISODate).isValid());
        QVERIFY(QDateTime::fromString(object.value("ended").toString(), Qt::ISODate).isValid());
    }

    // The bulk engine's batches do not count the rows they change: its summary gives no such figure.
    void bulkJsonNamesItsEngine() {
        test::TestDatabase database;
        buildContracts(database);
        const test::BrenvikRun run =
            test::runBrenvik({"flag-derivatives", "--data-source", database.path(), "--table", "DERIV",
                              "--all", "--engine", "bulk", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(object.value("engine").toString(), "bulk");
        QCOMPARE(object.value("groupsFlagged").toInt(), 1);
        QCOMPARE(object.value("rowsCut").toInt(), 1);
        // Absence has to be tested by name, since toInt on a missing value gives 0 and would look
        // like a count of no rows.
        QVERIFY(!object.contains("rowsChanged"));
        // The message leaves the figure out as well, where the described engine ends with "3 rows
        // changed".
        QCOMPARE(object.value("message").toString(),
                 "1 contract flagged, 1 row cut, 0 skipped (a key column is NULL)");
    }
};

// A QCoreApplication is enough, as the program under test runs in its own process.
QTEST_GUILESS_MAIN(TestContractSummary)
#include "test_contract_summary.moc"
