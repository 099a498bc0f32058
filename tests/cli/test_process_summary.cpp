// What the process command reports at the end of a run, as text and as one JSON object for schedulers:
// the same figures, with the trades of the period that the run did not take.
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>
#include <QtTest>

using namespace brenvik;

namespace {

// A1/ZS is flagged, B2/CR staged as 'NN'; C3 is missing from partymst; one trade of A1 and one of B2 have
// fund flag 'N'.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    // Every date falls within the period processArgs asks for, so a trade drops out only through
    // its client or its fund flag. The two causes do not overlap: the C3 trades have no 'N', and
    // the 'N' trades belong to A1 and B2, which gives 2 and 2. Adding a trade here shifts the
    // figures the tests expect.
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -40, "DL"},
                               {"A1", "ZS", "06-04-2022", -10, "DL", 10, 10, "N"},
                               {"B2", "CR", "01-04-2022", 50, "NN"},
                               {"B2", "CR", "02-04-2022", 50, "NN", 10, 10, "N"},
                               {"C3", "CR", "02-04-2022", 70, "DL"},
                               {"C3", "CR", "03-04-2022", -70, "DL"}});
}

// No --engine is given, so these arguments run the default engine; a test adds further options to
// the returned list with <<.
QStringList processArgs(const test::TestDatabase& database) {
    return {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"};
}

} // namespace

class TestProcessSummary : public QObject {
    Q_OBJECT

private slots:
    void textSaysWhatThePeriodHeldThatTheRunDidNotTake() {
        test::TestDatabase database;
        buildTrades(database);
        const test::BrenvikRun run = test::runBrenvik(processArgs(database));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // A label the output lacks reads as an empty string here, so a reworded label fails its
        // comparison instead of passing unseen.
        const QMap<QString, QString> summary = test::textSummary(run.out);
        QCOMPARE(summary.value("Trades not taken, client missing from partymst"), "2");
        QCOMPARE(summary.value("Trades not taken, fund flag not 'Y'"), "2");
        QCOMPARE(summary.value("Groups listed"), "1"); // A1/ZS; B2/CR is brokerage type 'NN', staged flagged
        QCOMPARE(summary.value("Groups of type 'NN' only"), "1");
        // A1/ZS and B2/CR; the trades of C3 are not taken, so C3/CR makes no third group.
        QCOMPARE(summary.value("Groups in the table"), "2");
        QVERIFY(run.out.endsWith("Brokerage Flag Successfully Updated\n"));
    }

    // Runs twice, on two files built alike: a second run on the same file would find the archive
    // left by the first, and its figures on the replaced archive would differ. Each label of the
    // text summary is either taken out and checked by itself or looked up in keyOf.
    void jsonIsOneObjectWithTheSameFigures() {
        test::TestDatabase forText, forJson;
        buildTrades(forText);
        buildTrades(forJson);
        const test::BrenvikRun text = test::runBrenvik(processArgs(forText));
        // The second of slack lets a start printed in whole seconds pass: 12:00:05.400 printed as
        // 12:00:05 would otherwise lie before this mark.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const test::BrenvikRun json = test::runBrenvik(processArgs(forJson) << "--json");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY2(json.exitCode == 0, qPrintable(json.err));
        QCOMPARE(json.out.count('\n'), 1);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);

        // Not const: take() removes each label as it is checked, so that what is left can be
        // compared with keyOf as a whole.
        QMap<QString, QString> summary = test::textSummary(text.out);
        QCOMPARE(summary.take("Period"),
                 object.value("from").toString() + " to " + object.value("to").toString());
        // The run's own: each summary names its data source and engine, and its id, start and duration.
        QCOMPARE(summary.take("Data source"), forText.path());
        QCOMPARE(summary.take("Engine"), object.value("engine").toString());
        QVERIFY(!QUuid::fromString(summary.take("Run ID")).isNull());
        // take() has already removed the id from the map, so it is cut from the raw text: what
        // follows the label, up to the end of that line. Two runs must not share an id.
        QVERIFY(object.value("runId").toString() != text.out.section("Run ID: ", 1).section('\n', 0, 0));
        QVERIFY(QDateTime::fromString(summary.take("Started"), Qt::ISODate).isValid());
        QVERIFY(QRegularExpression("^\\d+\\.\\ds$").match(summary.take("Duration")).hasMatch());
        // A first run: no archive of its to-date to replace, and so no time it was written.
        QCOMPARE(summary.take("Archive replaced"), "none (no archive of this to-date)");
        // isNull() is false for a key that is absent, so both keys must be present and hold null.
        QVERIFY(object.value("archiveReplacedRows").isNull());
        QVERIFY(object.value("archiveReplacedWritten").isNull());
        QVERIFY(!object.contains("dryRun"));
        const QMap<QString, QString> keyOf{
            {"Groups in the table", "groupsInTable"},
            {"Groups marked whole 'DL' (sum zero)", "groupsMarkedWhole"},
            {"Groups of type 'NN' only", "groupsNNOnly"},
            {"Groups listed", "groupsListed"},
            {"Groups flagged", "groupsFlagged"},
            {"Groups skipped (NULL client code or scrip)", "groupsSkipped"},
            {"Rows flagged 'DL'", "rowsDL"},
            {"Rows flagged 'SP'", "rowsSP"},
            {"Rows flagged 'NN'", "rowsNN"},
            {"Rows left unflagged", "rowsUnflagged"},
            {"Rows cut", "rowsCut"},
            {"Trades not taken, client missing from partymst", "tradesClientNotInPartymst"},
            {"Trades not taken, fund flag not 'Y'", "tradesFundFlagNotY"},
            {"Archive table", "archiveTable"},
            {"Statements sent", "statementsSent"}};
        // Both key lists come sorted from QMap, so only the set of labels counts. A new line in
        // the text summary fails here until it gets a JSON key above.
        QCOMPARE(summary.keys(), keyOf.keys());
        // Going through QVariant gives numbers and strings the same text form: the number 2
        // becomes "2", and the archive table's name stays as it is.
        for (auto label = keyOf.cbegin(); label != keyOf.cend(); ++label)
            QCOMPARE(object.value(label.value()).toVariant().toString(), summary.value(label.key()));

        QCOMPARE(object.value("command").toString(), "process");
        QCOMPARE(object.value("dataSource").toString(), forJson.path());
        QCOMPARE(object.value("engine").toString(), "described");
        QCOMPARE(object.value("from").toString(), "01-04-2022");
        QCOMPARE(object.value("to").toString(), "30-04-2022");
        QCOMPARE(object.value("message").toString(), "Brokerage Flag Successfully Updated");
        const QDateTime start = QDateTime::fromString(object.value("started").toString(), Qt::ISODate);
        const QDateTime end = QDateTime::fromString(object.value("ended").toString(), Qt::ISODate);
        QVERIFY(start.isValid() && end.isValid());
        QVERIFY(before <= start && start <= end && end <= after);
    }

    // The bulk engine must reach the same figures from the same trades: A1/ZS flagged, and the two
    // trades of C3 counted as missing from partymst.
    void jsonNamesTheEngine() {
        test::TestDatabase database;
        buildTrades(database);
        const test::BrenvikRun run = test::runBrenvik(processArgs(database) << "--engine"
                                                                            << "bulk"
                                                                            << "--json");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(object.value("engine").toString(), "bulk");
        QCOMPARE(object.value("groupsFlagged").toInt(), 1);
        QCOMPARE(object.value("tradesClientNotInPartymst").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestProcessSummary)
#include "test_process_summary.moc"
