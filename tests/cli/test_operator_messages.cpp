// What an operator reads from the real binary when a headless command is given bad input or meets a
// failure: the exit status, a message that says what was wrong, and a progress line on a terminal that
// leaves the error on a line of its own.
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "support/LogLines.h"

#include "support/LogLines.h"
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::test::flagging;

namespace {

// Both launchers below return this, so a test reads the outcome alike whether stderr was a pipe or
// a terminal. The exit code starts at -1, which is neither of the failure statuses compared here:
// 2 for refused arguments, 1 for a failure during the work.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Two contracts that flag without a cut, then one whose cut needs the sequence.
void buildContracts(test::TestDatabase& database) {
    // A01 balances, 10 against -10. A02 leaves 6 of its 10 over and B01 leaves 2 after both sells,
    // so the table holds seven rows in three contracts. The counts in the tests rest on these
    // figures and on this order.
    createContractTable(database, "DERIV");
    insertContractRows(database, "DERIV", {"A01", "ABC", "CE", "500"}, "1 10 -; 2 -10 -");
    insertContractRows(database, "DERIV", {"A02", "ABC", "CE", "500"}, "1 10 -; 2 -4 -");
    insertContractRows(database, "DERIV", {"B01", "ABC", "CE", "500"}, "1 10 -; 2 -4 -; 3 -4 -");
}

// Stdout and stderr are kept apart. The log times are taken off stderr so that a test can compare
// the whole text exactly.
Run runBrenvik(const QStringList& args) {
    QProcess process;
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            test::withoutLogTimes(QString::fromUtf8(process.readAllStandardError()))};
}

// Runs the binary with its stderr on a pseudo-terminal (raw, so the bytes arrive as written) and returns
// those bytes as the stderr of the run.
Run runOnTerminal(const QStringList& args) {
    int master = -1, slave = -1;
    // The slave end becomes the child's stderr; the master end is where this process reads what
    // the child wrote.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        qFatal("no pseudo-terminal");
    termios raw{};
    tcgetattr(slave, &raw);
    // Without raw mode the terminal would turn each "\n" into "\r\n", and the checks for an erase
    // sequence followed directly by a newline would not match.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // Reads must not block: drain() empties what is there and returns to the wait loop, so a read
    // with no data has to fail at once.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    QProcess process;
    // Runs in the child between fork and exec, after QProcess has set up its own channels. Only
    // stderr is replaced by the terminal; stdout stays a pipe and is read through QProcess.
    process.setChildProcessModifier([slave] { dup2(slave, STDERR_FILENO); });
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    QByteArray terminal;
    // Appends what the terminal holds now. It stops at the first read that gives no bytes, be it
    // no data yet, end of file or an error.
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            terminal.append(buffer, n);
    };
    // The terminal's buffer is small, so it is emptied about every 20 ms while the child runs. A
    // wait for the end alone could leave a child with much output blocked in its write.
    while (!process.waitForFinished(20))
        drain();
    // This process still holds a copy of the slave. Closing it lets the master report a hang-up
    // once the child's copies are gone too.
    close(slave);
    // The last bytes can still be on their way after the child has exited, so reading goes on
    // until 100 ms pass with nothing new or the terminal reports no more input.
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) {
        const qsizetype before = terminal.size();
        drain();
        // Readable but nothing gained means the end of the data; without this stop the loop could
        // spin on the same poll result.
        if (terminal.size() == before)
            break;
    }
    close(master);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(terminal)};
}

// The count comes back as text, so callers compare with "2", not 2. A row counts as unflagged
// while its jdflag1 is NULL.
QString unflaggedRows(test::TestDatabase& database, const QString& client) {
    return database.scalar("select count(*) from SYSADM.DERIV where jdflag1 is null and clientcode='" +
                           client + "'");
}

} // namespace

// Each test builds its own database, runs the real binary on it as a separate process, then looks
// at the exit status, both output streams and, where flags matter, the rows left behind. Tests of
// the progress line go through runOnTerminal, the others through runBrenvik.
class TestOperatorMessages : public QObject {
    Q_OBJECT

private slots:
    // An unset variable gives an empty path, which does not exist either. A failure here keeps the
    // tests from running, so they do not each fail on a program that cannot start.
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    // The first argument is the subcommand, and the test inserts its own options right after it. A
    // "\n" in a message stands for a second line, which the binary prefixes like the first.
    void badInputSaysWhatWasWrong_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QStringList april{"--from", "01-04-2022", "--to", "30-04-2022"};
        QTest::newRow("process: from-date not a day")
            << QStringList{"process", "--from", "31-02-2022", "--to", "30-04-2022"}
            << "Invalid Date: --from \"31-02-2022\" is not a day written DD-MM-YYYY";
        // 1-5-2022 names a real day, so this row is about the written form, where the row above is
        // about a day that February does not have.
        QTest::newRow("process: to-date without leading zeros")
            << QStringList{"process", "--from", "01-04-2022", "--to", "1-5-2022"}
            << "Invalid Date: --to \"1-5-2022\" is not a day written DD-MM-YYYY";
        QTest::newRow("process: empty from-date, as an empty date box")
            << QStringList{"process", "--from", "", "--to", "30-04-2022"}
            << "Invalid Date: --from \"\" is not a day written DD-MM-YYYY";
        QTest::newRow("process: from-date not given")
            << QStringList{"process", "--to", "30-04-2022"}
            << "Missing --from\nRun 'brenvik process --help' for its options.";
        // This row brings its own empty --data-source, so the test adds none; a second one with a
        // real path would hide the case.
        QTest::newRow("process: empty data source")
            << QStringList{"process", "--data-source", ""} + april
            << "Missing --data-source\nRun 'brenvik process --help' for its options.";
        QTest::newRow("flag-derivatives: --date not a day")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--date", "31-02-2022"}
            << "Invalid Date: --date \"31-02-2022\" is not a day written DD-MM-YYYY";
        QTest::newRow("flag-derivatives: --date without leading zeros")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--date", "1-4-2022"}
            << "Invalid Date: --date \"1-4-2022\" is not a day written DD-MM-YYYY";
        QTest::newRow("flag-derivatives: report tag's to-date not a day")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--tag-to", "garbage"}
            << "Invalid Date: --tag-to \"garbage\" is not a day written DD-MM-YYYY";
        QTest::newRow("flag-commodity: report tag's from-date not a day")
            << QStringList{"flag-commodity", "--table", "DERIV", "--all", "--tag-from", "1-4-2022"}
            << "Invalid Date: --tag-from \"1-4-2022\" is not a day written DD-MM-YYYY";
        // --from is an option of process, but flag-derivatives has its own set, so it is refused
        // as unknown before its value matters.
        QTest::newRow("flag-derivatives: --from is no period of the flagging")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--from", "01-04-2022"}
            << "Unknown option '--from'\nRun 'brenvik flag-derivatives --help' for its options.";
    }

    void badInputSaysWhatWasWrong() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        test::TestDatabase database;
        buildContracts(database);
        const QString trace = database.folder() + "/trace.jsonl";
        // The command is put together again as subcommand, data source, trace, then the row's
        // remaining arguments: "process --to X" becomes "process --data-source PATH --trace FILE
        // --to X".
        QStringList command = args.mid(0, 1);
        if (!args.contains("--data-source"))
            command << "--data-source" << database.path();
        const Run run = runBrenvik(command + QStringList{"--trace", trace} + args.mid(1));

        QCOMPARE(run.exitCode, 2);
        // "Missing --from\nRun ..." is expected as "brenvik: Missing --from\nbrenvik: Run ...\n".
        // Comparing the whole text also rules out extra lines.
        QCOMPARE(run.err, "brenvik: " + QString(message).replace('\n', "\nbrenvik: ") + '\n');
        QCOMPARE(run.out, QString());
        // No trace file and both rows of A01 still unflagged: the refusal came before any output
        // was created or any flag was set.
        QVERIFY(!QFile::exists(trace));
        QCOMPARE(unflaggedRows(database, "A01"), "2");
    }

    void misspeltTableNamesTheListing() {
        test::TestDatabase database;
        buildContracts(database);
        const Run run =
            runBrenvik({"flag-derivatives", "--data-source", database.path(), "--table", "DERIVS", "--all"});
        // The arguments themselves are well formed and the failure comes from the database, hence
        // 1 and not 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("brenvik: Failed listing the contracts of SYSADM.DERIVS:\n"),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("no such table"), qPrintable(run.err)); // the database's own text
    }

    void failureOnATerminalEndsTheProgressLineAndCountsWhatStays() {
        test::TestDatabase database;
        buildContracts(database);
        // A01 needs no new row and still goes through. A02 has to be cut, so it is the first
        // contract to fail without the sequence.
        database.run({"DROP SEQUENCE SYSADM.sysdbsequence"});

        const Run run = runOnTerminal(
            {"flag-derivatives", "--data-source", database.path(), "--table", "DERIV", "--all"});

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        // The progress line of the first contract, ended before the error begins.
        QVERIFY2(run.err.startsWith("\rContracts 1 of 3"), qPrintable(run.err));
        // "\x1b[K" erases the rest of the terminal line. The newline after it is what keeps the
        // error from being written behind the progress text.
        QVERIFY2(run.err.contains("\x1b[K\nbrenvik: Failed flagging client A02, security ABC"),
                 qPrintable(run.err));
        QVERIFY2(
            run.err.endsWith("\nbrenvik: 1 of 3 contracts were flagged before the failure and keep their "
                             "flags.\n"),
            qPrintable(run.err));
        // The flags of the finished contract stay. The contract that failed has neither of its
        // rows flagged, and B01 was not reached, so its three rows are untouched.
        QCOMPARE(unflaggedRows(database, "A01"), "0");
        QCOMPARE(unflaggedRows(database, "A02"), "2");
        QCOMPARE(unflaggedRows(database, "B01"), "3");
    }

    // The line counts what the command works on, as its summary does: contracts, or the Process run's
    // groups (client and scrip).
    void progressLineOnATerminalEndsOnTheLastCount_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("figures");
        // The 9 rows changed equal the seven rows inserted plus the two cut.
        QTest::newRow("flag-derivatives")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all"} << "Contracts 3 of 3"
            << "3 contracts flagged, 2 rows cut, 0 skipped (a key column is NULL), 9 rows changed\n";
        QTest::newRow("process") << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022"}
                                 << "Groups 4 of 4"
                                 << "Brokerage Flag Successfully Updated\n";
        // Its count can come after the last group: the line still ends on it once.
        QTest::newRow("process, bulk")
            << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022", "--engine", "bulk"}
            << "Groups 4 of 4"
            << "Brokerage Flag Successfully Updated\n";
    }

    void progressLineOnATerminalEndsOnTheLastCount() {
        QFETCH(QStringList, args);
        QFETCH(QString, done);
        QFETCH(QString, figures);
        test::TestDatabase database;
        buildContracts(database);
        test::addCrossingPairs(database, 4);
        // Position 1 is just behind the subcommand, so the row's own options follow the data
        // source.
        args.insert(1, "--data-source");
        args.insert(2, database.path());

        const Run run = runOnTerminal(args);

        QCOMPARE(run.exitCode, 0);
        // The output ends in a newline, so its last section is empty. Taking the last two of
        // "head\nfigures\n" gives "figures\n".
        QCOMPARE(run.out.section('\n', -2), figures); // the figures, after the head that names the run
        // The final count must appear once, even where it is reached before the run is over; a
        // second drawing of it would make this 2.
        QCOMPARE(run.err.count(done), 1);
        // Done: a rate where the run took a second or more, never a time left.
        QVERIFY2(QRegularExpression("\r" + done + "(, \\d+/s)?\x1b\\[K\n$").match(run.err).hasMatch(),
                 qPrintable(run.err));
    }

    // Stderr is a terminal here, the condition under which the other runs draw progress, so the
    // empty stderr is due to --quiet. The summary on stdout is still written.
    void quietOnATerminalWritesNoProgressLine() {
        test::TestDatabase database;
        buildContracts(database);

        const Run run = runOnTerminal(
            {"flag-derivatives", "--data-source", database.path(), "--table", "DERIV", "--all", "--quiet"});

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.section('\n', -2), // the figures, after the head that names the run
                 "3 contracts flagged, 2 rows cut, 0 skipped (a key column is NULL), 9 rows changed\n");
        QCOMPARE(run.err, QString());
    }
};

QTEST_GUILESS_MAIN(TestOperatorMessages)
#include "support/LogLines.h"
#include "test_operator_messages.moc"
