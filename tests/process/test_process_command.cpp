/*
 * Runs the built brenvik as a child process and judges it from outside, by its exit status, its
 * two output streams, its trace file and the tables it leaves in the database. The binary's path
 * comes from BRENVIK_BINARY, which is checked before the first test. Each test that needs a
 * database makes its own, so the tests share no data and can run in any order. Exit status 0
 * stands for a finished run or the help, 2 for refused input and 1 for a failure in the database.
 */
#include "db/sqlite/SqliteBackend.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace brenvik;

// The headless Process run, as an operator's script would call it.
class TestProcessCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runsAndPrintsTheSummary();
    void refusesBadInputBeforeAnyStatement_data();
    void refusesBadInputBeforeAnyStatement();
    void reportsADatabaseFailure();
    void documentsEveryOption();
};

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for at most 120000 ms, which is two minutes. The child inherits
// the test's environment, and its output is decoded as UTF-8.
Result runBrenvik(const QStringList& args) {
    QProcess process;
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Three client and scrip pairs, each with a different outcome. A1/ZS buys 100 and sells 100, so
// both rows match whole. A1/OS only buys, so nothing can be matched. B2/CR buys 150 and sells 120,
// which leaves 30 over and forces one buy to be cut in two. The counts expected of the run follow
// from these seven rows, so a change here changes them too.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "NN"},
                               {"A1", "OS", "04-04-2022", 10, "NN"},
                               {"A1", "OS", "05-04-2022", 20, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "02-04-2022", 50, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"}});
}

} // namespace

void TestProcessCommand::initTestCase() {
    // Qt Test calls this slot first and skips the others if it fails, so a wrong path shows up as
    // one clear message.
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestProcessCommand::runsAndPrintsTheSummary() {
    test::TestDatabase database;
    buildTrades(database);
    const QString trace = database.folder() + "/trace.jsonl";
    const Result run = runBrenvik({"process", "--data-source", database.path(), "--from", "01-04-2022",
                                   "--to", "30-04-2022", "--trace", trace});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString()); // no progress line when stderr is not a terminal

    QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.last(), "Brokerage Flag Successfully Updated");
    QMap<QString, QString> summary;
    // Only the first colon divides label from value, so a value with colons in it stays whole. A
    // label that is not printed reads back as an empty string and fails its comparison.
    for (const QString& line : lines)
        summary.insert(line.section(':', 0, 0).trimmed(), line.section(':', 1).trimmed());
    QCOMPARE(summary.value("Groups flagged"), "2");
    QCOMPARE(summary.value("Groups skipped (NULL client code or scrip)"), "0");
    QCOMPARE(summary.value("Rows flagged 'DL'"), "5"); // A1/ZS 2, B2/CR 3
    QCOMPARE(summary.value("Rows flagged 'SP'"), "2"); // A1/OS's 'DL' buy, B2/CR's remainder
    QCOMPARE(summary.value("Rows flagged 'NN'"), "1");
    QCOMPARE(summary.value("Rows cut"), "1");
    QCOMPARE(summary.value("Archive table"), "SYSADM.TRN_JDFLAG2_30042022");

    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> traced = file.readAll().split('\n');
    // The check of the trades' values on the embedded database, then the run's first probe.
    QVERIFY(traced.first().startsWith("\"select rid, col, case col when 'TRN_DATE'"));
    // value(1) gives an empty array when the trace is too short, so the comparison fails instead
    // of reading past the end. The text is compared exactly, down to the double blank and the one
    // before the closing quote.
    QCOMPARE(traced.value(1), QByteArray("\"select table_name from dba_tab_columns where "
                                         "table_name=upper('TRNMAST_GREEK')  and owner=upper('SYSADM') \""));
    // The last line ends in a newline, so the split yields one empty piece more than there are
    // statements.
    QCOMPARE(QString::number(traced.size() - 1), summary.value("Statements sent"));
    // Seven trades and the one row added by the cut make 8, the same as 5 'DL', 2 'SP' and 1 'NN'.
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022"), "8");
}

void TestProcessCommand::refusesBadInputBeforeAnyStatement_data() {
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QString>("message");
    QTest::newRow("from-date not a day")
        << QStringList{"--from", "30-02-2022", "--to", "30-04-2022"} << "Invalid Date";
    QTest::newRow("to-date in another form")
        << QStringList{"--from", "01-04-2022", "--to", "2022-04-30"} << "Invalid Date";
    // Both are real days in the right form, so only the comparison of the two can refuse them.
    QTest::newRow("dates reversed") << QStringList{"--from", "30-04-2022", "--to", "01-04-2022"}
                                    << "The from-date 30-04-2022 is after the to-date 01-04-2022";
    // In a regular expression $ also matches just before a final newline, so a form check built on
    // it could let these two rows through.
    QTest::newRow("from-date with a trailing newline")
        << QStringList{"--from", "01-04-2022\n", "--to", "30-04-2022"} << "Invalid Date";
    QTest::newRow("to-date with a trailing newline")
        << QStringList{"--from", "01-04-2022", "--to", "30-04-2022\n"} << "Invalid Date";
    QTest::newRow("to-date missing") << QStringList{"--from", "01-04-2022"} << "Missing --to";
}

void TestProcessCommand::refusesBadInputBeforeAnyStatement() {
    QFETCH(QStringList, dates);
    QFETCH(QString, message);
    test::TestDatabase database;
    buildTrades(database);
    const QString trace = database.folder() + "/trace.jsonl";
    const Result run =
        runBrenvik(QStringList{"process", "--data-source", database.path(), "--trace", trace} + dates);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // The trace may be absent or empty, as either shows that no statement was sent.
    QVERIFY(!QFile::exists(trace) || QFile(trace).size() == 0);
    // The snapshot is one of the first things a run makes, so its absence confirms from the
    // database's side that the run did not start.
    QVERIFY(!process::TableExists(database.connection(), "TRNMAST_GREEK", "SYSADM"));
}

void TestProcessCommand::reportsADatabaseFailure() {
    // partymst is missing: the snapshot is taken, the staging table cannot be built, and the snapshot is
    // undone with it (the two are one change on the embedded database).
    test::TestDatabase database;
    // Only the trade master is created, which lets the run get past its first step before it
    // fails.
    database.run({sample::tradeMasterTable()});
    const Result run = runBrenvik(
        {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"});
    QCOMPARE(run.exitCode, 1);
    // The message has to carry both the step that failed and, checked next, the database's own
    // words naming the missing table.
    QVERIFY2(run.err.contains("building the staging table SYSADM.TRN_JDFLAG2"), qPrintable(run.err));
    QVERIFY2(run.err.contains("partymst"), qPrintable(run.err));
    QVERIFY(!run.out.contains("Brokerage Flag Successfully Updated"));
    QVERIFY(!process::TableExists(database.connection(), "TRNMAST_GREEK", "SYSADM"));
    // The archive takes its name from the to-date, 30-04-2022, and must not exist after a run that
    // failed before its end.
    QVERIFY(!process::TableExists(database.connection(), "TRN_JDFLAG2_30042022", "SYSADM"));
}

void TestProcessCommand::documentsEveryOption() {
    const Result run = runBrenvik({"process", "--help"});
    QCOMPARE(run.exitCode, 0);
    // The option is also the failure message, so a missing one is named. The list is kept by hand:
    // an option is checked only once it is added here.
    for (const char* option : {"--data-source", "--from", "--to", "--user", "--trace", "--help"})
        QVERIFY2(run.out.contains(option), option);
    QVERIFY(run.out.startsWith("Usage: brenvik process"));
}

QTEST_GUILESS_MAIN(TestProcessCommand)
#include "test_process_command.moc"
