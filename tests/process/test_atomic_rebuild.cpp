// A rebuild that fails half-way on the embedded database leaves the previous run's table as it was.
#include "db/DbError.h"
#include "process/ArchiveStep.h"
#include "process/ProcessRun.h"
#include "process/SnapshotStep.h"
#include "process/StagingStep.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"

#include "support/OtherProcesses.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace brenvik;

class TestAtomicRebuild : public QObject {
    Q_OBJECT

private slots:
    void aFailedRebuildLeavesThePreviousTable_data();
    void aFailedRebuildLeavesThePreviousTable();
    void aKillDuringTheStagingRebuildLeavesThePreviousTable();
    void theSnapshotAndTheStagingTableStayOfOneRun_data();
    void theSnapshotAndTheStagingTableStayOfOneRun();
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

// 200,000 trades spread over the days from 01-04-2022 on, with their clients: enough for the staging
// table to take a while to build.
void buildManyTrades(test::TestDatabase& database, int days) {
    test::createTradeTables(database, {});
    QCOMPARE(
        test::sqlite3(
            database.path(),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199999) INSERT "
                "INTO trnmast (fund_flag, TRN_DATE, TRN_CLIENTCD, TRN_SCRIP, TRN_QTY, TRN_MKTRATE, "
                "TRN_NETRATE, TRN_BROKTYPE) SELECT 'Y', date('2022-04-01', '+' || (i % %1) || ' days') || "
                "' 00:00:00', 'C' || (i % 2000), 'S' || (i % 7), 10 - 17 * (i % 3), 10 + i % 5, 10, CASE "
                "WHEN i % 11 = 0 THEN 'NN' ELSE 'DL' END FROM n; INSERT INTO partymst (par_code) SELECT "
                "DISTINCT TRN_CLIENTCD FROM trnmast;")
                .arg(days)),
        QString());
}

// A small file system of its own (tmpfs), which only root may mount; unmounted with the object.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& where, qint64 bytes)
        : where_(where) {
        QDir().mkpath(where);
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes),
                                               "tmpfs", where}) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            QProcess::execute("umount", {"-l", where_});
    }
    bool mounted() const { return mounted_; }
    // Writes a file until the file system has no room left.
    void fill() const {
        QFile filler(where_ + "/filler");
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, '\0');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void makeRoom() const { QFile::remove(where_ + "/filler"); }

private:
    QString where_;
    bool mounted_ = false;
};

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
    buildManyTrades(database, 28);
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

void TestAtomicRebuild::theSnapshotAndTheStagingTableStayOfOneRun_data() {
    QTest::addColumn<QString>("fault"); // once the run has sent the staging table's CREATE
    QTest::newRow("killed") << "kill";
    QTest::newRow("disk full") << "full";
}

// After a finished run to 30-04-2022, a run to 31-05-2022 is killed, or finds its disk full, while it
// builds the staging table from its new snapshot: the two tables stay of one run (the finished one, or
// the new one whole if its commit came first), and the check of the finished result still holds.
void TestAtomicRebuild::theSnapshotAndTheStagingTableStayOfOneRun() {
    QFETCH(QString, fault);
    test::TestDatabase source;
    buildManyTrades(source, 56); // to 26-05-2022
    QString path = source.path();
    std::unique_ptr<SmallFileSystem> small;
    if (fault == "full") {
        small = std::make_unique<SmallFileSystem>(source.folder() + "/small",
                                                  8 * QFileInfo(source.path()).size() + (64 << 20));
        if (!small->mounted())
            QSKIP("mounting a small file system needs root");
        path = source.folder() + "/small/book.db";
        QCOMPARE(test::sqlite3(source.path(), "VACUUM INTO '" + path + "'"), QString());
    }
    const QStringList process{"process", "--data-source", path, "--from", "01-04-2022"};
    const test::BrenvikResult finished = test::runBrenvik(process + QStringList{"--to", "30-04-2022"});
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));

    test::PipedRun run(source.folder(), process + QStringList{"--to", "31-05-2022"});
    QVERIFY2(run.readUntil(" CREATE TABLE SYSADM.TRN_JDFLAG2 "),
             "the run ended before it built the staging table");
    if (fault == "kill")
        run.process.kill();
    else
        small->fill();
    run.finish();
    if (fault == "kill") {
        QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);
    } else {
        const QString err = QString::fromUtf8(run.process.readAllStandardError());
        QCOMPARE(run.process.exitCode(), 1);
        QVERIFY2(err.contains("full"), qPrintable(err));
        small->makeRoom();
    }

    QCOMPARE(test::sqlite3(path, "pragma integrity_check"), "ok");
    const QString staged = test::sqlite3(path, "SELECT DISTINCT repdate FROM TRN_JDFLAG2");
    const QString snapshotEnd = test::sqlite3(path, "SELECT substr(max(TRN_DATE), 1, 10) FROM TRNMAST_GREEK");
    QVERIFY2((staged == "01-04-2022-30-04-2022" && snapshotEnd == "2022-04-30") ||
                 (staged == "01-04-2022-31-05-2022" && snapshotEnd == "2022-05-26"),
             qPrintable(staged + " staged from a snapshot to " + snapshotEnd));
    const test::BrenvikResult verify = test::runBrenvik({"verify", "--data-source", path});
    QVERIFY2(verify.exitCode == 0 && verify.out.endsWith("All checks hold.\n"),
             qPrintable(verify.out + verify.err));
}

QTEST_GUILESS_MAIN(TestAtomicRebuild)
#include "test_atomic_rebuild.moc"
