// Runs as a scheduler sees them, on the built brenvik with stderr and stdout sent to pipes: every line of
// the log carries the program's name and the time, and --json writes one object whatever the ending.
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"
#include "support/LogLines.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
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

    // The text summary names what tells one run from another in a log it shares with others: the period (a
    // contract run's trade date and table), the data source by its absolute path, the engine, the run's id,
    // its start and its duration. The data source is typed as a name in the working folder.
    void theSummaryNamesTheRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("last");
        QTest::newRow("process") << QStringList{"process",    "--from",   "01-04-2022", "--to",
                                                "30-04-2022", "--engine", "bulk"}
                                 << QStringList{"Period: 01-04-2022 to 30-04-2022"} << "bulk"
                                 << "Brokerage Flag Successfully Updated";
        QTest::newRow("flag-derivatives, one contract")
            << QStringList{"flag-derivatives",
                           "--table",
                           "DERIV",
                           "--client",
                           "C01",
                           "--scrip",
                           "ABC",
                           "--option-type",
                           "CE",
                           "--strike",
                           "500",
                           "--tag-from",
                           "01-04-2022",
                           "--tag-to",
                           "30-04-2022"}
            << QStringList{"Trade date: every date", "Table: SYSADM.DERIV"} << "described"
            << "1 contract flagged, 1 row cut, 5 rows changed";
        QTest::newRow("flag-derivatives, one trade date")
            << QStringList{"flag-derivatives", "--table", "DERIV", "--all", "--date", "02-04-2022"}
            << QStringList{"Trade date: 02-04-2022", "Table: SYSADM.DERIV"} << "described"
            << "1 contract flagged, 0 rows cut, 0 skipped (a key column is NULL), 4 rows changed";
        QTest::newRow("flag-commodity, bulk")
            << QStringList{"flag-commodity", "--table", "COMMX", "--all", "--engine", "bulk"}
            << QStringList{"Trade date: every date", "Table: SYSADM.COMMX"} << "bulk"
            << "1 contract flagged, 1 row cut, 0 skipped (a key column is NULL)";
    }

    void theSummaryNamesTheRun() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, dates);
        QFETCH(QString, engine);
        QFETCH(QString, last);
        test::TestDatabase database;
        buildTrades(database);
        // C01/ABC: a buy of 10 and a sell of 4 on the 1st, cut; a buy and a sell of 5 on the 2nd.
        for (const QString table : {"DERIV", "COMMX"}) {
            test::flagging::createContractTable(database, table);
            test::flagging::insertContractRows(database, table, {}, "1 10 -; 1 -4 -; 2 5 -; 2 -5 -");
        }
        QDir::setCurrent(database.folder());
        args.insert(1, "--data-source");
        args.insert(2, QFileInfo(database.path()).fileName());
        const test::BrenvikRun run = test::runBrenvik(args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= dates.size() + 6, qPrintable(run.out));
        QCOMPARE(lines.last(), last);
        const QStringList named = dates + QStringList{"Data source: " + database.path(), "Engine: " + engine};
        QCOMPARE(lines.mid(0, named.size()), named);
        const QStringList head = lines.mid(named.size(), 3);
        QVERIFY2(head[0].startsWith("Run ID: ") && !QUuid::fromString(head[0].mid(8)).isNull(),
                 qPrintable(head[0]));
        QVERIFY2(head[1].startsWith("Started: ") &&
                     QDateTime::fromString(head[1].mid(9), Qt::ISODate).isValid(),
                 qPrintable(head[1]));
        QVERIFY2(QRegularExpression("^Duration: \\d+\\.\\ds$").match(head[2]).hasMatch(),
                 qPrintable(head[2]));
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
    // brenvik runs --json: one object per run with the run log's fields; the filters keep the runs on a
    // data source however it is typed, of an outcome, started within days. Off a terminal, lines are whole.
    void runsListsAndFilters() {
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        test::TestDatabase first, second;
        buildTrades(first);
        buildTrades(second);
        QVERIFY(test::runBrenvik(processArgs(first), environment).exitCode == 0);
        QVERIFY(test::runBrenvik(processArgs(second) << "--engine"
                                                     << "bulk",
                                 environment)
                    .exitCode == 0);
        QStringList failing = processArgs(second);
        failing[2] = second.folder() + "/missing.db";
        QVERIFY(test::runBrenvik(failing, environment).exitCode != 0);

        const auto listed = [&](const QStringList& filters) {
            const test::BrenvikRun run =
                test::runBrenvik(QStringList{"runs", "--json"} + filters, environment);
            QList<QJsonObject> objects;
            for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts))
                objects << QJsonDocument::fromJson(line.toUtf8()).object();
            return objects;
        };
        const QList<QJsonObject> all = listed({});
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].value("dataSource").toString(), first.path());
        QCOMPARE(all[1].value("engine").toString(), "bulk");
        QCOMPARE(all[2].value("outcome").toString(), "failed");
        for (const QJsonObject& run : all)
            QVERIFY(!QUuid::fromString(run.value("runId").toString()).isNull());
        QCOMPARE(all[0].value("figures").toObject().keys(), all[1].value("figures").toObject().keys());

        const QString typedOtherwise = first.folder() + "/./" + QFileInfo(first.path()).fileName();
        QCOMPARE(listed({"--data-source", typedOtherwise}), QList<QJsonObject>{all[0]});
        QCOMPARE(listed({"--outcome", "failed"}), QList<QJsonObject>{all[2]});
        QCOMPARE(listed({"--outcome", "success", "--last", "1"}), QList<QJsonObject>{all[1]});
        QCOMPARE(listed({"--since", "today", "--until", "today"}), all);
        QCOMPARE(listed({"--until", "yesterday"}), QList<QJsonObject>{});
        QCOMPARE(test::runBrenvik({"runs", "--outcome", "fine"}, environment).exitCode, 2);

        const test::BrenvikRun text = test::runBrenvik({"runs"}, environment);
        const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].endsWith("tradesFundFlagNotY=0"), qPrintable(lines[1])); // the figures whole
    }

    // A listing that shows no run says why: the log holds none, or none matched the filters, named as typed.
    void runsSaysWhyItListsNothing_data() {
        QTest::addColumn<bool>("oneRun");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("said");
        QTest::newRow("an empty log") << false << QStringList{} << "No runs in LOG";
        QTest::newRow("an empty log, filtered")
            << false << QStringList{"--outcome", "failed"} << "No runs in LOG";
        QTest::newRow("an outcome") << true << QStringList{"--outcome", "failed"}
                                    << "No run in LOG matched --outcome failed";
        QTest::newRow("a data source and a day, the last 2")
            << true << QStringList{"--data-source", "other.db", "--until", "yesterday", "--last", "2"}
            << "No run in LOG matched --data-source other.db --until yesterday";
    }

    void runsSaysWhyItListsNothing() {
        QFETCH(bool, oneRun);
        QFETCH(QStringList, filters);
        QFETCH(QString, said);
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        test::TestDatabase database;
        buildTrades(database);
        if (oneRun)
            QCOMPARE(test::runBrenvik(processArgs(database), environment).exitCode, 0);
        const test::BrenvikRun run = test::runBrenvik(QStringList{"runs"} + filters, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, said.replace("LOG", state.path() + "/brenvik/runs.jsonl") + "\n");
    }
};

QTEST_GUILESS_MAIN(TestUnattendedRuns)
#include "test_unattended_runs.moc"
