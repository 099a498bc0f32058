// SIGINT and SIGTERM sent to a headless Process run in the middle of its pairs.
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace brenvik;

class TestProcessSignals : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aSignalStopsTheRunAfterThePair_data();
    void aSignalStopsTheRunAfterThePair();
    void aSignalInAnyStepEndsTheRunAsAStop_data();
    void aSignalInAnyStepEndsTheRunAsAStop();
    void aBulkRunStoppedInItsPairsSaysHowFarItGot_data();
    void aBulkRunStoppedInItsPairsSaysHowFarItGot();
};

namespace {

constexpr int pairCount = 1000;

QStringList processArgs(const QString& path) {
    return {"process", "--data-source", path, "--from", "01-04-2022", "--to", "30-04-2022"};
}

QString stagedFlags(const QString& path) {
    return test::sqlite3(path, "select trn_clientcd, trn_date, trn_qty, jdflag1 from TRN_JDFLAG2 "
                               "order by 1, 2, 3, 4");
}

// Pairs whose 'DL' rows are flagged only in part: none, whenever the run ended.
QString halfFlaggedPairs(const QString& path) {
    return test::sqlite3(path, "select count(*) from (select trn_clientcd from TRN_JDFLAG2 group by "
                               "trn_clientcd having count(jdflag1) not in (0, count(*)))");
}

// 'count' clients of one scrip each, a buy and a sell that sum to zero: the marking flags every pair, and
// no pair is left to walk.
void addZeroSumPairs(test::TestDatabase& database, int count) {
    QStringList clients;
    for (int i = 0; i < count; ++i)
        clients.append(QStringLiteral("Z%1").arg(i, 4, 10, QLatin1Char('0')));
    database.connection().begin();
    test::createTradeTables(database, clients);
    for (const QString& client : clients)
        test::addTrades(database,
                        {{client, "SC", "04-04-2022", 100, "DL"}, {client, "SC", "05-04-2022", -100, "DL"}});
    database.connection().commit();
}

} // namespace

void TestProcessSignals::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestProcessSignals::aSignalStopsTheRunAfterThePair_data() {
    // Two signals of one kind sent at once may reach the process as one: the second is another kind.
    QTest::addColumn<QList<int>>("signals_");
    QTest::newRow("SIGINT") << QList<int>{SIGINT};
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::newRow("a second signal ends it at once") << QList<int>{SIGINT, SIGTERM};
}

// The trace is a pipe that the test stops reading once the first pair is under way: the run then blocks
// on it within the pairs, where the signal reaches it.
void TestProcessSignals::aSignalStopsTheRunAfterThePair() {
    QFETCH(QList<int>, signals_);
    test::TestDatabase database;
    test::addCrossingPairs(database, pairCount);
    const QString uninterrupted = database.folder() + "/uninterrupted.db";
    QCOMPARE(test::sqlite3(database.path(), ".backup '" + uninterrupted + "'"), QString());
    test::PipedRun piped(database.folder(), processArgs(database.path()));
    QVERIFY2(piped.readUntil(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where "),
             "the run ended before its first pair");
    const QString err = piped.stop(signals_);
    const QProcess& run = piped.process;
    QCOMPARE(run.state(), QProcess::NotRunning);

    if (signals_.size() == 1) {
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 128 + signals_[0]);
        QVERIFY2(err.startsWith("brenvik: stopped after "), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral(" of %1 groups: no archive table was written\n").arg(pairCount)),
                 qPrintable(err));
        const int done = err.section(' ', 3, 3).toInt(); // brenvik: stopped after N
        QVERIFY2(done >= 1 && done < pairCount, qPrintable(err));
        QCOMPARE(test::sqlite3(database.path(), "select count(distinct trn_clientcd) from TRN_JDFLAG2 "
                                                "where jdflag1 is not null"),
                 QString::number(done));
    } else {
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        QVERIFY(signals_.contains(run.exitCode()));
    }
    QCOMPARE(halfFlaggedPairs(database.path()), "0");
    QCOMPARE(test::sqlite3(database.path(),
                           "select count(*) from sqlite_master where name = 'TRN_JDFLAG2_30042022'"),
             "0");

    // A rerun flags as a run never interrupted does.
    const test::BrenvikResult rerun = test::runBrenvik(processArgs(database.path()));
    QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.err));
    const test::BrenvikResult reference = test::runBrenvik(processArgs(uninterrupted));
    QVERIFY2(reference.exitCode == 0, qPrintable(reference.err));
    QCOMPARE(stagedFlags(database.path()), stagedFlags(uninterrupted));
}

void TestProcessSignals::aSignalInAnyStepEndsTheRunAsAStop_data() {
    QTest::addColumn<QString>("statement"); // the signal goes once the run has sent it
    QTest::addColumn<int>("signal_");
    QTest::newRow("the snapshot, SIGTERM") << " create  TABLE SYSADM.TRNMAST_GREEK " << SIGTERM;
    QTest::newRow("the staging table, SIGINT") << " CREATE TABLE SYSADM.TRN_JDFLAG2 " << SIGINT;
    QTest::newRow("the marking's list, SIGINT") << "select sum(trn_qty),trn_clientcd " << SIGINT;
    QTest::newRow("a marking update, SIGTERM")
        << "UPDATE SYSADM.TRN_JDFLAG2  SET JDFLAG1 ='DL' WHERE trn_clientcd='Z0100'" << SIGTERM;
}

// With no pair left to walk, nothing waits for a pair to ask about a stop: the run must still end as
// stopped, whatever step the signal came in, with no pair flagged in part and no archive table.
void TestProcessSignals::aSignalInAnyStepEndsTheRunAsAStop() {
    QFETCH(QString, statement);
    QFETCH(int, signal_);
    test::TestDatabase database;
    addZeroSumPairs(database, pairCount);
    // An earlier run leaves the tables a rebuild cut short must leave in place.
    QStringList earlier = processArgs(database.path());
    earlier.last() = "29-04-2022";
    const test::BrenvikResult before = test::runBrenvik(earlier);
    QVERIFY2(before.exitCode == 0, qPrintable(before.err));
    const QString uninterrupted = database.folder() + "/uninterrupted.db";
    QCOMPARE(test::sqlite3(database.path(), ".backup '" + uninterrupted + "'"), QString());
    test::PipedRun piped(database.folder(), processArgs(database.path()));
    QVERIFY2(piped.readUntil(statement), "the run ended before the statement");
    const QString err = piped.stop({signal_});
    const QProcess& run = piped.process;
    QCOMPARE(run.state(), QProcess::NotRunning);
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 128 + signal_, qPrintable(err));
    QVERIFY2(err.startsWith("brenvik: stopped ") && err.endsWith(": no archive table was written\n"),
             qPrintable(err));
    QCOMPARE(halfFlaggedPairs(database.path()), "0");
    QCOMPARE(test::sqlite3(database.path(),
                           "select count(*) from sqlite_master where name = 'TRN_JDFLAG2_30042022'"),
             "0");
    QCOMPARE(test::sqlite3(database.path(), "pragma integrity_check"), "ok");

    const test::BrenvikResult rerun = test::runBrenvik(processArgs(database.path()));
    QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.err));
    const test::BrenvikResult reference = test::runBrenvik(processArgs(uninterrupted));
    QVERIFY2(reference.exitCode == 0, qPrintable(reference.err));
    QCOMPARE(stagedFlags(database.path()), stagedFlags(uninterrupted));
}

void TestProcessSignals::aBulkRunStoppedInItsPairsSaysHowFarItGot_data() {
    QTest::addColumn<bool>("quiet"); // a quiet bulk run does not count its pairs
    QTest::addColumn<int>("signal_");
    QTest::newRow("counted, SIGINT") << false << SIGINT;
    QTest::newRow("not counted, SIGTERM") << true << SIGTERM;
}

// The bulk engine writes its flags in batches of whole pairs (the first one once about 50,000 rows wait):
// the signal comes while the run waits to trace its first batch, the run then writes that batch and stops.
// The message gives the pairs reached and, where the run counted them, the true total.
void TestProcessSignals::aBulkRunStoppedInItsPairsSaysHowFarItGot() {
    QFETCH(bool, quiet);
    QFETCH(int, signal_);
    constexpr int bulkPairs = 30000; // a buy cut and its sell flagged: three rows of a batch each
    test::TestDatabase database;
    test::addCrossingPairs(database, bulkPairs);
    QStringList args = processArgs(database.path()) + QStringList{"--engine", "bulk"};
    if (quiet)
        args.append("--quiet");
    test::PipedRun piped(database.folder(), args);
    QVERIFY2(piped.readUntil("select rowid,"), "the run ended before its pairs");
    piped.fillPipe();
    QProcess& run = piped.process;
    QVERIFY2(!run.waitForFinished(200), "the run ended before its first batch");
    const QString err = piped.stop({signal_});
    QCOMPARE(run.state(), QProcess::NotRunning);
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 128 + signal_, qPrintable(err));

    const QString flaggedPairs = test::sqlite3(
        database.path(), "select count(distinct trn_clientcd) from TRN_JDFLAG2 where jdflag1 is not null");
    const int done = flaggedPairs.toInt();
    QVERIFY2(done > 0 && done < bulkPairs, qPrintable(flaggedPairs));
    const QString reached = quiet ? QStringLiteral("%1 groups (the total was not counted)").arg(done)
                                  : QStringLiteral("%1 of %2 groups").arg(done).arg(bulkPairs);
    QCOMPARE(err.section('\n', -2, -2),
             "brenvik: stopped after " + reached + ": no archive table was written");
    QCOMPARE(halfFlaggedPairs(database.path()), "0");
    QCOMPARE(test::sqlite3(database.path(),
                           "select count(*) from sqlite_master where name = 'TRN_JDFLAG2_30042022'"),
             "0");
}

QTEST_GUILESS_MAIN(TestProcessSignals)
#include "test_process_signals.moc"
