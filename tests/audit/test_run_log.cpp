/*
 * Runs the built brenvik as a child process with its state folder pointed at a scratch place, then
 * checks the JSON lines it appended and the listing that the runs command makes of them. Cases
 * with a database build it with buildTables, take their environment from stateIn, and read the
 * file back either raw through logLines or through the command itself. Others call the audit
 * functions directly, to pin how a damaged line, older date texts and older figure names are read.
 * The cases share no state: each takes a new scratch folder, so counts of lines are exact.
 */
#include "audit/RunLog.h"
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

// The run log: one JSON line per run of a command that writes, and brenvik runs to read it.
class TestRunLog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and runs none of them when it fails, so a missing
    // binary shows up as one failure.
    void initTestCase();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row it added. The columns are matched by name and type with the QFETCH lines there.
    void appendsOneLinePerRun_data();
    void appendsOneLinePerRun();
    void runsListsTheLog();
    void aLogThatCannotBeWrittenDoesNotStopTheRun();
    void readingSkipsACutLine();
    void runsSkipsWhatIsNotARecord_data();
    void runsSkipsWhatIsNotARecord();
    void readsTheLinesOfEveryVersion_data();
    void readsTheLinesOfEveryVersion();
    void runsListsOldAndNewLinesAlike();
    void readsTheFiguresOfEveryVersion_data();
    void readsTheFiguresOfEveryVersion();
};

namespace {

// Keeps the rest of the system environment, so the child still finds BRENVIK_BINARY's libraries
// and settings, and redirects only the state folder. The password set here is a marker:
// appendsOneLinePerRun searches the log for it afterwards.
QProcessEnvironment stateIn(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", folder);
    env.insert("BRENVIK_PASSWORD", "pw-Never-Logged-7");
    return env;
}

// Reads the log without the audit code, so that a fault in its reader cannot hide one in its
// writer.
QList<QJsonObject> logLines(const QString& stateFolder) {
    QFile file(stateFolder + "/brenvik/runs.jsonl");
    QList<QJsonObject> lines;
    // No log file gives an empty list, and the callers' check on the number of lines then fails
    // cleanly.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The final newline leaves an empty last piece, which is dropped. A line that is not JSON
    // still counts, as an empty object.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

// Without the client master only the trade table exists, which makes process fail on purpose. The
// contract table is made in both cases, and its two rows form one contract, hence the
// groupsFlagged=1 that runsListsTheLog expects.
void buildTables(test::TestDatabase& database, bool withClientMaster) {
    if (withClientMaster) {
        test::createTradeTables(database, {"A1"});
        test::addTrades(database,
                        {{"A1", "CR", "01-04-2022", 100, "DL"}, {"A1", "CR", "02-04-2022", -60, "DL"}});
    } else {
        database.run({sample::tradeMasterTable()});
    }
    test::flagging::createContractTable(database, "DERIVS");
    test::flagging::insertContractRows(database, "DERIVS", {}, "3 5 -; 4 -3 -");
}

} // namespace

void TestRunLog::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

// The dates expected in the log come from the arguments: a period gives two dates, --date gives
// the same day twice, and --all alone leaves both empty.
void TestRunLog::appendsOneLinePerRun_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withClientMaster");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("figure"); // one of the summary's figures the line must hold
    const QStringList process{"process", "--from", "01-04-2022", "--to", "30-04-2022"};
    QTest::newRow("process") << process << true << "success"
                             << "01-04-2022"
                             << "30-04-2022"
                             << "groupsFlagged";
    // The client master is left out, so the run ends with exit code 1 yet must still leave its
    // line. With no figure to expect, the column stays empty and that check is skipped.
    QTest::newRow("process that fails") << process << false << "failed"
                                        << "01-04-2022"
                                        << "30-04-2022"
                                        << "";
    QTest::newRow("flag-derivatives --all")
        << QStringList{"flag-derivatives", "--table", "DERIVS", "--all"} << true << "success"
        << ""
        << ""
        << "groupsFlagged";
    QTest::newRow("flag-derivatives --date")
        << QStringList{"flag-derivatives", "--table", "DERIVS", "--all", "--date", "03-04-2022"} << true
        << "success"
        << "03-04-2022"
        << "03-04-2022"
        << "rowsCut";
}

// Runs one command against a fresh state folder and compares its single log line with the
// arguments given and the outcome seen from outside.
void TestRunLog::appendsOneLinePerRun() {
    QFETCH(QStringList, args);
    QFETCH(bool, withClientMaster);
    QFETCH(QString, outcome);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, figure);
    test::TestDatabase database;
    buildTables(database, withClientMaster);
    const QString state = database.folder() + "/state";
    const test::BrenvikRun run = test::runBrenvik(
        args + QStringList{"--data-source", database.path(), "--user", "BACKOFFICE"}, stateIn(state));
    QCOMPARE(run.exitCode, outcome == "success" ? 0 : 1);
    const QList<QJsonObject> lines = logLines(state);
    // The count comes before first(), which must not be called on an empty list.
    QCOMPARE(lines.size(), 1);
    const QJsonObject& line = lines.first();
    QCOMPARE(line["command"].toString(), args.first());
    QCOMPARE(line["dataSource"].toString(), database.path());
    QCOMPARE(line["databaseUser"].toString(), "BACKOFFICE");
    QCOMPARE(line["osUser"].toString(), audit::osUserName());
    QCOMPARE(line["outcome"].toString(), outcome);
    QCOMPARE(line["from"].toString(), from);
    QCOMPARE(line["to"].toString(), to);
    // No row passes --engine, so this pins the default that the log names.
    QCOMPARE(line["engine"].toString(), "described");
    const QDateTime started = QDateTime::fromString(line["started"].toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(line["ended"].toString(), Qt::ISODateWithMs);
    // A text that does not parse gives an invalid date-time, so validity is checked before the
    // order. Equal times are allowed, as a run may end within the same millisecond.
    QVERIFY(started.isValid() && ended.isValid() && started <= ended);
    // The default of -1 makes a missing or non-numeric duration fail, where a default of 0 would
    // pass.
    QVERIFY(line["durationMs"].toInteger(-1) >= 0);
    if (!figure.isEmpty())
        QVERIFY2(line["figures"].toObject().contains(figure), qPrintable(figure));
    // The failure must name the table that buildTables left out, not just say that something went
    // wrong.
    if (outcome == "failed")
        QVERIFY2(line["message"].toString().contains("partymst"), qPrintable(line["message"].toString()));
    // The raw bytes are searched, not the parsed fields, so the password is found wherever in the
    // line it might stand.
    QFile file(state + "/brenvik/runs.jsonl");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("pw-Never-Logged-7"));
}

// The steps build on one another: an empty log first, then two runs that write and one that only
// reads, then the listing in full and cut to the last.
void TestRunLog::runsListsTheLog() {
    test::TestDatabase database;
    buildTables(database, true);
    const QString state = database.folder() + "/state";
    const QProcessEnvironment env = stateIn(state);
    QVERIFY(test::runBrenvik({"runs"}, env).out.startsWith("No runs in "));
    QCOMPARE(
        test::runBrenvik(
            {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"}, env)
            .exitCode,
        0);
    QCOMPARE(test::runBrenvik(
                 {"flag-derivatives", "--data-source", database.path(), "--table", "DERIVS", "--all"}, env)
                 .exitCode,
             0);
    // Commands that only read leave no line.
    QCOMPARE(test::runBrenvik({"verify", "--data-source", database.path()}, env).exitCode, 0);

    test::BrenvikRun all = test::runBrenvik({"runs"}, env);
    QCOMPARE(all.exitCode, 0);
    QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    // The heading and two runs. A third run here would mean that verify had logged itself.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("STARTED"));
    QVERIFY(lines[1].contains(" process ") && lines[1].contains(" success "));
    QVERIFY(lines[2].contains(" flag-derivatives ") && lines[2].contains("groupsFlagged=1"));

    const test::BrenvikRun last = test::runBrenvik({"runs", "--last", "1"}, env);
    lines = last.out.split('\n', Qt::SkipEmptyParts);
    // The heading is printed with --last too, so one run makes two lines, and it is the newest
    // that stays.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].contains(" flag-derivatives "));
    // Zero is refused as a wrong argument, with exit code 2, not taken as an empty listing.
    QCOMPARE(test::runBrenvik({"runs", "--last", "0"}, env).exitCode, 2);
}

// A plain file takes the place of the state folder, so the folder below it cannot be made. The run
// must still exit with 0 and print its success, with only a warning on the error output.
void TestRunLog::aLogThatCannotBeWrittenDoesNotStopTheRun() {
    test::TestDatabase database;
    buildTables(database, true);
    const QString notAFolder = database.folder() + "/state";
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const test::BrenvikRun run = test::runBrenvik(
        {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"},
        stateIn(notAFolder));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("The run log was not written"), qPrintable(run.err));
    QVERIFY(run.out.contains("Brokerage Flag Successfully Updated"));
}

void TestRunLog::readingSkipsACutLine() {
    QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/runlog-XXXXXX");
    const QString path = dir.filePath("brenvik/runs.jsonl");
    audit::RunRecord record;
    record.command = "process";
    record.outcome = audit::outcomeSuccess;
    // The folder brenvik does not exist yet in the new temporary directory, so appendRun has to
    // make it. What it returns is false in a condition when the line was written.
    QVERIFY(!audit::appendRun(record, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    // Half a record with no newline, as a run stopped in the middle of writing would leave it.
    file.write("{\"command\":\"proc");
    file.close();
    QString error;
    // The cut line does not make the read fail: contents is set, the whole record is kept and the
    // piece is only counted.
    const auto contents = audit::readRuns(path, error);
    QVERIFY(contents);
    QCOMPARE(contents->unreadableLines, 1);
    QCOMPARE(contents->records.size(), std::size_t(1));
    QCOMPARE(contents->records.front().command, "process");
}

void TestRunLog::runsSkipsWhatIsNotARecord_data() {
    QTest::addColumn<QByteArray>("log");     // what the run log holds first
    QTest::addColumn<bool>("run");           // a flag command runs before the listing
    QTest::addColumn<QStringList>("listed"); // the commands listed, oldest first
    const QByteArray cut = "{\"command\":\"pro";
    // Ends in a newline, unlike the cut piece, so it can stand as a full line or be glued to what
    // comes before it.
    const QByteArray record =
        "{\"command\":\"flag-commodity\",\"started\":\"2022-05-02T10:00:00.000Z\",\"outcome\":\"success\"}\n";
    // The new run has to start on a line of its own. Appended straight to the cut piece, its
    // record would share that line.
    QTest::newRow("a line cut short, then a run") << cut << true << QStringList{"flag-derivatives"};
    // Cut piece and record share one physical line, which as a whole is not JSON. The record at
    // its end must still be listed and the piece before it counted as one unreadable line.
    QTest::newRow("a run written onto the end of a cut line")
        << cut + record << false << QStringList{"flag-commodity"};
    // 3 << 20 is 3,145,728 bytes in a single line. The reader has to pass over it and go on to the
    // record behind it.
    QTest::newRow("a line longer than any record, then a run")
        << QByteArray(3 << 20, 'x') + '\n' + record << true
        << QStringList{"flag-commodity", "flag-derivatives"};
    QTest::newRow("nothing but a line cut short") << cut << false << QStringList{};
}

// A line that is not a run record is counted and said, never joined to the next one or taken for the end.
void TestRunLog::runsSkipsWhatIsNotARecord() {
    QFETCH(QByteArray, log);
    QFETCH(bool, run);
    QFETCH(QStringList, listed);
    test::TestDatabase database;
    buildTables(database, true);
    const QString state = database.folder() + "/state";
    const QProcessEnvironment env = stateIn(state);
    const QString path = state + "/brenvik/runs.jsonl";
    QVERIFY(QDir().mkpath(state + "/brenvik"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();
    // Only rows with run set add a record of their own. The file is then read raw, to see how the
    // writer dealt with the damaged end before the listing reads it.
    if (run) {
        QCOMPARE(
            test::runBrenvik(
                {"flag-derivatives", "--data-source", database.path(), "--table", "DERIVS", "--all"}, env)
                .exitCode,
            0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // An empty last piece means that the file ends in a newline, so the record just written is
        // the piece before it.
        QCOMPARE(lines.last(), QByteArray());
        QCOMPARE(QJsonDocument::fromJson(lines[lines.size() - 2]).object().value("command").toString(),
                 "flag-derivatives");
    }

    const test::BrenvikRun runs = test::runBrenvik({"runs"}, env);
    QCOMPARE(runs.exitCode, 0);
    QStringList commands;
    const QStringList lines = runs.out.split('\n', Qt::SkipEmptyParts);
    // mid(1) drops the heading, and the command is field 3 counted from zero, where fields are
    // parted by any run of whitespace.
    for (const QString& line : lines.mid(1))
        commands.append(line.section(QRegularExpression("\\s+"), 3, 3));
    // A log with content but no record has its own message, unlike the "No runs in" that an absent
    // log gives in runsListsTheLog.
    if (listed.isEmpty())
        QCOMPARE(runs.out, "No readable runs in " + path + "\n");
    else
        QCOMPARE(commands, listed);
    // Each row holds exactly one bad piece, and the count goes to the error output, so the listing
    // itself stays parseable.
    QCOMPARE(runs.err, "brenvik: 1 line(s) of " + path + " are not a run record and were left out.\n");
    // A line left out does not use up the place that --last 1 allows: one run is still shown where
    // listed names a command.
    QCOMPARE(test::runBrenvik({"runs", "--last", "1"}, env).out.split('\n', Qt::SkipEmptyParts).mid(1).size(),
             listed.isEmpty() ? 0 : 1);
}

// Lines written before the run log kept the dates apart, and before the marking's figure had one name.
void TestRunLog::readsTheLinesOfEveryVersion_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shown");
    QTest::newRow("now") << QByteArray(R"({"command":"process","from":"01-04-2022","to":"30-04-2022"})")
                         << "01-04-2022"
                         << "30-04-2022"
                         << "01-04-2022 to 30-04-2022";
    QTest::newRow("a period as one text")
        << QByteArray(R"({"command":"process","dates":"01-04-2022 to 30-04-2022"})") << "01-04-2022"
        << "30-04-2022"
        << "01-04-2022 to 30-04-2022";
    QTest::newRow("a trade date as one text")
        << QByteArray(R"({"command":"flag-derivatives","dates":"trade date 03-04-2022"})") << "03-04-2022"
        << "03-04-2022"
        << "03-04-2022";
    // The hyphen both parts the two dates and stands within them, so splitting at hyphens cannot
    // tell them apart. A date written this way is ten characters long.
    QTest::newRow("a report tag") << QByteArray(
                                         R"({"command":"flag-commodity","dates":"01-04-2022-30-04-2022"})")
                                  << "01-04-2022"
                                  << "30-04-2022"
                                  << "01-04-2022 to 30-04-2022";
    // The leading hyphen stands for an empty from-date, so the ten characters after it must be
    // read as the to-date.
    QTest::newRow("a report tag without its from-date")
        << QByteArray(R"({"command":"flag-commodity","dates":"-30-04-2022"})") << ""
        << "30-04-2022"
        << "to 30-04-2022";
    // With no to-date the text shows the from-date alone, just as it does for a single trade date,
    // so only the two fields tell these cases apart.
    QTest::newRow("a report tag without its to-date")
        << QByteArray(R"({"command":"flag-commodity","dates":"01-04-2022-"})") << "01-04-2022"
        << ""
        << "01-04-2022";
    QTest::newRow("no dates") << QByteArray(R"({"command":"flag-derivatives","dates":""})") << ""
                              << ""
                              << "";
}

// Checks the two fields and the text made from them, as the text alone does not show which of the
// two dates was given.
void TestRunLog::readsTheLinesOfEveryVersion() {
    QFETCH(QByteArray, line);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shown);
    const audit::RunRecord record = audit::RunRecord::fromJson(QJsonDocument::fromJson(line).object());
    QCOMPARE(record.fromDate, from);
    QCOMPARE(record.toDate, to);
    QCOMPARE(record.datesText(), shown);
}

// Puts a line in an older form and one from the current toJson, with older figure names, into the
// same log and expects the listing to show the same dates and figures for both.
void TestRunLog::runsListsOldAndNewLinesAlike() {
    QTemporaryDir state(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/runlog-XXXXXX");
    QVERIFY(QDir().mkpath(state.filePath("brenvik")));
    QFile file(state.filePath("brenvik/runs.jsonl"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The adjacent literals join into one line of JSON, and the newline is an ordinary literal
    // because a raw string would keep the backslash.
    file.write(R"({"started":"2026-04-30T18:00:00.000Z","ended":"2026-04-30T18:00:01.500Z",)"
               R"("command":"window process","dataSource":"VAZERIV","dates":"01-04-2022 to 30-04-2022",)"
               R"("engine":"described","outcome":"success","figures":{"pairsMarked":2,"rowsCut":1},)"
               R"("durationMs":1500})"
               "\n");
    audit::RunRecord record;
    record.command = "process";
    record.dataSource = "/books/VAZERIV.db";
    record.fromDate = "01-04-2022";
    record.toDate = "30-04-2022";
    record.outcome = audit::outcomeSuccess;
    record.figures = {{"pairsMarkedWhole", 2}, {"rowsCut", 1}}; // as the version before this one wrote it
    file.write(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n');
    file.close();

    const test::BrenvikRun run = test::runBrenvik({"runs"}, stateIn(state.path()));
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (const QString& line : lines.mid(1)) {
        QVERIFY2(line.contains(" 01-04-2022 to 30-04-2022 "), qPrintable(line));
        QVERIFY2(line.endsWith("groupsMarkedWhole=2 rowsCut=1"), qPrintable(line));
    }
    // An empty error output shows that neither line was counted as unreadable.
    QCOMPARE(run.err, QString());
}

// Names starting with pairs or contracts are read as groups, pairsMarked becomes
// groupsMarkedWhole, and rowsCut keeps its name. The numbers stay as they were, a zero included.
void TestRunLog::readsTheFiguresOfEveryVersion_data() {
    QTest::addColumn<QByteArray>("figures");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("now") << QByteArray(R"({"groupsFlagged":3,"groupsListed":4,"rowsCut":1})")
                         << QByteArray(R"({"groupsFlagged":3,"groupsListed":4,"rowsCut":1})");
    QTest::newRow("pairs of process")
        << QByteArray(R"({"pairsMarkedWhole":2,"pairsListed":4,"pairsFlagged":3,"pairsSkipped":1})")
        << QByteArray(R"({"groupsMarkedWhole":2,"groupsListed":4,"groupsFlagged":3,"groupsSkipped":1})");
    QTest::newRow("pairs marked, before that")
        << QByteArray(R"({"pairsMarked":2})") << QByteArray(R"({"groupsMarkedWhole":2})");
    QTest::newRow("contracts") << QByteArray(R"({"contractsFlagged":3,"contractsSkipped":0,"rowsCut":2})")
                               << QByteArray(R"({"groupsFlagged":3,"groupsSkipped":0,"rowsCut":2})");
}

void TestRunLog::readsTheFiguresOfEveryVersion() {
    QFETCH(QByteArray, figures);
    QFETCH(QByteArray, read);
    const audit::RunRecord record = audit::RunRecord::fromJson(
        QJsonDocument::fromJson(R"({"command":"process","figures":)" + figures + "}").object());
    // Whole objects are compared, so an old name left beside the new one fails as well. The order
    // of the keys does not matter.
    QCOMPARE(record.figures, QJsonDocument::fromJson(read).object());
}

// Makes a main without a GUI application. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRunLog)
#include "test_run_log.moc"
