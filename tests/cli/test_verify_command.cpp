// brenvik verify as a script runs it: its exit status tells a clean table (0) from differences (1), bad
// input (2) and a check that could not be made (3); --json says the same as one object on stdout; it takes
// the run lock; it shows a progress line on a terminal.
#include "process/TradeMaster.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/OtherProcesses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

class TestVerifyCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exitStatusSaysWhatItFound_data();
    void exitStatusSaysWhatItFound();
    void aRowDeletedAfterTheRunIsNoUnfinishedRun_data();
    void aRowDeletedAfterTheRunIsNoUnfinishedRun();
    void aDateFlaggedAloneChecksByItsRule_data();
    void aDateFlaggedAloneChecksByItsRule();
    void isRefusedWhileARunHoldsTheLock_data();
    void isRefusedWhileARunHoldsTheLock();
    void showsItsProgressOnATerminal_data();
    void showsItsProgressOnATerminal();
};

namespace {

test::BrenvikRun brenvikRun(const QStringList& args) {
    return test::runBrenvik(args, QProcessEnvironment::systemEnvironment());
}

// The sample database in a folder of its own, flagged over April where asked.
struct Sample {
    explicit Sample(bool processed) {
        sample::createSampleDatabase(path());
        if (!processed)
            return;
        const test::BrenvikRun run = brenvikRun(
            {"process", "--data-source", path(), "--from", "01-04-2022", "--to", "30-04-2022", "--quiet"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QString path() const { return dir.filePath("VAZERIV.db"); }
    QTemporaryDir dir{qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-command-XXXXXX"};
};

QJsonObject onlyObject(const QString& out) {
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return {};
    return QJsonDocument::fromJson(lines.first().toUtf8()).object();
}

} // namespace

void TestVerifyCommand::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestVerifyCommand::exitStatusSaysWhatItFound_data() {
    QTest::addColumn<bool>("processed");      // a Process run over April first
    QTest::addColumn<QString>("change");      // SQL run by the sqlite3 tool afterwards; empty for none
    QTest::addColumn<QStringList>("options"); // after --data-source
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("said"); // the failure on stderr; for 0 and 1 the last line on stdout
    QTest::addColumn<QString>("failedCheck");

    QTest::newRow("all checks hold") << true << QString() << QStringList{} << 0 << "all checks hold"
                                     << "All checks hold." << QString();
    QTest::newRow("a flag changed by hand")
        << true
        << "UPDATE TRN_JDFLAG2 SET JDFLAG1='SP' WHERE rowid=(SELECT MIN(rowid) FROM TRN_JDFLAG2 "
           "WHERE JDFLAG1='DL' AND TRN_SLNO=0)"
        << QStringList{} << 1 << "differences found"
        << "  flags: "
        << "flags";
    QTest::newRow("a database never processed")
        << false << QString() << QStringList{} << 3 << "could not check"
        << "no Process run on this database: SYSADM.TRN_JDFLAG2 does not exist" << QString();
    QTest::newRow("the snapshot dropped")
        << true << "DROP TABLE TRNMAST_GREEK" << QStringList{} << 3 << "could not check"
        << "no snapshot of the Process run on this database: SYSADM.TRNMAST_GREEK does not exist"
        << QString();
    QTest::newRow("the client master dropped")
        << true << "DROP TABLE partymst" << QStringList{} << 3 << "could not check"
        << "no client master on this database: SYSADM.partymst does not exist" << QString();
    QTest::newRow("a contract table that does not exist")
        << false << QString() << QStringList{"--table", "DERIV_NONE"} << 3 << "could not check"
        << "no contract table: SYSADM.DERIV_NONE does not exist" << QString();
    QTest::newRow("a column of the staging table missing")
        << true << "ALTER TABLE TRN_JDFLAG2 DROP COLUMN REPDATE" << QStringList{} << 3 << "could not check"
        << "no such column: REPDATE" << QString();
    QTest::newRow("a table option that names no table")
        << false << QString() << QStringList{"--table", "1DERIV"} << 2 << "bad input"
        << "--table must be a plain table name" << QString();
}

// Each outcome with its own status, as text and as one JSON object on stdout, a failure included.
void TestVerifyCommand::exitStatusSaysWhatItFound() {
    QFETCH(bool, processed);
    QFETCH(QString, change);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    QFETCH(QString, said);
    QFETCH(QString, failedCheck);
    Sample database(processed);
    if (QTest::currentTestFailed())
        return;
    if (!change.isEmpty())
        QCOMPARE(test::sqlite3(database.path(), change), QString());

    const QStringList args = QStringList{"verify", "--data-source", database.path()} + options;
    const test::BrenvikRun text = brenvikRun(args);
    QVERIFY2(text.exitCode == status, qPrintable(text.out + text.err));
    if (status >= 2) {
        QVERIFY2(text.err.startsWith("brenvik: ") && text.err.contains(said), qPrintable(text.err));
        QCOMPARE(text.out, QString());
    } else {
        QVERIFY2(text.out.contains("\n" + said), qPrintable(text.out));
        QCOMPARE(text.err, QString());
    }

    const test::BrenvikRun json = brenvikRun(args + QStringList{"--json"});
    QCOMPARE(json.exitCode, status);
    const QJsonObject object = onlyObject(json.out);
    QVERIFY2(!object.isEmpty(), qPrintable(json.out));
    QCOMPARE(object["exitStatus"].toInt(), status);
    QCOMPARE(object["outcome"].toString(), outcome);
    QCOMPARE(object["command"].toString(), QString("verify"));
    QCOMPARE(object["dataSource"].toString(), database.path());
    const QJsonArray checks = object["checks"].toArray();
    QVERIFY(!checks.isEmpty());
    const QJsonArray differences = object["differences"].toArray();
    if (status >= 2) {
        QVERIFY2(object["message"].toString().contains(said), qPrintable(json.out));
        QVERIFY(differences.isEmpty());
        for (const QJsonValue check : checks)
            QCOMPARE(check["checked"].toBool(true), false);
        return;
    }
    QVERIFY(!object.contains("message"));
    QCOMPARE(differences.size() == 0, status == 0);
    for (const QJsonValue difference : differences) {
        QCOMPARE(difference["check"].toString(), failedCheck);
        QVERIFY2(text.out.contains("  " + difference["text"].toString() + "\n"), qPrintable(text.out));
    }
    QStringList names;
    for (const QJsonValue check : checks) {
        names.append(check["check"].toString());
        QCOMPARE(check["checked"].toBool(), true);
        QCOMPARE(check["holds"].toBool(), check["check"].toString() != failedCheck);
        QCOMPARE(check["differences"].toInt() > 0, check["check"].toString() == failedCheck);
    }
    QCOMPARE(names, (QStringList{"archive", "quantity", "half-flagged", "unflagged", "remainder", "flags"}));
}

void TestVerifyCommand::aRowDeletedAfterTheRunIsNoUnfinishedRun_data() {
    QTest::addColumn<bool>("logKept");  // verify reads the run log the Process run wrote, or an empty one
    QTest::addColumn<QString>("note");  // the line after "Checked ..."; empty for none
    QTest::addColumn<QString>("first"); // the first difference
    const QString archive = "  archive: SYSADM.TRN_JDFLAG2: expected 3285 rows, as its archive "
                            "SYSADM.TRN_JDFLAG2_30042022 holds, found 3284 rows";
    const QString quantity = "  quantity: ";
    QTest::newRow("the run log has the run ended") << true << QString() << archive;
    QTest::newRow("the run log has no such run")
        << false
        << "SYSADM.TRN_JDFLAG2_30042022 holds 3285 rows and SYSADM.TRN_JDFLAG2 3284, and the run log has no "
           "Process run of 01-04-2022 to 30-04-2022 on this database: whether the run reached its end is "
           "not known, so pairs left wholly unflagged were not checked."
        << quantity;
}

// The archive table of a run that reached its end exists: a row deleted from the staging table afterwards
// is a difference, not a run that stopped. Where the run log knows how the run ended, the pairs are all
// checked as a complete run's and the missing row is named against the archive; where it does not, verify
// says what it knows and assumes nothing.
void TestVerifyCommand::aRowDeletedAfterTheRunIsNoUnfinishedRun() {
    QFETCH(bool, logKept);
    QFETCH(QString, note);
    QFETCH(QString, first);
    Sample database(true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(test::sqlite3(database.path(),
                           "DELETE FROM TRN_JDFLAG2 WHERE rowid=(SELECT MIN(rowid) FROM TRN_JDFLAG2)"),
             QString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!logKept)
        environment.insert("XDG_STATE_HOME", database.dir.filePath("no-log"));
    const test::BrenvikRun run = test::runBrenvik({"verify", "--data-source", database.path()}, environment);
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.out.split('\n');
    QVERIFY2(lines.size() > 3, qPrintable(run.out));
    QVERIFY2(!run.out.contains("did not reach its end"), qPrintable(run.out));
    QCOMPARE(lines[0], QString("Checked 1112 groups and 3284 rows of SYSADM.TRN_JDFLAG2."));
    const qsizetype differencesAt = note.isEmpty() ? 1 : 2;
    if (!note.isEmpty())
        QCOMPARE(lines[1], note);
    QVERIFY2(lines[differencesAt].endsWith(" difference(s):"), qPrintable(run.out));
    QVERIFY2(lines[differencesAt + 1].startsWith(first), qPrintable(run.out));
    QVERIFY2(run.out.contains("\n  quantity: "), qPrintable(run.out));
}

void TestVerifyCommand::aDateFlaggedAloneChecksByItsRule_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("dateFirst"); // the date flagged alone before the whole table, not after
    QTest::addColumn<bool>("logKept");   // verify reads the run log the runs wrote, or an empty one
    QTest::addColumn<QString>("change"); // SQL run by the sqlite3 tool after the runs; empty for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // a line verify prints
    // A buy of 04-04-2022 that the date's own walk left open, made offset by hand.
    const QString tampered =
        "UPDATE DERIV_TRADES SET JDFLAG1='NN' WHERE rowid=(SELECT MIN(rowid) FROM "
        "DERIV_TRADES WHERE trade_date LIKE '2022-04-04%' AND JDFLAG1='DL' AND trn_qty>0)";
    const QString notChecked = "Could not check 7 rows of 04-04-2022 in 4 contracts of SYSADM.DERIV_TRADES "
                               "(A0003/NIFTY/CE/17500, M1101/NIFTY/XX/0, M1220/ITC/PE/270, V1093/TCS/XX/0): ";
    for (const QString engine : {"described", "bulk"}) {
        QTest::addRow("%s: the README's order", qPrintable(engine))
            << engine << false << true << QString() << 0 << "All checks hold.";
        QTest::addRow("%s: the date first", qPrintable(engine))
            << engine << true << true << QString() << 0 << "All checks hold.";
        QTest::addRow("%s: a flag of the date changed by hand", qPrintable(engine))
            << engine << false << true << tampered << 1 << "  flags: ";
        QTest::addRow("%s: a run log that does not know", qPrintable(engine))
            << engine << false << false << QString() << 1 << notChecked;
    }
}

// The README's sequence: every contract flagged, then every contract on 04-04-2022 flagged alone, then
// verify. The run log says which date was flagged alone; its rows are checked by that rule and the others
// against the whole table's replay. Where the log does not know, every row is held to the replay, and the
// rows only that rule gives are named as not checked.
void TestVerifyCommand::aDateFlaggedAloneChecksByItsRule() {
    QFETCH(QString, engine);
    QFETCH(bool, dateFirst);
    QFETCH(bool, logKept);
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, said);
    Sample database(false);
    const QStringList flag{"flag-derivatives", "--data-source", database.path(),
                           "--table",          "DERIV_TRADES",  "--all",
                           "--engine",         engine,          "--quiet"};
    QList<QStringList> runs{flag + QStringList{"--tag-from", "01-04-2022", "--tag-to", "30-04-2022"},
                            flag + QStringList{"--date", "04-04-2022"}};
    if (dateFirst)
        std::swap(runs[0], runs[1]);
    for (const QStringList& args : runs) {
        const test::BrenvikRun run = brenvikRun(args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QCOMPARE(test::sqlite3(database.path(), "SELECT COUNT(*) FROM DERIV_TRADES WHERE trade_date LIKE "
                                            "'2022-04-04%' AND JDFLAG1 IS NULL"),
             QString("0"));
    if (!change.isEmpty())
        QCOMPARE(test::sqlite3(database.path(), change), QString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!logKept)
        environment.insert("XDG_STATE_HOME", database.dir.filePath("no-log"));
    const test::BrenvikRun verify = test::runBrenvik(
        {"verify", "--data-source", database.path(), "--table", "DERIV_TRADES"}, environment);
    QVERIFY2(verify.exitCode == status, qPrintable(verify.out + verify.err));
    QVERIFY2(verify.out.contains("\n" + said), qPrintable(verify.out));
    QCOMPARE(verify.out.contains("Could not check"), !logKept);
    if (status == 1)
        QVERIFY2(verify.out.contains(", 04-04-2022 buy"), qPrintable(verify.out));
}

void TestVerifyCommand::isRefusedWhileARunHoldsTheLock_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("the staging table") << QStringList{};
    QTest::newRow("a contract table") << QStringList{"--table", "DERIV_TRADES"};
}

// A Process run in a process of its own, held up at its first write by another process's write lock,
// holds the run lock: verify is refused with the words a second run is refused with, and reads nothing.
void TestVerifyCommand::isRefusedWhileARunHoldsTheLock() {
    QFETCH(QStringList, options);
    Sample database(true);
    if (QTest::currentTestFailed())
        return;
    test::HeldWriteLock writeLock(database.path());
    QProcess first;
    first.start(qEnvironmentVariable("BRENVIK_BINARY"),
                {"process", "--data-source", database.path(), "--from", "01-05-2022", "--to", "31-05-2022",
                 "--quiet"});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(test::runLockHolder(database.path()) == first.processId(), 60000);

    const test::BrenvikRun second = brenvikRun(
        {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.startsWith(QStringLiteral("brenvik: Another run is working on %1 (process ID %2, ")
                                       .arg(database.path())
                                       .arg(first.processId())),
             qPrintable(second.err));
    const QString trace = database.dir.filePath("verify.jsonl");
    const QStringList args =
        QStringList{"verify", "--data-source", database.path(), "--trace", trace} + options;
    const test::BrenvikRun verify = brenvikRun(args);
    QCOMPARE(verify.exitCode, 3);
    QCOMPARE(verify.err, second.err);
    QCOMPARE(verify.out, QString());
    QCOMPARE(QFile(trace).size(), 0);
    const test::BrenvikRun json = brenvikRun(args + QStringList{"--json"});
    QCOMPARE(json.exitCode, 3);
    QCOMPARE("brenvik: " + onlyObject(json.out)["message"].toString() + "\n", second.err);

    // Once the run has ended, the check is made, on May's result.
    writeLock.release();
    QVERIFY(first.waitForFinished(300000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    const test::BrenvikRun after = brenvikRun(args);
    QVERIFY2(after.exitCode == 0, qPrintable(after.out + after.err));
}

void TestVerifyCommand::showsItsProgressOnATerminal_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line"); // what the progress line counts; empty for none
    QTest::newRow("the staging table") << QStringList{} << "Groups";
    QTest::newRow("a contract table") << QStringList{"--table", "DERIV_TRADES"} << "Contracts";
    QTest::newRow("quiet") << QStringList{"--quiet"} << QString();
}

// On a terminal the line is redrawn in place up to the last group; the summary on stdout is unchanged.
void TestVerifyCommand::showsItsProgressOnATerminal() {
    QFETCH(QStringList, options);
    QFETCH(QString, line);
    Sample database(true);
    if (QTest::currentTestFailed())
        return;
    const QStringList args = QStringList{"verify", "--data-source", database.path()} + options;
    const test::BrenvikRun plain = brenvikRun(args);
    QCOMPARE(plain.exitCode, 0);
    const test::BrenvikRun run = test::runBrenvikOnTerminal(args, QProcessEnvironment::systemEnvironment(),
                                                            "never asked", {}, test::StderrOn::Terminal);
    QVERIFY2(run.exitCode == 0, run.terminal.constData());
    QCOMPARE(run.out, plain.out);
    const QString terminal = QString::fromLocal8Bit(run.terminal);
    if (line.isEmpty()) {
        QCOMPARE(terminal, QString());
        return;
    }
    const QRegularExpression last("\r" + line + " ([1-9]\\d*) of \\1[^\r]*\x1b\\[K\r\n$");
    QVERIFY2(last.match(terminal).hasMatch(), qPrintable(terminal));
}

QTEST_GUILESS_MAIN(TestVerifyCommand)
#include "test_verify_command.moc"
