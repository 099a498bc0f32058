// What a headless command does with the paths and texts given to it: a trace file that is the database's
// own or cannot be written, an empty date, and control characters in what it echoes.
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace brenvik;

namespace {

// The command line the trace and engine tests append their own options to. Its period holds both
// trades of buildTrades, so a run that is not refused has work to do.
QStringList processArgs(const test::TestDatabase& database) {
    return {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"};
}

// Two opposite trades of one client in one scrip, 100 and then -60 a day later. The refused trace
// test later counts these two rows again.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"}, {"A1", "ZS", "05-04-2022", -60, "NN"}});
}

// Returns a marker instead of failing when the file cannot be opened. A file that is absent both
// before and after a run therefore compares equal, while one the run created, even empty, does
// not.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// No statement reached the database: the run's snapshot was never taken.
bool nothingSent(test::TestDatabase& database) {
    return !process::TableExists(database.connection(), "TRNMAST_GREEK", "SYSADM");
}

} // namespace

// The tests run the built program as a separate process and judge it by exit code, its two output
// streams and what is left in the database. A slot with a _data twin runs once per row, and QFETCH
// finds a column by name, so the variable and the column must keep the same name and type.
class TestCommandInputs : public QObject {
    Q_OBJECT

private slots:
    // When initTestCase fails, Qt Test runs none of the other slots, so an unset or wrong variable
    // gives this one message instead of a failure in each test.
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void traceOverTheDatabaseIsRefused_data() {
        QTest::addColumn<QString>("trace"); // in the database's folder; DB stands for the file's name
        QTest::addColumn<QString>("link");  // "symbolic" or "hard": the trace is a link to 'target'
        QTest::addColumn<QString>("target");
        // The plain case: the trace path is the very path given as the data source.
        QTest::newRow("the file itself") << "DB"
                                         << ""
                                         << "";
        // The text of this path differs from the data source's although both lead to one file, so
        // comparing the two strings would not be enough to refuse it.
        QTest::newRow("the file through .. in the path") << "sub/../DB"
                                                         << ""
                                                         << "";
        // SQLite keeps its companion files beside the database under the same name plus a suffix.
        // A trace written over one of them would damage the database as surely as one written over
        // the main file.
        QTest::newRow("its write-ahead log") << "DB-wal"
                                             << ""
                                             << "";
        QTest::newRow("its shared memory index") << "DB-shm"
                                                 << ""
                                                 << "";
        // The journal need not exist when the command starts, so the refusal has to go by the
        // name. Here contentOf gives its marker before the run and must give it again afterwards.
        QTest::newRow("its rollback journal, not there yet") << "DB-journal"
                                                             << ""
                                                             << "";
        QTest::newRow("a symbolic link to the file") << "link.jsonl"
                                                     << "symbolic"
                                                     << "DB";
        // A hard link is a second name for the same file, with no link to follow. Resolving the
        // path still ends at link.jsonl, so only the identity of the file itself shows that it is
        // the database.
        QTest::newRow("a hard link to the file") << "link.jsonl"
                                                 << "hard"
                                                 << "DB";
        // The link exists but its target does not. Opening the trace for writing would follow the
        // link and create the journal, so a check limited to existing files would miss this row.
        QTest::newRow("a dangling link to its journal") << "link.jsonl"
                                                        << "symbolic"
                                                        << "DB-journal";
    }

    void traceOverTheDatabaseIsRefused() {
        QFETCH(QString, trace);
        QFETCH(QString, link);
        QFETCH(QString, target);
        test::TestDatabase database;
        buildTrades(database);
        // Only the file name is needed, because links and traces are placed in the database's own
        // folder.
        const QString name = QFileInfo(database.path()).fileName();
        const QString folder = database.folder() + QLatin1Char('/');
        // The system resolves "sub/.." through the real folder, so without it that row's path
        // would lead nowhere instead of to the database.
        QVERIFY(QDir(folder).mkpath(QStringLiteral("sub")));
        // Replaces the letters DB in a copy, so the fetched column stays as it was. With a
        // database called F.db, "DB-wal" becomes "F.db-wal" and "sub/../DB" becomes "sub/../F.db",
        // while "link.jsonl" has no DB in it and is unchanged.
        const QString tracePath = folder + QString(trace).replace(QLatin1String("DB"), name);
        const QString targetPath = folder + QString(target).replace(QLatin1String("DB"), name);
        // Both calls take the existing name first and the new one second. The hard link goes
        // through the POSIX call, which wants the names as encoded bytes and returns 0 on success.
        if (link == QLatin1String("symbolic"))
            QVERIFY(QFile::link(targetPath, tracePath));
        else if (link == QLatin1String("hard"))
            QCOMPARE(
                ::link(QFile::encodeName(targetPath).constData(), QFile::encodeName(tracePath).constData()),
                0);
        // The file a write to the trace would end up in: the trace path itself, or the target when
        // the trace is a link.
        const QString reached = link.isEmpty() ? tracePath : targetPath;
        const QByteArray before = contentOf(reached);
        // Kept apart from 'before' because the trace may lead to a companion file, and the main
        // file must stay unchanged in those rows too.
        const QByteArray database_before = contentOf(database.path());

        const test::BrenvikRun run =
            test::runBrenvik(processArgs(database) + QStringList{"--trace", tracePath});

        // Exit code 2 stands for bad input, the same code the other refusals in these tests give.
        QCOMPARE(run.exitCode, 2);
        // The message must name the path as it was typed, not the file it resolves to. Only its
        // beginning is compared, since the text goes on after these words.
        QVERIFY2(
            run.err.startsWith(
                QStringLiteral("brenvik: Refused --trace %1: it is the database's own file ").arg(tracePath)),
            qPrintable(run.err));
        // The files are compared before the queries below, so nothing this test does through its
        // own connection can account for a difference.
        QCOMPARE(contentOf(reached), before);
        QCOMPARE(contentOf(database.path()), database_before);
        QVERIFY(nothingSent(database));
        QCOMPARE(database.scalar("select count(*) from SYSADM.trnmast"), QStringLiteral("2"));
    }

    // A trace that cannot be made is the person's path (bad input); one that cannot take the first
    // statement ends the command before that statement is sent.
    void traceThatCannotBeWritten_data() {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The file cannot even be opened, which is known before the run starts: exit code 2.
        QTest::newRow("a folder that does not exist")
            << "/no/such/dir/t.jsonl" << 2
            << "Cannot write the trace file /no/such/dir/t.jsonl: No such file or directory\n";
        // On Linux /dev/full opens normally and fails on writing, so the trouble appears only when
        // the first statement is to be recorded: exit code 1.
        QTest::newRow("a full device")
            << "/dev/full" << 1 << "Cannot write the trace file /dev/full: No space left on device\n";
    }

    void traceThatCannotBeWritten() {
        QFETCH(QString, trace);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        test::TestDatabase database;
        buildTrades(database);
        const test::BrenvikRun run = test::runBrenvik(processArgs(database) + QStringList{"--trace", trace});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.endsWith(message), qPrintable(run.err));
        // A failed run leaves standard output empty, so a script reading it never takes a partial
        // summary for a result.
        QCOMPARE(run.out, QString());
        QVERIFY(nothingSent(database));
    }

    // A settings file that names no engine is bad input, refused before anything is sent, and the JSON
    // summary says so; --engine overrides the setting.
    void badEngineSettingEndsTheCommand() {
        test::TestDatabase database;
        buildTrades(database);
        // A configuration folder of the test's own, so the settings of the person running the
        // tests are neither read nor changed.
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath("Brenvik")));
        QFile settings(config.filePath("Brenvik/brenvik.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write("[process]\nengine=fast\n") > 0);
        // Closing flushes the buffered text to disk; the program started below would otherwise
        // find an empty settings file.
        settings.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());

        const QString message = "The setting process/engine is \"fast\": it must be described or bulk";
        const test::BrenvikRun run = test::runBrenvik(processArgs(database), environment);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "brenvik: " + message + '\n');
        QCOMPARE(run.out, QString());
        // With --json the refusal is reported as an object on standard output, holding the same
        // message without the "brenvik: " prefix.
        const test::BrenvikRun json =
            test::runBrenvik(processArgs(database) + QStringList{"--json"}, environment);
        const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(json.exitCode, 2);
        QCOMPARE(summary.value("kind").toString(), "badInput");
        QCOMPARE(summary.value("exitStatus").toInt(), 2);
        QCOMPARE(summary.value("message").toString(), message);
        // One check covers both refused runs above. It has to come before the next run, which
        // succeeds and so does work on this database.
        QVERIFY(nothingSent(database));

        // The bad setting is still in force here, so exit code 0 shows that --engine is used in
        // its place rather than checked in addition to it.
        const test::BrenvikRun chosen =
            test::runBrenvik(processArgs(database) + QStringList{"--engine", "bulk", "--quiet"}, environment);
        QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.err));
    }

    // The refusal says what a table name may be, its length limit included, before anything is opened.
    void tableNameOutsideTheRuleIsRefusedWithTheRule_data() {
        QTest::addColumn<QStringList>("command"); // "--data-source DATABASE --table NAME" follow
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said"); // after the rule
        // Exactly the 128 characters allowed; adding "U" makes 129, the shortest name that is too
        // long.
        const QString longest = QString(128, QLatin1Char('T'));
        QTest::newRow("verify, 129 characters") << QStringList{"verify"} << longest + "U"
                                                << " (this one has 129)";
        QTest::newRow("derivatives, 129 characters")
            << QStringList{"flag-derivatives", "--all"} << longest + "U"
            << " (this one has 129)";
        QTest::newRow("commodity, 200 characters") << QStringList{"flag-commodity", "--all"}
                                                   << QString(200, QLatin1Char('C')) << " (this one has 200)";
        // Six characters are within the limit, so the message ends after the rule and gives no
        // length.
        QTest::newRow("verify, a digit first") << QStringList{"verify"} << "1DERIV"
                                               << "";
    }

    void tableNameOutsideTheRuleIsRefusedWithTheRule() {
        QFETCH(QStringList, command);
        QFETCH(QString, name);
        QFETCH(QString, said);
        test::TestDatabase database;
        // buildTrades is not called: the name alone must cause the refusal, whatever tables exist.
        const QByteArray before = contentOf(database.path());
        const test::BrenvikRun run =
            test::runBrenvik(command + QStringList{"--data-source", database.path(), "--table", name});
        QCOMPARE(run.exitCode, 2);
        // Only the first line is compared, which leaves room for further lines after it.
        QCOMPARE(run.err.section(QLatin1Char('\n'), 0, 0),
                 "brenvik: --table must be a plain table name: a letter followed by letters, digits, _, $ or "
                 "#, at most 128 characters" +
                     said);
        QCOMPARE(contentOf(database.path()), before);
    }

    void controlCharactersAreEchoedEscaped_data() {
        QTest::addColumn<QStringList>("args"); // a known command gets "--data-source DATABASE" unless given
        QTest::addColumn<QString>("shown");
        // In C++ a \x escape takes all the hexadecimal digits that follow it, so a character such
        // as [ must come next to end it. The doubled backslash in the expected text stands for one
        // printed backslash.
        QTest::newRow("from-date with an escape sequence")
            << QStringList{"process", "--from", "\x1b[2J01-04-2022", "--to", "30-04-2022"}
            << "Invalid Date: --from \"\\e[2J01-04-2022\" is not a day written DD-MM-YYYY";
        QTest::newRow("to-date with a carriage return")
            << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022\rok"}
            << "Invalid Date: --to \"30-04-2022\\rok\" is not a day written DD-MM-YYYY";
        // A newline has a short form, \n, while the bell is shown by its code, \x07.
        QTest::newRow("date option with a trailing newline")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--date", "01-04-2022\n\x07"}
            << "Invalid Date: --date \"01-04-2022\\n\\x07\" is not a day written DD-MM-YYYY";
        // The path appears twice in this message and must be escaped in both places. The row
        // brings its own data source, so the test adds none.
        QTest::newRow("missing data source named with a bell")
            << QStringList{"flag-derivatives", "--data-source", "/no/such/gone\x07.db",
                           "--table",          "DERIV",         "--all"}
            << "Data source /no/such/gone\\x07.db not found: no file /no/such/gone\\x07.db";
        QTest::newRow("unknown option")
            << QStringList{"process", "--fr\x1b]0;x\x07om"} << "Unknown option '--fr\\e]0;x\\x07om'";
        QTest::newRow("stray argument")
            << QStringList{"process", "\x1b[31mred"} << "Unexpected argument \"\\e[31mred\"";
        QTest::newRow("unknown command")
            << QStringList{"\x1b[31mprocess"} << "Unknown command '\\e[31mprocess'";
    }

    void controlCharactersAreEchoedEscaped() {
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        test::TestDatabase database;
        // The command word stays first and the data source goes right after it: "process" and a
        // stray argument become "process --data-source PATH" and then the stray argument.
        QStringList command = args.mid(0, 1);
        // The unknown command is the row whose first word starts with an escape character, and it
        // is run exactly as given.
        if (!args.contains("--data-source") && !args.first().startsWith(QLatin1Char('\x1b')))
            command << "--data-source" << database.path();
        const test::BrenvikRun run = test::runBrenvik(command + args.mid(1));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(shown), qPrintable(run.err));
        // Finding the escaped text does not rule out a raw copy elsewhere in the message, so the
        // whole error output is searched. The newline is the one control character allowed.
        for (const QChar c : run.err)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control, qPrintable(run.err));
    }

    // Text the program did not take from the command line but shows on it: the run log's data source, a
    // client code of the table verify checks.
    void storedControlCharactersAreShownEscaped_data() {
        QTest::addColumn<QStringList>("before"); // a command on the sample database DB
        QTest::addColumn<QString>("tamper");     // SQL on it after that, through the sqlite3 tool
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("shown");
        // An SQL expression for the escape character, "[2J" and a carriage return. Appended to a
        // client code it must be printed as \e[2J\r, and the slash in the expected text is what
        // follows the code in the output.
        const QString cut = "char(27) || '[2J' || char(13)";
        // Ends with the option name, so that each row can append the data source it wants.
        const QStringList process{"process", "--from", "01-04-2022", "--to", "30-04-2022", "--data-source"};
        // Nothing needs altering here: the attempt itself puts the odd data source into the run
        // log, from which "runs" prints it.
        QTest::newRow("runs: a data source typed with an escape and a bell")
            << process + QStringList{"\x1b[31mX\x07"} << QString() << QStringList{"runs"} << "\\e[31mX\\x07";
        QTest::newRow("verify: a staged client code")
            << process + QStringList{"DB"}
            << "update TRN_JDFLAG2 set TRN_CLIENTCD=TRN_CLIENTCD || " + cut + " where rowid=4"
            << QStringList{"verify", "--data-source", "DB"} << "\\e[2J\\r/";
        QTest::newRow("verify: a contract's client code")
            << QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all", "--data-source", "DB"}
            << "update DERIV_TRADES set clientcode=clientcode || " + cut + " where rowid=4"
            << QStringList{"verify", "--data-source", "DB", "--table", "DERIV_TRADES"} << "\\e[2J\\r/";
    }

    void storedControlCharactersAreShownEscaped() {
        QFETCH(QStringList, before);
        QFETCH(QString, tamper);
        QFETCH(QStringList, command);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The runs share this state folder, so "runs" reads the log that the command before it
        // wrote, and the person's own log is left alone.
        environment.insert("XDG_STATE_HOME", dir.filePath("state"));
        const QString database = dir.filePath("F.db");
        QCOMPARE(test::runBrenvik({"demo", "--data-source", database}, environment).exitCode, 0);
        // The pattern is anchored at both ends, so it replaces an argument that is exactly DB and
        // leaves one that merely contains those letters.
        before.replaceInStrings(QRegularExpression("^DB$"), database);
        command.replaceInStrings(QRegularExpression("^DB$"), database);
        // The exit code is not checked, because the first row names no usable data source and is
        // run only for the record it leaves.
        test::runBrenvik(before, environment);
        // QProcess::execute gives a negative number when the tool cannot be started, so a machine
        // without sqlite3 fails here and not at the later comparison.
        if (!tamper.isEmpty())
            QCOMPARE(QProcess::execute("sqlite3", {database, tamper}), 0);
        const test::BrenvikRun run = test::runBrenvik(command, environment);
        QVERIFY2(run.out.contains(shown), qPrintable(run.out));
        for (const QChar c : run.out + run.err)
            QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control, qPrintable(run.out));
    }
};

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestCommandInputs)
#include "test_command_inputs.moc"
