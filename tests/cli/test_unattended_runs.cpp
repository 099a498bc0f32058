// Runs as a scheduler sees them, on the built brenvik with stderr and stdout sent to pipes: every line of
// the log carries the program's name and the time, and --json writes one object whatever the ending.
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"
#include "support/LogLines.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtTest>

using namespace brenvik;

namespace {

void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -40, "DL"},
                               {"B2", "CR", "01-04-2022", 50, "DL"}});
}

QStringList processArgs(const test::TestDatabase& database) {
    return {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"};
}

} // namespace

class TestUnattendedRuns : public QObject {
    Q_OBJECT

private slots:
    // A failed run writes a message of several lines and a note after it: each line, in a log, starts with
    // "brenvik: " and the time (with its zone) at which it was written.
    void everyLogLineCarriesTheNameAndTheTime() {
        test::TestDatabase database;
        buildTrades(database);
        database.run({"DROP TABLE SYSADM.partymst"});
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const test::BrenvikRun run =
            test::runBrenvik(processArgs(database) << "--report" << database.folder() + "/r.csv");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.log.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 3, qPrintable(run.log)); // the error, its statement, the report's note
        QCOMPARE(test::untimedLines(run.log), QStringList());
        for (const QString& line : lines) {
            const QDateTime time =
                QDateTime::fromString(test::logLineTime().match(line).captured(1), Qt::ISODate);
            QVERIFY2(time.isValid() && before <= time && time <= after, qPrintable(line));
        }
        QVERIFY2(run.err.contains("brenvik: The report was not written"), qPrintable(run.err));
    }

    // The text summary names what tells one run from another in a log it shares with others.
    void theSummaryNamesTheRun() {
        test::TestDatabase database;
        buildTrades(database);
        QDir::setCurrent(database.folder());
        const test::BrenvikRun run =
            test::runBrenvik({"process", "--data-source", QFileInfo(database.path()).fileName(), "--from",
                              "01-04-2022", "--to", "30-04-2022", "--engine", "bulk"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList head = run.out.split('\n').mid(0, 6);
        QCOMPARE(head.mid(0, 3), (QStringList{"Period: 01-04-2022 to 30-04-2022",
                                              "Data source: " + database.path(), "Engine: bulk"}));
        QVERIFY2(head[3].startsWith("Run ID: ") && !QUuid::fromString(head[3].mid(8)).isNull(),
                 qPrintable(head[3]));
        QVERIFY2(head[4].startsWith("Started: ") &&
                     QDateTime::fromString(head[4].mid(9), Qt::ISODate).isValid(),
                 qPrintable(head[4]));
        QVERIFY2(QRegularExpression("^Duration: \\d+\\.\\ds$").match(head[5]).hasMatch(),
                 qPrintable(head[5]));
    }

    // --json writes one object on stdout when the command fails too: the outcome, the error text as
    // stderr has it, its kind and the exit status; a run that got as far as its data source, its id too.
    void jsonTellsOfAFailure_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hasRun");
        QTest::newRow("process: a table missing")
            << QStringList{} << "DROP TABLE SYSADM.partymst" << 1 << "database" << true;
        QTest::newRow("process: not a day")
            << QStringList{"--to", "31-04-2022"} << "" << 2 << "badInput" << false;
        QTest::newRow("process: an unknown option")
            << QStringList{"--bogus"} << "" << 2 << "badInput" << false;
        QTest::newRow("flag-derivatives: no such table")
            << QStringList{"flag-derivatives", "--table", "NOSUCH", "--all"} << "" << 1 << "database" << true;
    }

    void jsonTellsOfAFailure() {
        QFETCH(QStringList, args);
        QFETCH(QString, prepare);
        QFETCH(int, status);
        QFETCH(QString, kind);
        QFETCH(bool, hasRun);
        test::TestDatabase database;
        buildTrades(database);
        if (!prepare.isEmpty())
            database.run({prepare});
        QStringList command = processArgs(database);
        if (args.value(0) == "flag-derivatives")
            command = QStringList{"flag-derivatives", "--data-source", database.path()} + args.mid(1);
        else
            command += args;
        const test::BrenvikRun run = test::runBrenvik(command << "--json");
        QCOMPARE(run.exitCode, status);
        QCOMPARE(run.out.count('\n'), 1);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("outcome").toString(), "failed");
        QCOMPARE(object.value("kind").toString(), kind);
        QCOMPARE(object.value("exitStatus").toInt(-1), status);
        QCOMPARE(object.value("command").toString(), command.first());
        const QString message = object.value("message").toString();
        QVERIFY2(!message.isEmpty() && test::messageText(run.err).startsWith(message), qPrintable(run.err));
        QCOMPARE(object.contains("runId"), hasRun);
        if (hasRun)
            QCOMPARE(object.value("dataSource").toString(), database.path());
    }
};

QTEST_GUILESS_MAIN(TestUnattendedRuns)
#include "test_unattended_runs.moc"
