// brenvik verify only reads the embedded file: its bytes, its journal mode and its write-ahead log stay
// as they were, and a file that cannot be written (a read-only file in a read-only folder) is checked all
// the same.
#include "sample/SampleDatabase.h"
#include "support/OtherProcesses.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <unistd.h>

using namespace brenvik;

namespace {

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(no file)";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The sample database after a finished run over April, in the journal mode asked for. In WAL mode a
// change is left in the log, not copied into the file, as another connection may leave it.
QString processedSample(const QTemporaryDir& dir, const QString& journalMode) {
    const QString path = dir.filePath("VAZERIV.db");
    sample::createSampleDatabase(path);
    const test::BrenvikResult run = test::runBrenvik(
        QStringList{"process", "--data-source", path, "--from", "01-04-2022", "--to", "30-04-2022"});
    if (run.exitCode != 0)
        qFatal("the run failed: %s", qPrintable(run.err));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const std::string setup = "PRAGMA journal_mode=" + journalMode.toStdString() + ";";
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    if (journalMode == "wal") {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        char* error = nullptr;
        if (sqlite3_exec(db,
                         "PRAGMA wal_autocheckpoint=0; CREATE TABLE aside(x); INSERT INTO aside VALUES (1)",
                         nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("cannot leave a change in the log: %s", error);
    }
    sqlite3_close(db);
    return path;
}

// The command that runs brenvik as an unprivileged user where the tests run as root (as in CI, where
// file permissions do not bite root); empty where there is no way to drop privileges.
QStringList asUnprivileged() {
    const QString binary = qEnvironmentVariable("BRENVIK_BINARY");
    if (geteuid() != 0)
        return {binary};
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (!setpriv.isEmpty())
        return {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", binary};
    const QString runuser = QStandardPaths::findExecutable("runuser");
    if (!runuser.isEmpty())
        return {runuser, "-u", "nobody", "--", binary};
    return {};
}

} // namespace

class TestVerifyLeavesFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void journalModes_data() {
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log with a change in it") << "wal";
    }

    // The file, its log and its journal mode are byte for byte as before, and the check holds.
    void leavesTheFileAsItWas_data() { journalModes_data(); }
    void leavesTheFileAsItWas() {
        QFETCH(QString, journalMode);
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-file-XXXXXX");
        const QString path = processedSample(dir, journalMode);
        const QByteArray file = checksum(path), log = checksum(path + "-wal");
        QCOMPARE(QFileInfo(path + "-wal").size() > 0, journalMode == "wal");

        const test::BrenvikResult verify = test::runBrenvik(QStringList{"verify", "--data-source", path});
        QVERIFY2(verify.exitCode == 0 && verify.out.endsWith("All checks hold.\n"),
                 qPrintable(verify.out + verify.err));
        QCOMPARE(checksum(path), file);
        QCOMPARE(checksum(path + "-wal"), log);
        QCOMPARE(test::sqlite3(path, "PRAGMA journal_mode"), journalMode);
    }

    // A read-only file in a read-only folder, read by a user who can write neither: nothing can be made
    // beside the file (no shared-memory file for the log), and the check holds all the same.
    void checksAFileNobodyCanWrite_data() { journalModes_data(); }
    void checksAFileNobodyCanWrite() {
        QFETCH(QString, journalMode);
        const QStringList command = asUnprivileged();
        if (command.isEmpty())
            QSKIP("running as root with neither setpriv nor runuser: no way to run brenvik as a user the "
                  "file's permissions hold back");
        // In the system's temporary folder, which every user can pass through: the build tree may lie in a
        // folder only its owner can enter (a checkout in a fresh mktemp -d), where the other user would not
        // find the file at all.
        QTemporaryDir dir(QDir::tempPath() + "/brenvik-verify-file-XXXXXX");
        const QString path = processedSample(dir, journalMode);
        QTemporaryDir state(QDir::tempPath() + "/brenvik-verify-state-XXXXXX");
        QFile::setPermissions(state.path(), QFileDevice::Permissions(0x7777));
        const QByteArray file = checksum(path), log = checksum(path + "-wal");
        const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::setPermissions(dir.filePath(name), readOnly));
        QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));

        QProcess verify;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        environment.insert("XDG_CONFIG_HOME", state.path());
        environment.insert("HOME", state.path());
        verify.setProcessEnvironment(environment);
        verify.start(command.front(), command.mid(1) + QStringList{"verify", "--data-source", path});
        QVERIFY(verify.waitForFinished(120000));
        const QString out = QString::fromUtf8(verify.readAllStandardOutput());
        const QString err = QString::fromUtf8(verify.readAllStandardError());
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7700));
        QVERIFY2(verify.exitCode() == 0 && out.endsWith("All checks hold.\n"), qPrintable(out + err));
        QCOMPARE(checksum(path), file);
        QCOMPARE(checksum(path + "-wal"), log);
        QVERIFY(!QFile::exists(path + "-shm") || journalMode == "wal");
    }
};

QTEST_GUILESS_MAIN(TestVerifyLeavesFile)
#include "test_verify_leaves_file.moc"
