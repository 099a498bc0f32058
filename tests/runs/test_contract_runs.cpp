// Every form of a contract run (one contract, every contract, one trade date, the bulk engine, the
// commodity segment) ends one way: the run log line holds the figures of the JSON summary under the same
// names, and names an embedded file by its absolute path however it was typed.
#include "flagging/ContractTables.h"
#include "support/BrenvikProcess.h"
#include "support/LogLines.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::test::flagging;

namespace {

// A01/ABC: a buy of 10 against a sell of 4, so the buy is cut; B01/XYZ: a buy and a sell that offset.
void buildContracts(test::TestDatabase& database, const QString& table) {
    createContractTable(database, table);
    // Each leg starts with its trade day and quantity: 10 bought on day 1, 4 sold on day 2. Over
    // both days the buy exceeds the sell, so one row is cut. On day 1 alone there is no sell to
    // set against it, which is why the run for 01-04-2022 expects 0 cuts.
    insertContractRows(database, table, {"A01", "ABC", "CE", "500"}, "1 10 -; 2 -4 -");
    // 6 bought and 6 sold on day 1 leave no remainder, so this contract adds to the flagged count
    // but not to the cut count, with or without a date.
    insertContractRows(database, table, {"B01", "XYZ", "PE", "100"}, "1 6 -; 1 -6 -");
}

// Gives the newest entry of a log that holds one JSON object per line. A log that cannot be opened
// gives an empty object, so the caller's comparisons fail on the missing fields.
QJsonObject lastLogLine(const QString& state) {
    QFile file(state + "/brenvik/runs.jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // trimmed() drops the newline that ends the log; without it split() would yield an empty last
    // element and the parse an empty object.
    return QJsonDocument::fromJson(file.readAll().trimmed().split('\n').last()).object();
}

} // namespace

class TestContractRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    // QtTest calls this after each data row, passed or failed, so a relative file name in one row
    // cannot resolve against the folder of the row before.
    void cleanup() { QDir::setCurrent(startFolder_); }

    void logAndSummaryShareTheFigures_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("flagged");
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("rowsChanged"); // counted where the statements are sent one by one
        QTest::newRow("one contract")
            << "DERIV" << QStringList{"flag-derivatives", "--client", "A01",      "--scrip", "ABC",
                                      "--option-type",    "CE",       "--strike", "500"}
            << 1 << 1 << true;
        QTest::newRow("every contract")
            << "DERIV" << QStringList{"flag-derivatives", "--all"} << 2 << 1 << true;
        QTest::newRow("every contract of a trade date")
            << "DERIV" << QStringList{"flag-derivatives", "--all", "--date", "01-04-2022"} << 2 << 0 << true;
        QTest::newRow("every contract in bulk")
            << "DERIV" << QStringList{"flag-derivatives", "--all", "--engine", "bulk"} << 2 << 1 << false;
        QTest::newRow("every commodity contract")
            << "COMMT" << QStringList{"flag-commodity", "--all"} << 2 << 1 << true;
    }

    void logAndSummaryShareTheFigures() {
        QFETCH(QString, table);
        QFETCH(QStringList, args);
        QFETCH(int, flagged);
        QFETCH(int, cut);
        QFETCH(bool, rowsChanged);
        test::TestDatabase database;
        buildContracts(database, table);
        const QString state = database.folder() + "/state";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The log goes into a folder of this row's own database, so its last line can only come
        // from the run started below.
        env.insert("XDG_STATE_HOME", state);
        // The run gets the bare file name of the database, which resolves only from this folder;
        // the dataSource checks below then expect the full path.
        QVERIFY(QDir::setCurrent(database.folder()));
        const test::BrenvikRun run =
            test::runBrenvik(args + QStringList{"--data-source", QFileInfo(database.path()).fileName(),
                                                "--table", table, "--json"},
                             env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonObject line = lastLogLine(state);
        QCOMPARE(line["command"].toString(), args.first());
        QCOMPARE(line["outcome"].toString(), "success");
        QCOMPARE(line["dataSource"].toString(), database.path());
        QCOMPARE(summary["dataSource"].toString(), database.path());

        const QJsonObject figures = line["figures"].toObject();
        QCOMPARE(figures["groupsFlagged"].toInt(), flagged);
        QCOMPARE(figures["rowsCut"].toInt(), cut);
        // Tests for the key, not its value: the bulk engine has to leave the figure out, and a
        // logged 0 would fail.
        QCOMPARE(figures.contains("rowsChanged"), rowsChanged);
        QVERIFY(figures["statementsSent"].toInt() > 0);
        // Walks the log's figures, so the summary may hold more than the log but not less: value()
        // of a missing key is undefined and equals no logged figure.
        for (auto figure = figures.begin(); figure != figures.end(); ++figure)
            QCOMPARE(summary.value(figure.key()), figure.value());
    }

    // A bulk run that fails says the database's own text in the log, as the other runs do.
    void aFailedBulkRunLogsTheDatabasesText() {
        test::TestDatabase database;
        buildContracts(database, "DERIV");
        // Takes away something the bulk run needs, so that the failure comes from the database and
        // its text names the sequence.
        database.run({"DROP SEQUENCE SYSADM.sysdbsequence"});
        const QString state = database.folder() + "/state";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_STATE_HOME", state);
        const test::BrenvikRun run = test::runBrenvik({"flag-derivatives", "--data-source", database.path(),
                                                       "--table", "DERIV", "--all", "--engine", "bulk"},
                                                      env);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = lastLogLine(state);
        QCOMPARE(line["outcome"].toString(), "failed");
        QVERIFY2(line["message"].toString().contains("sysdbsequence", Qt::CaseInsensitive),
                 qPrintable(line["message"].toString()));
        // What the operator reads on standard error must contain the logged message.
        QVERIFY2(test::messageText(run.err).contains(line["message"].toString()), qPrintable(run.err));
        QCOMPARE(line["figures"].toObject()["groupsFlagged"].toInt(), 0);
    }

private:
    // Read when the test object is built, before a test changes the folder.
    const QString startFolder_ = QDir::currentPath();
};

QTEST_GUILESS_MAIN(TestContractRuns)
#include "test_contract_runs.moc"
