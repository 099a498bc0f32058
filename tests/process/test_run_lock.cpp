// One run at a time on an embedded database, between real processes.
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace brenvik;

// Each test holds a first run at work in a child process and starts the brenvik binary a second
// time on the same database. The lock has to work between processes, so both runs are real
// commands rather than calls within the test.
class TestRunLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aSecondCommandIsRefusedWhileARunWorks_data();
    void aSecondCommandIsRefusedWhileARunWorks();
    void aKilledRunLeavesNoStaleLock();
    void everyNameOfTheFileMeetsTheLock_data();
    void everyNameOfTheFileMeetsTheLock();
    void aDeletedLockFileLetsNoSecondRunIn();
};

namespace {

// The sale of 120 in May is larger than the April purchase of 100, so a run up to 31-05-2022 has
// to split it, while a run up to 30-04-2022 leaves it out. The different to-dates also give the
// two runs different archive names.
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
// The refusal of a second run while 'holder' works on the file, under the name the second run gave.
QRegularExpression refusalOf(const QString& name, qint64 holder) {
    // The name is escaped because a path holds characters such as dots that mean something in a
    // pattern. The start time can't be known beforehand, so only its shape is matched, and the
    // anchors rule out other output around the message.
    return QRegularExpression(
        QStringLiteral(
            "^brenvik: Another run is working on %1 \\(process ID %2, started \\d\\d:\\d\\d:\\d\\d\\)\n$")
            .arg(QRegularExpression::escape(name))
            .arg(holder));
}

// The order of the members matters: writeLock is taken before run is started, and on destruction
// run goes first. QProcess kills a child that is still running when it is destroyed, so a test
// that returns early ends the held-up run before the write lock is let go.
struct HeldUpRun {
    // A failed QVERIFY here returns from the constructor only, and the test would carry on with a
    // half-made object. That is why the tests look at currentTestFailed() right after making one.
    explicit HeldUpRun(test::TestDatabase& database)
        : writeLock(database.path()) {
        run.start(qEnvironmentVariable("BRENVIK_BINARY"), processArgs(database, "31-05-2022"));
        QVERIFY(run.waitForStarted());
        // waitForStarted() tells only that the process exists. Polling until the run lock names
        // the child's process ID makes sure that the second command meets a lock already taken.
        QTRY_VERIFY_WITH_TIMEOUT(test::runLockHolder(database.path()) == run.processId(), 60000);
    }
    test::HeldWriteLock writeLock;
    QProcess run;
};

} // namespace

// Runs once before the tests; if it fails, Qt Test skips them all, so a missing binary shows up as
// one clear message.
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
    // The subcommand has to come first, so the shared options are put between it and the rest of
    // the row's arguments.
    const test::BrenvikResult second = test::runBrenvik(
        QStringList{command.first(), "--data-source", database.path(), "--trace", trace} + command.mid(1));
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(refusalOf(database.path(), first.run.processId()).match(second.err).hasMatch(),
             qPrintable(second.err));
    // QFile::size() gives 0 for an empty file and also for one that doesn't exist, so this holds
    // whether or not the refused command got as far as creating its trace.
    QCOMPARE(QFile(trace).size(), 0);

    // The first run, let go, finishes whole: May's archive with both months' pairs flagged.
    first.writeLock.release();
    // The write lock has to be released before this wait, as the child can't get past its first
    // write until then.
    QVERIFY(first.run.waitForFinished(300000));
    QVERIFY2(first.run.exitCode() == 0, first.run.readAllStandardError().constData());
    // Equal MIN and MAX show that all rows carry one report tag. COUNT(JDFLAG1) skips nulls, so 6
    // beside 6 means that no row is left without a flag.
    QCOMPARE(database.scalar("SELECT MIN(REPDATE) || ' ' || MAX(REPDATE) || ' ' || COUNT(*) || ' ' || "
                             "COUNT(JDFLAG1) FROM SYSADM.TRN_JDFLAG2_31052022"),
             "01-04-2022-31-05-2022 01-04-2022-31-05-2022 6 6");
    // Of the 120 sold in May, 100 close the April purchase and are flagged DL; the remaining 20
    // become a row of their own, flagged SP.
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
        // On Unix kill() sends SIGKILL, which the child can't catch, so none of its own cleanup
        // runs. The lock has to vanish with the process itself.
        first.run.kill();
        QVERIFY(first.run.waitForFinished(60000));
    }
    // Started after the block above has ended, because leaving it destroys the HeldUpRun and with
    // it the write lock that would hold up this run too.
    const test::BrenvikResult next = test::runBrenvik(processArgs(database, "30-04-2022"));
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY(next.out.endsWith("Brokerage Flag Successfully Updated\n"));
}

void TestRunLock::everyNameOfTheFileMeetsTheLock_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a hard link") << "hard link";
    QTest::newRow("a symbolic link") << "symbolic link";
    QTest::newRow("a relative path") << "relative path";
}

// The second run names the file another way; it is refused before it sends anything, and the first run
// ends whole.
void TestRunLock::everyNameOfTheFileMeetsTheLock() {
    QFETCH(QString, kind);
    test::TestDatabase database;
    buildTrades(database);
    QString name = database.folder() + "/other-name.db";
    // A symbolic link or a relative path can be resolved to the real path, but a hard link is an
    // equal name for the same file, so comparing resolved paths would not find the lock. The links
    // are made once buildTrades has filled the database.
    if (kind == "hard link")
        QCOMPARE(::link(QFile::encodeName(database.path()).constData(), QFile::encodeName(name).constData()),
                 0);
    else if (kind == "symbolic link")
        QVERIFY(QFile::link(database.path(), name));
    else
        name = QDir::current().relativeFilePath(database.path());
    HeldUpRun first(database);
    if (QTest::currentTestFailed())
        return;

    const QString trace = database.folder() + "/second.jsonl";
    const test::BrenvikResult second = test::runBrenvik(
        {"process", "--data-source", name, "--trace", trace, "--from", "01-04-2022", "--to", "30-04-2022"});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("(process ID %1, started ").arg(first.run.processId())) &&
                 second.err.startsWith("brenvik: Another run is working on "),
             qPrintable(second.err));
    QCOMPARE(QFile(trace).size(), 0);

    first.writeLock.release();
    QVERIFY(first.run.waitForFinished(300000));
    QVERIFY2(first.run.exitCode() == 0, first.run.readAllStandardError().constData());
    // The April archive would be the second run's work, since the first run writes the one for
    // 31-05-2022.
    QCOMPARE(test::sqlite3(database.path(), "select count(*) from sqlite_master where name = "
                                            "'TRN_JDFLAG2_30042022'"),
             "0");
    QCOMPARE(test::sqlite3(database.path(), "pragma integrity_check"), "ok");
}

// Whatever files lie beside the database, deleting them does not release the lock.
void TestRunLock::aDeletedLockFileLetsNoSecondRunIn() {
    test::TestDatabase database;
    buildTrades(database);
    HeldUpRun first(database);
    if (QTest::currentTestFailed())
        return;
    // The result is ignored on purpose of the check: the test holds whether or not a file of that
    // name exists.
    QFile::remove(database.path() + ".lock");

    const test::BrenvikResult second = test::runBrenvik(processArgs(database, "30-04-2022"));
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(refusalOf(database.path(), first.run.processId()).match(second.err).hasMatch(),
             qPrintable(second.err));
    first.writeLock.release();
    QVERIFY(first.run.waitForFinished(300000));
    QVERIFY2(first.run.exitCode() == 0, first.run.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(TestRunLock)
#include "test_run_lock.moc"
