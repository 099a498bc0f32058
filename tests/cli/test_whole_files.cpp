// --report and --matches are put in place only by a run that ends whole: a run stopped by a signal,
// refused by a database another process holds, or cut short by a full disk leaves under the names what
// was there before, says so, and leaves no file of its own behind.
#include "support/BrenvikProcess.h"
#include "support/LogLines.h"
#include "support/OtherProcesses.h"

#include "support/LogLines.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace brenvik;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The run of BrenvikProcess (OtherProcesses has one of the same name).
test::BrenvikRun run(const QStringList& args) {
    return test::runBrenvik(args, QProcessEnvironment::systemEnvironment());
}

const QByteArray previous = "client,scrip\nfrom,an earlier whole run\n";

} // namespace

class TestWholeFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void onlyAWholeRunPutsItsFilesInPlace_data() {
        QTest::addColumn<QStringList>("command"); // on the sample database, with --report and --matches
        // "signal": SIGINT once the first pair is under way (the trace a pipe the test reads);
        // "held": another process holds the database's write lock all through.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("why");
        const QStringList process{"process", "--from", "01-04-2022", "--to", "30-04-2022"};
        QTest::newRow("process stopped by SIGINT")
            << process << "signal" << 130 << "the run was stopped before its end";
        QTest::newRow("process refused at the snapshot")
            << process << "held" << 1 << "the run failed before its end";
        QTest::newRow("bulk process refused at the snapshot")
            << process + QStringList{"--engine", "bulk"} << "held" << 1 << "the run failed before its end";
        QTest::newRow("flag-derivatives refused at its first contract")
            << QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all"} << "held" << 1
            << "the run failed before its end";
    }

    void onlyAWholeRunPutsItsFilesInPlace() {
        QFETCH(QStringList, command);
        QFETCH(QString, how);
        QFETCH(int, exitCode);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString database = dir.filePath("F.db");
        QCOMPARE(run({"demo", "--data-source", database}).exitCode, 0);
        const QString report = dir.filePath("report.csv");
        const QString matches = dir.filePath("matches.csv");
        QFile earlier(report);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(previous);
        earlier.close();
        const QStringList args =
            command + QStringList{"--data-source", database, "--report", report, "--matches", matches};

        int status = -1;
        QString err;
        if (how == "signal") {
            test::PipedRun piped(dir.path(), args);
            QVERIFY2(piped.readUntil(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where "),
                     "the run ended before its first pair");
            QCOMPARE(::kill(pid_t(piped.process.processId()), SIGINT), 0);
            piped.finish();
            QCOMPARE(piped.process.exitStatus(), QProcess::NormalExit);
            status = piped.process.exitCode();
            err = test::withoutLogTimes(QString::fromUtf8(piped.process.readAllStandardError()));
            QVERIFY(QFile::remove(dir.filePath("trace.pipe")));
        } else {
            const test::HeldWriteLock held(database);
            const test::BrenvikRun result = run(args);
            status = result.exitCode;
            err = result.err;
        }

        QCOMPARE(status, exitCode);
        QVERIFY2(err.contains("brenvik: The report was not written: " + why), qPrintable(err));
        QVERIFY2(err.contains("brenvik: The matches were not written: " + why), qPrintable(err));
        QCOMPARE(contentOf(report), previous);
        QVERIFY(!QFile::exists(matches));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left.filter(QRegularExpression("^(?!F\\.db)")), QStringList{"report.csv"});
    }

    // A file system with little room left: where the database is on it, the run fails at the snapshot or
    // the staging; where only the files are, the run ends whole and its files cannot be written. Neither
    // leaves a file under the names.
    void aFullDiskLeavesNoFile_data() {
        QTest::addColumn<bool>("databaseThere");
        QTest::addColumn<int>("roomLeft"); // KB: less than the snapshot needs, or than the files
        QTest::addColumn<QString>("why");
        QTest::newRow("the database and the files on it") << true << 200 << "the run failed before its end";
        QTest::newRow("only the files on it") << false << 16 << "cannot write ";
    }

    void aFullDiskLeavesNoFile() {
        QFETCH(bool, databaseThere);
        QFETCH(int, roomLeft);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString full = dir.filePath("full");
        QVERIFY(QDir().mkdir(full));
        if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("no tmpfs can be mounted here (a full file system needs root)");
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(full).constData(), MNT_DETACH); });
        const QString database = (databaseThere ? full : dir.path()) + "/F.db";
        QCOMPARE(run({"demo", "--data-source", database}).exitCode, 0);
        struct statvfs room {};
        QCOMPARE(::statvfs(QFile::encodeName(full).constData(), &room), 0);
        QFile filler(full + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.resize(0));
        const QByteArray block(4096, 'x');
        for (qint64 left = qint64(room.f_bavail) * qint64(room.f_frsize) - roomLeft * 1024; left > 0;
             left -= block.size())
            QCOMPARE(filler.write(block), qint64(block.size()));
        QVERIFY(filler.flush());
        filler.close();

        const test::BrenvikRun result =
            run({"process", "--data-source", database, "--from", "01-04-2022", "--to", "30-04-2022",
                 "--report", full + "/report.csv", "--matches", full + "/matches.csv"});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("brenvik: The report was not written: " + why), qPrintable(result.err));
        QVERIFY2(result.err.contains("brenvik: The matches were not written: " + why),
                 qPrintable(result.err));
        QStringList left = QDir(full).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left.filter(QRegularExpression("^(?!F\\.db|filler)")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWholeFiles)
#include "support/LogLines.h"
#include "test_whole_files.moc"
