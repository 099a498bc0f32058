// One run at a time on an embedded database, between real processes.
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>

using namespace brenvik;

class TestRunLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aSecondCommandIsRefusedWhileARunWorks_data();
    void aSecondCommandIsRefusedWhileARunWorks();
    void aKilledRunLeavesNoStaleLock();
};

namespace {

void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "OS", "04-04-2022", 10, "DL"},
                               {"A1", "OS", "05-04-2022", -4, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "03-05-2022", -120, "DL"}});
}

QStringList processArgs(const test::TestDatabase& database, const QString& toDate) {
    return {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", toDate};
}

// A Process run in a process of its own, held up at its first write by another process's write lock:
// it has taken the run lock and waits there until the write lock is released.
struct HeldUpRun {
    explicit HeldUpRun(test::TestDatabase& database)
        : writeLock(database.path()) {
        run.start(qEnvironmentVariable("BRENVIK_BINARY"), processArgs(database, "31-05-2022"));
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(test::runLockHolder(database.path()) == run.processId(), 60000);
    }
    test::HeldWriteLock writeLock;
    QProcess run;
};

} // namespace

void TestRunLock::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestRunLock::aSecondCommandIsRefusedWhileARunWorks_data() {
    QTest::addColumn<QStringList>("command"); // after --data-source
    QTest::newRow("a second Process run")
        << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022"};
    QTest::newRow("a flag command") << QStringList{"flag-derivatives", "--table", "DERIV", "--all"};
}

void TestRunLock::aSecondCommandIsRefusedWhileARunWorks() {
    QFETCH(QStringList, command);
    test::TestDatabase database;
    buildTrades(database);
    HeldUpRun first(database);
    if (QTest::currentTestFailed())
        return;

    const QString trace = database.folder() + "/second.jsonl";
    const test::BrenvikResult second = test::runBrenvik(
        QStringList{command.first(), "--data-source", database.path(), "--trace", trace} + command.mid(1));
    QCOMPARE(second.exitCode, 1);
    const QRegularExpression refusal(
        QStringLiteral(
            "^brenvik: Another run is working on %1 \\(process ID %2, started \\d\\d:\\d\\d:\\d\\d\\)\n$")
            .arg(QRegularExpression::escape(database.path()))
            .arg(first.run.processId()));
    QVERIFY2(refusal.match(second.err).hasMatch(), qPrintable(second.err));
    QCOMPARE(QFile(trace).size(), 0);

    // The first run, let go, finishes whole: May's archive with both months' pairs flagged.
    first.writeLock.release();
    QVERIFY(first.run.waitForFinished(300000));
    QVERIFY2(first.run.exitCode() == 0, first.run.readAllStandardError().constData());
    QCOMPARE(database.scalar("SELECT MIN(REPDATE) || ' ' || MAX(REPDATE) || ' ' || COUNT(*) || ' ' || "
                             "COUNT(JDFLAG1) FROM SYSADM.TRN_JDFLAG2_31052022"),
             "01-04-2022-31-05-2022 01-04-2022-31-05-2022 6 6");
    QCOMPARE(test::pairRows(database.connection(), "TRN_JDFLAG2_31052022", "B2", "CR"),
             (QStringList{"01-04 100 DL", "03-05 -100 DL", "03-05 -20 SP"}));
}

void TestRunLock::aKilledRunLeavesNoStaleLock() {
    test::TestDatabase database;
    buildTrades(database);
    {
        HeldUpRun first(database);
        if (QTest::currentTestFailed())
            return;
        first.run.kill();
        QVERIFY(first.run.waitForFinished(60000));
    }
    const test::BrenvikResult next = test::runBrenvik(processArgs(database, "30-04-2022"));
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY(next.out.endsWith("Brokerage Flag Successfully Updated\n"));
}

QTEST_GUILESS_MAIN(TestRunLock)
#include "test_run_lock.moc"
