// "brenvik demo" as an operator runs it: the real binary, its exit status, what it prints and the files
// it leaves.
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleDatabase.h"
#include "support/LogLines.h"

#include "support/LogLines.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace brenvik;

namespace {

struct Run {
    int exitCode;
    QString out;
    QString err;
};

// Gives a template for QTemporaryDir, which replaces the X's with random characters. The base
// folder is created first because QTemporaryDir does not create missing parents.
QString temporaryTemplate(const QString& name) {
    const QString base = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base + '/' + name + QStringLiteral("-XXXXXX");
}

} // namespace

// home_ and scratch_ last for the whole test program, so tests stay apart by using a different
// subfolder name for each test and data row.
class TestDemoCommand : public QObject {
    Q_OBJECT

private:
    // Runs the binary in 'workDir' with a configuration of its own, so the operator's settings play no part.
    Run demo(const QStringList& args, const QString& workDir) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workDir);
        // Every run is the demo command; a test supplies only what follows that word.
        process.start(qEnvironmentVariable("BRENVIK_BINARY"), QStringList{QStringLiteral("demo")} + args);
        // Allows two minutes. The wait also returns false when the binary could not be started,
        // and either way qFatal ends the whole test program, since there would be no result to
        // return.
        if (!process.waitForFinished(120000))
            qFatal("brenvik demo did not finish");
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                test::withoutLogTimes(QString::fromUtf8(process.readAllStandardError()))};
    }

    // mkpath() also succeeds on a folder that already exists and does not empty it, so a name must
    // not be reused by a test that expects to find no files.
    QString freshFolder(const QString& name) {
        const QString path = scratch_.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("BRENVIK_BINARY").isEmpty(), "BRENVIK_BINARY names the built brenvik");
        QVERIFY(home_.isValid() && scratch_.isValid());
    }

    void printsWhatTheDatabaseHolds() {
        const QString path = freshFolder(QStringLiteral("prints")) + QStringLiteral("/trades.db");
        const Run run = demo({QStringLiteral("--data-source"), path}, scratch_.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(path), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("from 01-04-2022 to 31-05-2022")));

        // The expected row counts are read back from the database just made, so a change to the
        // sample's size needs no change here.
        db::Connection connection(db::sqlite::openBackend(path));
        for (const auto& table : sample::summarizeSampleDatabase(connection).tables) {
            // The word boundary keeps a table name from matching the tail of a longer one, and the
            // run of spaces allows for aligned columns. A count of 12 does not match a printed
            // 112, because only spaces may stand before it.
            const QRegularExpression line(QStringLiteral("\\b%1 +%2 rows").arg(table.table).arg(table.rows));
            QVERIFY2(run.out.contains(line), qPrintable(table.table + ": " + run.out));
        }
    }

    void placesTheDatabase_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("dataDirectorySet");
        QTest::addColumn<QString>("expected"); // relative to the data directory
        // With no setting and no option the file goes to the folder the command was started in.
        QTest::newRow("default in the working directory") << QStringList() << false << "VAZERIV.db";
        QTest::newRow("default in the data directory setting") << QStringList() << true << "VAZERIV.db";
        // A value with neither a folder nor an extension is taken as a name: BRANCH2 becomes
        // BRANCH2.db.
        QTest::newRow("a plain name becomes NAME.db in the data directory")
            << QStringList{"--data-source", "BRANCH2"} << true << "BRANCH2.db";
    }

    void placesTheDatabase() {
        QFETCH(QStringList, args);
        QFETCH(bool, dataDirectorySet);
        QFETCH(QString, expected);
        const QString work = freshFolder(QStringLiteral("work-%1").arg(QTest::currentDataTag()));
        const QString data = freshFolder(QStringLiteral("data-%1").arg(QTest::currentDataTag()));
        // This lies under the XDG_CONFIG_HOME that demo() hands to the binary, so the settings
        // written here are the ones the run reads.
        const QString config = home_.filePath(QStringLiteral("config/Brenvik"));
        QDir().mkpath(config);
        QFile settings(config + QStringLiteral("/brenvik.ini"));
        // The file is shared by all rows, so it is emptied each time; a row without the setting
        // would otherwise inherit the data directory of an earlier one.
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (dataDirectorySet)
            settings.write(QStringLiteral("[database]\ndataDirectory=%1\n").arg(data).toUtf8());
        // Closing flushes the setting to disk, which must happen before the binary starts.
        settings.close();

        const Run run = demo(args, work);
        QCOMPARE(run.exitCode, 0);
        const QString where = dataDirectorySet ? data : work;
        QVERIFY2(QFile::exists(where + '/' + expected), qPrintable(run.out + run.err));
        // The folder that was not chosen must stay empty, which rules out a second copy or a stray
        // file there.
        QCOMPARE(QDir(dataDirectorySet ? work : data).entryList(QDir::Files), QStringList());
        db::Connection connection(db::sqlite::openBackend(where + '/' + expected));
        // The file must be a filled database, not just exist under the right name.
        QVERIFY(connection.query(QStringLiteral("SELECT COUNT(*) FROM SYSADM.trnmast")).field(0).toNumber() >
                0);
    }

    void refusesToOverwrite() {
        const QString path = freshFolder(QStringLiteral("existing")) + QStringLiteral("/VAZERIV.db");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the operator's own data");
        // The bytes have to be on disk before the run, so that the comparison at the end is
        // against a file the run could really see.
        file.close();

        const Run run = demo({QStringLiteral("--data-source"), path}, scratch_.path());
        // Exit status 2 stands for a refused request, here and for bad arguments; a database that
        // cannot be created gives 1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("already exists")), qPrintable(run.err));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the operator's own data"));
    }

    void databaseFailureExitsWithOne() {
        // The parent folder is never created, so opening the database fails. The path must show up
        // in the error, and nothing may be created at it.
        const QString path = scratch_.filePath(QStringLiteral("no-such-folder/VAZERIV.db"));
        const Run run = demo({QStringLiteral("--data-source"), path}, scratch_.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(path), qPrintable(run.err));
        QVERIFY(!QFile::exists(path));
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The expected text spans two lines, so the hint about --help has to follow the error
        // directly.
        QTest::newRow("unknown option")
            << QStringList{"--force"}
            << "brenvik: Unknown option '--force'\nbrenvik: Run 'brenvik demo --help'";
        QTest::newRow("data source without a path") << QStringList{"--data-source"} << "'--data-source'";
        // An empty value is a different case from a missing one: the option has its argument, but
        // there is no path in it.
        QTest::newRow("data source empty")
            << QStringList{"--data-source", ""} << "--data-source needs a PATH";
        QTest::newRow("stray argument") << QStringList{"VAZERIV.db"} << "Unexpected argument \"VAZERIV.db\"";
    }

    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString work = freshFolder(QStringLiteral("bad-%1").arg(QTest::currentDataTag()));
        const Run run = demo(args, work);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A rejected command line must leave the working folder empty, so the arguments have to be
        // checked before a database is made.
        QCOMPARE(QDir(work).entryList(QDir::Files), QStringList());
    }

    void helpDocumentsTheOption() {
        const QString work = freshFolder(QStringLiteral("help"));
        const Run run = demo({QStringLiteral("--help")}, work);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Usage: brenvik demo")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("--data-source <PATH>")));
        QVERIFY(run.out.contains(QStringLiteral("never overwritten")));
        QCOMPARE(QDir(work).entryList(QDir::Files), QStringList());
    }

private:
    QTemporaryDir home_{temporaryTemplate(QStringLiteral("demo-home"))};
    QTemporaryDir scratch_{temporaryTemplate(QStringLiteral("demo"))};
};

QTEST_GUILESS_MAIN(TestDemoCommand)
#include "support/LogLines.h"
#include "test_demo_command.moc"
