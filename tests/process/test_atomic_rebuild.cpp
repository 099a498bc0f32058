// A rebuild that fails half-way on the embedded database leaves the previous run's table as it was.
#include "db/DbError.h"
#include "process/ArchiveStep.h"
#include "process/ProcessRun.h"
#include "process/SnapshotStep.h"
#include "process/StagingStep.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"

#include "support/OtherProcesses.h"

#include <QProcess>
#include <QTest>

using namespace brenvik;

class TestAtomicRebuild : public QObject {
    Q_OBJECT

private slots:
    void aFailedRebuildLeavesThePreviousTable_data();
    void aFailedRebuildLeavesThePreviousTable();
    void aKillDuringTheStagingRebuildLeavesThePreviousTable();
};

namespace {

void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "OS", "04-04-2022", 10, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"}});
}

std::unique_ptr<process::ProcessStep> stepNamed(const QString& name) {
    if (name == "snapshot")
        return std::make_unique<process::SnapshotStep>();
    if (name == "staging")
        return std::make_unique<process::StagingStep>();
    return std::make_unique<process::ArchiveStep>();
}

// The table's rows, and its index where it has one, as one text.
QString tableState(test::TestDatabase& database, const QString& table) {
    if (!process::TableExists(database.connection(), table, "SYSADM"))
        return "no table";
    return database.scalar("SELECT COUNT(*) FROM SYSADM." + table) + " rows, index " +
           database.scalar(
               "SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table +
               "'");
}

} // namespace

void TestAtomicRebuild::aFailedRebuildLeavesThePreviousTable_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("sabotage"); // makes the re-create fail after the drop
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("failure");
    QTest::newRow("snapshot, the trade master gone") << "snapshot"
                                                     << "DROP TABLE SYSADM.trnmast"
                                                     << "TRNMAST_GREEK"
                                                     << "trnmast";
    QTest::newRow("staging table, the client master gone") << "staging"
                                                           << "DROP TABLE SYSADM.partymst"
                                                           << "TRN_JDFLAG2"
                                                           << "partymst";
    QTest::newRow("archive, the staging table gone") << "archive"
                                                     << "DROP TABLE SYSADM.TRN_JDFLAG2"
                                                     << "TRN_JDFLAG2_30042022"
                                                     << "TRN_JDFLAG2";
}

void TestAtomicRebuild::aFailedRebuildLeavesThePreviousTable() {
    QFETCH(QString, step);
    QFETCH(QString, sabotage);
    QFETCH(QString, table);
    QFETCH(QString, failure);
    test::TestDatabase database;
    buildTrades(database);
    db::Connection& connection = database.connection();
    process::RunContext first(connection, "01-04-2022", "30-04-2022");
    process::ProcessRun().run(first);
    const QString before = tableState(database, table);

    database.run({sabotage});
    QStringList sent;
    connection.setTraceHook([&sent](const QString& sql) { sent << sql; });
    process::ProcessSteps steps;
    steps.push_back(stepNamed(step));
    process::RunContext again(connection, "01-04-2022", "30-04-2022");
    try {
        process::ProcessRun(std::move(steps)).run(again);
        QFAIL("the rebuild did not fail");
    } catch (const db::DbError& error) {
        QVERIFY2(error.databaseText().contains(failure, Qt::CaseInsensitive), qPrintable(error.message()));
    }
    connection.setTraceHook({});

    QVERIFY2(sent.filter(QRegularExpression("^ ?drop ", QRegularExpression::CaseInsensitiveOption)).size() ==
                 1,
             qPrintable(sent.join('\n'))); // the drop was sent, and undone with the re-create
    QVERIFY(!connection.inTransaction());
    QVERIFY(process::TableExists(connection, table, "SYSADM"));
    QCOMPARE(tableState(database, table), before);
}

// The run is killed as soon as it has sent the staging table's CREATE (the trace is a pipe read up to
// it), while that statement is at work on 200,000 trades or before it: the drop is undone with it.
void TestAtomicRebuild::aKillDuringTheStagingRebuildLeavesThePreviousTable() {
    test::TestDatabase database;
    test::createTradeTables(database, {});
    QCOMPARE(
        test::sqlite3(database.path(),
                      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999) "
                      "INSERT INTO trnmast (fund_flag, TRN_DATE, TRN_CLIENTCD, TRN_SCRIP, TRN_QTY, "
                      "TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE) SELECT 'Y', '2022-04-' || printf('%02d', 1 + "
                      "i % 28) || ' 00:00:00', 'C' || (i % 2000), 'S' || (i % 7), 10 - 17 * (i % 2), 10, "
                      "10, 'DL' FROM n; INSERT INTO partymst (par_code) SELECT DISTINCT TRN_CLIENTCD FROM "
                      "trnmast;"),
        QString());
    process::ProcessSteps steps;
    steps.push_back(std::make_unique<process::SnapshotStep>());
    steps.push_back(std::make_unique<process::StagingStep>());
    process::RunContext first(database.connection(), "01-04-2022", "30-04-2022");
    process::ProcessRun(std::move(steps)).run(first);
    const QString before = tableState(database, "TRN_JDFLAG2");

    test::PipedRun run(database.folder(), {"process", "--data-source", database.path(), "--from",
                                           "01-04-2022", "--to", "30-04-2022"});
    QVERIFY2(run.readUntil(" CREATE TABLE SYSADM.TRN_JDFLAG2 "),
             "the run ended before it built the staging table");
    run.process.kill();
    run.finish();
    QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);

    QCOMPARE(test::sqlite3(database.path(), "pragma integrity_check"), "ok");
    // The previous table, or (the kill came after the commit) the same rebuilt whole.
    QCOMPARE(tableState(database, "TRN_JDFLAG2"), before);
}

QTEST_GUILESS_MAIN(TestAtomicRebuild)
#include "test_atomic_rebuild.moc"
