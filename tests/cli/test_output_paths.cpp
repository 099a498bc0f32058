// The files a command writes beside the database (--trace, --report, --matches): a path that is the
// database, one of its side files, the run log, another output, or not a regular file is
// refused before anything is opened, and every file stays as it was.
#include "support/BrenvikProcess.h"
#include "support/OtherProcesses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace brenvik;

namespace {

// What a file is, to see that a refused run left it alone: its kind, its inode, and a regular file's bytes.
QString stateOf(const QString& path) {
    // A changed inode shows a file that was replaced under the same name, and the hash shows bytes
    // changed in place.
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is described by itself and not by its
    // target. A failed lstat reads as "absent".
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("absent");
    // The mode is in octal with the file type in it: a regular file with permissions 0644 gives
    // "mode 100644".
    QString state = QStringLiteral("mode %1 inode %2").arg(status.st_mode, 0, 8).arg(status.st_ino);
    QFile file(path);
    // Only regular files are opened. Opening a pipe for reading would wait for a writer, and a
    // device has no content to compare.
    if (S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly))
        state +=
            QLatin1Char(' ') +
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    return state;
}

// Keyed by name, so a file that a run creates or removes makes two maps differ just as a changed
// one does.
QMap<QString, QString> folderState(const QString& folder) {
    QMap<QString, QString> states;
    // QDir::System is needed for pipes, sockets, device nodes and links to nothing, which a plain
    // listing leaves out.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        states.insert(name, stateOf(folder + QLatin1Char('/') + name));
    return states;
}

// A socket file at the path, bound by this process.
void bindSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The comparison is strict because the terminating zero must fit in sun_path too.
    QVERIFY(static_cast<std::size_t>(name.size()) < sizeof address.sun_path);
    qstrcpy(address.sun_path, name.constData());
    // It is bind that creates the socket file in the folder; nothing has to listen on it for the
    // file to exist.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

} // namespace

// One data-driven test: a row gives a command, its output options and what the folder holds
// beforehand. The test builds that folder around a fresh sample database, records its state, runs
// the binary and expects a refusal that leaves the state equal.
class TestOutputPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void refusedBeforeAnythingIsOpened_data() {
        // In the folder of the sample database F.db, "@" in a message; "DB" stands for the database's path,
        // "LOG" for the run log's.
        QTest::addColumn<QStringList>("command");
        // Flat pairs, so one row can give several outputs in a chosen order on the command line.
        QTest::addColumn<QStringList>("outputs"); // option, path, option, path ...
        // What the folder holds first: "link NAME TARGET", "hard NAME TARGET", "fifo NAME",
        // "socket NAME", "device NAME" (a node of the null device: a run on a build that replaces it must not
        // spoil the system's), "file NAME", "folder NAME", "held" (another process holds the database open
        // in a write, so its -wal and -shm are there).
        QTest::addColumn<QStringList>("setup");
        // The first word is the option and the rest is the path as the row writes it, which the
        // test expands as it does the argument itself.
        QTest::addColumn<QString>("refused"); // the output named in the message, and its path
        QTest::addColumn<QString>("reason");

        const QStringList process{"process", "--from", "01-04-2022", "--to", "30-04-2022"};
        const QStringList bulk = process + QStringList{"--engine", "bulk"};
        const QStringList derivatives{"flag-derivatives", "--table", "DERIV_TRADES", "--all"};
        const QStringList commodity{"flag-commodity", "--table", "COMM_TRADES", "--all", "--engine", "bulk"};
        const QStringList verify{"verify"};
        // The space at the end matters: the test replaces " DB" with its leading space, so each
        // row can append "DB" or "DB-wal" directly.
        const QString database = "it is the database's own file ";
        QTest::newRow("report onto the database")
            << process << QStringList{"--report", "DB"} << QStringList{} << "--report DB" << database + "DB";
        QTest::newRow("matches onto the database, bulk")
            << bulk << QStringList{"--matches", "DB"} << QStringList{} << "--matches DB" << database + "DB";
        // The link leads to the database, and the message says so; the general refusal of symbolic
        // links, in a later row, is for links to other files.
        QTest::newRow("report through a symbolic link to the database")
            << process << QStringList{"--report", "r.csv"} << QStringList{"link r.csv DB"} << "--report r.csv"
            << database + "DB";
        QTest::newRow("derivatives report onto the database")
            << derivatives << QStringList{"--report", "DB"} << QStringList{} << "--report DB"
            << database + "DB";
        // A hard link has a path of its own and no target to resolve. Only the identity of the
        // file, not its name, shows that it is the database.
        QTest::newRow("commodity matches onto a hard link of the database")
            << commodity << QStringList{"--matches", "m.csv"} << QStringList{"hard m.csv DB"}
            << "--matches m.csv" << database + "DB";
        // The log exists only while the database is in use, so another process has to hold it open
        // during the run.
        QTest::newRow("report onto the write-ahead log in use")
            << process << QStringList{"--report", "DB-wal"} << QStringList{"held"} << "--report DB-wal"
            << database + "DB-wal";
        QTest::newRow("matches onto the shared memory index in use")
            << process << QStringList{"--matches", "DB-shm"} << QStringList{"held"} << "--matches DB-shm"
            << database + "DB-shm";
        // There is no such file to compare with, so the refusal can rest only on the name that
        // belongs to the database.
        QTest::newRow("report onto the rollback journal, not there yet")
            << derivatives << QStringList{"--report", "DB-journal"} << QStringList{} << "--report DB-journal"
            << database + "DB-journal";
        QTest::newRow("verify's trace onto the write-ahead log")
            << verify << QStringList{"--trace", "DB-wal"} << QStringList{"held"} << "--trace DB-wal"
            << database + "DB-wal";
        QTest::newRow("report onto the run log")
            << process << QStringList{"--report", "LOG"} << QStringList{} << "--report LOG"
            << "it is the run log LOG";
        QTest::newRow("report onto a character device")
            << process << QStringList{"--report", "null"} << QStringList{"device null"} << "--report null"
            << "it is a character device, not a regular file";
        QTest::newRow("matches onto a pipe")
            << derivatives << QStringList{"--matches", "p"} << QStringList{"fifo p"} << "--matches p"
            << "it is a pipe (FIFO), not a regular file";
        QTest::newRow("report onto a socket")
            << process << QStringList{"--report", "s"} << QStringList{"socket s"} << "--report s"
            << "it is a socket, not a regular file";
        QTest::newRow("trace onto a socket")
            << process << QStringList{"--trace", "s"} << QStringList{"socket s"} << "--trace s"
            << "it is a socket, not a regular file";
        QTest::newRow("trace onto a folder")
            << process << QStringList{"--trace", "d"} << QStringList{"folder d"} << "--trace d"
            << "it is a folder, not a regular file";
        QTest::newRow("report through a symbolic link to a file of its own")
            << process << QStringList{"--report", "r.csv"}
            << QStringList{"file old.csv", "link r.csv old.csv"} << "--report r.csv"
            << "it is a symbolic link; name the file it leads to";
        // Neither file exists yet, so there is no inode to compare and the two paths themselves
        // must be found equal.
        QTest::newRow("report and matches one new file")
            << process << QStringList{"--report", "x.csv", "--matches", "x.csv"} << QStringList{}
            << "--matches x.csv"
            << "it is the same file as --report @/x.csv";
        // The same file in two spellings. The refused path is shown as given, with "./", and the
        // earlier output as its plain path.
        QTest::newRow("trace and report one file")
            << derivatives << QStringList{"--trace", "x.csv", "--report", "./x.csv"}
            << QStringList{"file x.csv"} << "--report ./x.csv"
            << "it is the same file as --trace @/x.csv";
        QTest::newRow("matches a hard link of the report")
            << bulk << QStringList{"--report", "r.csv", "--matches", "m.csv"}
            << QStringList{"file r.csv", "hard m.csv r.csv"} << "--matches m.csv"
            << "it is the same file as --report @/r.csv";
        // --matches comes first on the command line, yet it is the one refused, against --trace:
        // the order of the arguments does not decide which is named. Sharing a file is also
        // reported ahead of the trace being a symbolic link.
        QTest::newRow("trace through a link to the matches")
            << process << QStringList{"--matches", "m.csv", "--trace", "t.jsonl"}
            << QStringList{"file m.csv", "link t.jsonl m.csv"} << "--matches m.csv"
            << "it is the same file as --trace @/t.jsonl";
    }

    void refusedBeforeAnythingIsOpened() {
        QFETCH(QStringList, command);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, setup);
        QFETCH(QString, refused);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The temporary folder may itself be reached through a link. The resolved path is used so
        // that paths in messages can be compared as text.
        const QString folder = QDir(dir.path()).canonicalPath();
        const QString database = folder + "/F.db";
        // A run log of this test's own, beside the folder: the tests that run at once write theirs.
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both the demo run and the run under test get this environment, so they write to this log
        // and not to the user's own.
        environment.insert("XDG_STATE_HOME", state.path());
        const QString runLog = state.path() + "/brenvik/runs.jsonl";
        QVERIFY(QDir().mkpath(QFileInfo(runLog).path()));
        // The log has to be there as a file before the run, even if empty.
        QFile(runLog).open(QIODevice::WriteOnly);
        // Turns a row's short path into a full one: "r.csv" becomes FOLDER/r.csv and "DB-wal"
        // becomes FOLDER/F.db-wal. "LOG" gives a path that is already absolute and stays outside
        // the folder.
        const auto inFolder = [&](QString path) {
            path.replace("LOG", runLog).replace("DB", database);
            return path.startsWith('/') ? path : folder + '/' + path;
        };
        // The sample database has to exist before the setup steps, since a hard link needs a file
        // to link to and the lock needs a database to hold.
        QCOMPARE(test::runBrenvik({"demo", "--data-source", database}, environment).exitCode, 0);

        // Declared outside the loop so that the other process keeps its lock through the run and
        // the comparisons after it.
        std::unique_ptr<test::HeldWriteLock> held;
        // Steps run in the order given, which matters for a row such as "file r.csv" followed by
        // "hard m.csv r.csv".
        for (const QString& step : setup) {
            const QStringList words = step.split(' ');
            // value() gives an empty string for a word that is not there, so steps with one name,
            // or none as in "held", pass through here as well.
            const QByteArray first = QFile::encodeName(inFolder(words.value(1)));
            const QByteArray second = QFile::encodeName(inFolder(words.value(2)));
            if (words[0] == "link")
                QCOMPARE(::symlink(second.constData(), first.constData()), 0);
            else if (words[0] == "hard")
                QCOMPARE(::link(second.constData(), first.constData()), 0);
            else if (words[0] == "fifo")
                QCOMPARE(::mkfifo(first.constData(), 0600), 0);
            else if (words[0] == "device")
                QCOMPARE(::mknod(first.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            else if (words[0] == "socket")
                bindSocket(inFolder(words[1]));
            else if (words[0] == "folder")
                QVERIFY(QDir().mkdir(inFolder(words[1])));
            else if (words[0] == "file") {
                QFile file(inFolder(words[1]));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("the person's own file\n");
            } else if (words[0] == "held")
                held = std::make_unique<test::HeldWriteLock>(database);
        }
        // Checks the premise of these rows: without the two side files the run would not meet a
        // log or index in use.
        if (setup.contains("held"))
            QVERIFY(QFile::exists(database + "-wal") && QFile::exists(database + "-shm"));
        QStringList args = command + QStringList{"--data-source", database};
        // Each option is followed by its expanded path; the options stay bare and the order of the
        // row is kept.
        for (qsizetype i = 0; i + 1 < outputs.size(); i += 2)
            args << outputs[i] << inFolder(outputs[i + 1]);
        // Taken after the setup and just before the run, so any difference found later can come
        // only from what happened during the run.
        const QMap<QString, QString> before = folderState(folder);
        const QString runLogBefore = stateOf(runLog);

        const test::BrenvikRun run = test::runBrenvik(args, environment);

        // For "--report DB-wal" the option is "--report" and the path the expanded one. In the
        // reason, " DB-wal" then becomes " FOLDER/F.db-wal" and " @/x.csv" becomes "
        // FOLDER/x.csv"; the leading space keeps the replacements to whole words.
        const QString option = refused.section(' ', 0, 0);
        const QString expected = QStringLiteral("brenvik: Refused %1 %2: %3; nothing was written\n")
                                     .arg(option, inFolder(refused.section(' ', 1)), reason)
                                     .replace(" DB", ' ' + database)
                                     .replace(" LOG", ' ' + runLog)
                                     .replace(" @", ' ' + folder);
        QCOMPARE(run.err, expected);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(folderState(folder), before);
        // The run log lies outside the folder, so it needs its own check: a refused run adds no
        // entry to it.
        QCOMPARE(stateOf(runLog), runLogBefore);
        // The other process lets go of the database before it is queried, and only after the
        // folder was compared, since its side files may change when it closes.
        held.reset();
        // The last check is on the content: no TRNMAST_GREEK table is found in the database after
        // the refused command.
        QCOMPARE(test::sqlite3(database, "select count(*) from sqlite_master where name='TRNMAST_GREEK'"),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestOutputPaths)
#include "test_output_paths.moc"
