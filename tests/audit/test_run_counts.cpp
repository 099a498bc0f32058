// One run counts its groups alike everywhere: the text summary and the JSON summary give the same figures,
// the report has a line for each group of the table with a decision that matches its count, and verify
// checks as many groups, with both engines.
#include "process/TradeMaster.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/CsvReader.h"
#include "support/TestDatabase.h"

#include <QDir>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace brenvik;

namespace {

// A small book with each kind of group: marked whole, of type 'NN' only, flagged, and skipped for a NULL
// scrip, one of them summing to zero.
void buildBook(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "NN"},
                               {"A1", "NO", "04-04-2022", 30, "NN"},
                               {"A1", "NO", "06-04-2022", -10, "NN"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"B2", std::nullopt, "03-04-2022", -60, "DL"},
                               {"A1", std::nullopt, "03-04-2022", -60, "DL"},
                               {"A1", std::nullopt, "04-04-2022", 60, "DL"}});
}

} // namespace

class TestRunCounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void summaryReportAndVerifyCountAlike_data() {
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QString>("engine");
        for (const QString engine : {"described", "bulk"}) {
            QTest::addRow("sample database, %s", qPrintable(engine)) << true << engine;
            QTest::addRow("every kind of group, %s", qPrintable(engine)) << false << engine;
        }
    }

    void summaryReportAndVerifyCountAlike() {
        QFETCH(bool, sample);
        QFETCH(QString, engine);
        test::TestDatabase book;
        const QDir dir(book.folder());
        // The same book twice: one run prints the text, the other the JSON and the report.
        for (const QString name : {"text.db", "json.db"}) {
            if (sample) {
                sample::createSampleDatabase(dir.filePath(name));
                continue;
            }
            if (name == "text.db")
                buildBook(book);
            QVERIFY(QFile::copy(book.path(), dir.filePath(name)));
            if (QFile::exists(book.path() + "-wal"))
                QVERIFY(QFile::copy(book.path() + "-wal", dir.filePath(name) + "-wal"));
        }
        const QStringList run{"process", "--from", "01-04-2022", "--to", "30-04-2022", "--engine", engine};
        const test::BrenvikRun text =
            test::runBrenvik(run + QStringList{"--data-source", dir.filePath("text.db")});
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        const QString report = dir.filePath("report.csv");
        const test::BrenvikRun json = test::runBrenvik(
            run + QStringList{"--data-source", dir.filePath("json.db"), "--json", "--report", report});
        QVERIFY2(json.exitCode == 0, qPrintable(json.err));
        const QJsonObject figures = QJsonDocument::fromJson(json.out.toUtf8()).object();

        const QMap<QString, QString> labels{{"Groups in the table", "groupsInTable"},
                                            {"Groups marked whole 'DL' (sum zero)", "groupsMarkedWhole"},
                                            {"Groups of type 'NN' only", "groupsNNOnly"},
                                            {"Groups listed", "groupsListed"},
                                            {"Groups flagged", "groupsFlagged"},
                                            {"Groups skipped (NULL client code or scrip)", "groupsSkipped"}};
        const QMap<QString, QString> shown = test::textSummary(text.out);
        QMap<QString, qint64> count;
        for (auto label = labels.cbegin(); label != labels.cend(); ++label) {
            QVERIFY2(figures.contains(label.value()), qPrintable(label.value()));
            count[label.value()] = figures.value(label.value()).toInteger();
            QCOMPARE(shown.value(label.key()), QString::number(count[label.value()]));
        }

        // The report: a line per group of the table, each decision as often as its count says.
        QMap<QString, qint64> decisions;
        const QList<QMap<QString, QString>> lines = test::readCsvFile(report);
        for (const auto& line : lines) {
            const QString decision = line["decision"];
            ++decisions[decision == "one side only" || decision == "equal totals" || decision == "walked"
                            ? QString("flagged")
                            : decision];
        }
        QCOMPARE(qint64(lines.size()), count["groupsInTable"]);
        QCOMPARE(decisions.value("zero sum, marked whole"), count["groupsMarkedWhole"]);
        QCOMPARE(decisions.value("type 'NN' only, left as staged"), count["groupsNNOnly"]);
        QCOMPARE(decisions.value("flagged"), count["groupsFlagged"]);
        QCOMPARE(decisions.value("skipped: NULL key, left unflagged"), count["groupsSkipped"]);
        QCOMPARE(count["groupsListed"], count["groupsFlagged"] + count["groupsSkipped"]);
        QCOMPARE(count["groupsInTable"],
                 count["groupsMarkedWhole"] + count["groupsNNOnly"] + count["groupsListed"]);
        if (!sample) // each kind once, the NULL scrips of two clients skipped
            QCOMPARE(decisions, (QMap<QString, qint64>{{"zero sum, marked whole", 1},
                                                       {"type 'NN' only, left as staged", 1},
                                                       {"flagged", 1},
                                                       {"skipped: NULL key, left unflagged", 2}}));

        // verify checks the same groups, as its text and its JSON say.
        const test::BrenvikRun checked =
            test::runBrenvik({"verify", "--data-source", dir.filePath("json.db")});
        QVERIFY2(checked.out.startsWith(QString("Checked %1 groups and ").arg(count["groupsInTable"])),
                 qPrintable(checked.out + checked.err));
        const test::BrenvikRun checkedJson =
            test::runBrenvik({"verify", "--data-source", dir.filePath("json.db"), "--json"});
        QCOMPARE(
            QJsonDocument::fromJson(checkedJson.out.toUtf8()).object().value("groupsChecked").toInteger(),
            count["groupsInTable"]);
    }
};

QTEST_GUILESS_MAIN(TestRunCounts)
#include "test_run_counts.moc"
