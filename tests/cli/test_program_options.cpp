// The program's own options, as an operator used to other Linux tools tries them: --version, -V,
// "help [COMMAND]" and an option it does not know.
#include "cli/Version.h"
#include "support/BrenvikProcess.h"

#include <QRegularExpression>
#include <QtTest>

using namespace brenvik;

class TestProgramOptions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test of the same name less '_data' and runs that test once per
    // row; QFETCH there must name the column and its type exactly.
    void printsNameAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--version";
        QTest::newRow("short") << "-V";
    }

    void printsNameAndVersion() {
        QFETCH(QString, option);
        const test::BrenvikRun run = test::runBrenvik({option});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("brenvik %1\n").arg(QLatin1String(cli::programVersion)));
        QVERIFY(run.err.isEmpty());
        // The comparison above takes its version from the same constant, so it would also hold for
        // an empty one. This checks the form: two or more numbers joined by dots, so 1.2 and 1.2.3
        // pass and 1 alone does not.
        QVERIFY2(QRegularExpression("^\\d+(\\.\\d+)+$").match(cli::programVersion).hasMatch(),
                 "the project's version, filled in by CMake");
    }

    void helpCommandIsTheCommandsHelp_data() {
        QTest::addColumn<QString>("command");
        for (const char* command : {"process", "flag-derivatives", "flag-commodity", "demo", "check"})
            QTest::newRow(command) << command;
    }

    void helpCommandIsTheCommandsHelp() {
        QFETCH(QString, command);
        const test::BrenvikRun help = test::runBrenvik({"help", command});
        const test::BrenvikRun own = test::runBrenvik({command, "--help"});
        QCOMPARE(help.exitCode, 0);
        // The space after the command keeps a longer name that begins the same way from passing.
        QVERIFY(help.out.startsWith("Usage: brenvik " + command + " "));
        QCOMPARE(help.out, own.out);
    }

    void helpAloneListsTheCommands() {
        const test::BrenvikRun help = test::runBrenvik({"help"});
        QCOMPARE(help.exitCode, 0);
        QCOMPARE(help.out, test::runBrenvik({"--help"}).out);
        // An entry of the command list starts a line with two blanks and has a blank after the
        // name, so a mention in running text does not count.
        for (const char* command : {"process", "flag-derivatives", "flag-commodity", "demo"})
            QVERIFY2(help.out.contains(QRegularExpression(QStringLiteral("\n  %1 ").arg(command))), command);
    }

    void unknownCommandIsNamedWithAPointerToHelp_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("as the command") << QStringList{"bogus"};
        // The word after help is looked up like a command, so the message names 'bogus' and the
        // exit code is 2 here too.
        QTest::newRow("after help") << QStringList{"help", "bogus"};
    }

    void unknownCommandIsNamedWithAPointerToHelp() {
        QFETCH(QStringList, args);
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("brenvik: Unknown command 'bogus'\n"
                                         "brenvik: Run 'brenvik --help' for the commands.\n"));
        QVERIFY(run.out.isEmpty());
    }

    void helpHelpSaysWhatHelpDoes() {
        const test::BrenvikRun run = test::runBrenvik({"help", "help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith("Usage: brenvik help [COMMAND]\n"), qPrintable(run.out));
        QVERIFY(run.err.isEmpty());
    }

    // Before any command, a word with a dash is one of the program's own options.
    void unknownProgramOptionIsCalledAnOption_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("long") << QStringList{"--bogus"} << "--bogus";
        QTest::newRow("short") << QStringList{"-x"} << "-x";
        // --data-source belongs to process, but here it comes before the command; it is reported
        // as unknown, without its value x.db.
        QTest::newRow("a command's option before the command")
            << QStringList{"--data-source", "x.db", "process"} << "--data-source";
    }

    void unknownProgramOptionIsCalledAnOption() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("brenvik: Unknown option '%1'\n"
                                         "brenvik: Run 'brenvik --help' for the commands.\n")
                              .arg(named));
        QVERIFY(run.out.isEmpty());
    }

    void unknownOptionIsNamedAsTyped_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("long") << QStringList{"process", "--bogus"} << "--bogus";
        // Two unknown options: the first is reported, and its value is cut off, so --tag=x is
        // named as --tag.
        QTest::newRow("long with a value") << QStringList{"process", "--tag=x", "--bogus=3"} << "--tag";
        QTest::newRow("short") << QStringList{"flag-commodity", "-x"} << "-x";
        // The word is reported whole, not as the single letter -f.
        QTest::newRow("single dash, long name") << QStringList{"demo", "-force"} << "-force";
    }

    void unknownOptionIsNamedAsTyped() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, 2);
        // args.first() is the command in every row, so the pointer leads to that command's own
        // help, unlike the general help named for an option before any command. The two-argument
        // arg() fills both places in one pass, so nothing in the typed option can be taken for a
        // place marker.
        QCOMPARE(run.err,
                 QStringLiteral(
                     "brenvik: Unknown option '%1'\nbrenvik: Run 'brenvik %2 --help' for its options.\n")
                     .arg(named, args.first()));
    }

    // Whatever went wrong, the message says first whose it is.
    void everyMessageStartsWithTheProgramsName_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("missing option") << QStringList{"process", "--from", "01-04-2022"} << 2;
        QTest::newRow("stray argument") << QStringList{"demo", "x.db"} << 2;
        // Day and month take two digits, so 1-4-2022 counts as invalid where 01-04-2022 would do.
        QTest::newRow("invalid date")
            << QStringList{"process", "--data-source", "x.db", "--from", "1-4-2022", "--to", "30-04-2022"}
            << 2;
        // --all and --client exclude each other, so giving both is a usage error even with a table
        // named.
        QTest::newRow("option in conflict") << QStringList{"flag-derivatives",
                                                           "--data-source",
                                                           "x.db",
                                                           "--table",
                                                           "T",
                                                           "--all",
                                                           "--client",
                                                           "A"}
                                            << 2;
        // The arguments themselves are in order here; the failure comes from the file, and it ends
        // with the same exit code 2 as a usage error.
        QTest::newRow("data source not found")
            << QStringList{"process",    "--data-source", "/no/such/x.db", "--from",
                           "01-04-2022", "--to",          "30-04-2022"}
            << 2;
    }

    // Only the prefix is compared, so the wording may change freely. Standard output must stay
    // empty, which lets a caller redirect results without an error message landing among them.
    void everyMessageStartsWithTheProgramsName() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith("brenvik: "), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
