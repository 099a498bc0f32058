// After a Process run the window shows what the run did where the progress bar was, until the next run:
// the figures in brief, the whole report as the tooltip.
#include "db/sqlite/SqliteBackend.h"
#include "process/ProcessFigures.h"
#include "process/TradeMaster.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace brenvik;

namespace {

struct WindowFixture {
    WindowFixture() {
        test::createTradeTables(database, {"A1", "B2"});
        // Two groups can be flagged, A1/ZS and B2/CR. In A1/ZS the buy of 100 faces a sell of 40,
        // so one row has to be cut; the sell of 10 stays out because of its fund flag, and C3
        // because of partymst.
        test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                                   {"A1", "ZS", "05-04-2022", -40, "DL"},
                                   {"A1", "ZS", "06-04-2022", -10, "DL", 10, 10, "N"}, // fund flag 'N'
                                   {"B2", "CR", "01-04-2022", 50, "DL"},
                                   {"C3", "CR", "02-04-2022", 70, "DL"}}); // C3 not in partymst
        // Messages are recorded instead of shown: a real modal box would hold up the run until
        // somebody pressed OK.
        window.setMessageSink(messages);
        window.CON1 = std::make_unique<db::Connection>(db::sqlite::openBackend(database.path()));
        window.file->setText("01-04-2022");
        window.Text2->setText("30-04-2022");
        window.show();
    }
    // The click returns when the run is over, so the tests check the window right after it.
    void process() { QTest::mouseClick(window.Command1, Qt::LeftButton); }

    test::TestDatabase database;
    test::RecordingMessages messages;
    // Declared last and so destroyed first, while the database its connection has open and the
    // sink it was given still exist.
    ui::Form1 window;
};

} // namespace

class TestWindowSummary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName("Brenvik"); }

    // The three runs build on each other and cannot be reordered: the first creates the archive
    // table, the second replaces it, and the third fails on a dropped table.
    void showsTheReportUntilTheNextRun() {
        WindowFixture fixture;
        QVERIFY(!fixture.window.runSummary()->isVisible());
        fixture.process();
        QCOMPARE(fixture.messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});

        const QLabel* summary = fixture.window.runSummary();
        QVERIFY(summary->isVisible());
        QVERIFY(!fixture.window.progressBar()->isVisible());
        QCOMPARE(summary->text(), "Groups flagged 2, whole 'DL' 0, skipped 0; rows cut 1\n"
                                  "Trades not taken: client missing from partymst 1, fund flag not 'Y' 1");
        QVERIFY(summary->toolTip().contains("Trades not taken, client missing from partymst: 1"));
        // The archive's name ends in the to-date without its dashes: 30-04-2022 gives 30042022.
        QVERIFY(summary->toolTip().contains("Archive table:          SYSADM.TRN_JDFLAG2_30042022"));

        // The next run: the bar in its place while it works, the new report after it.
        bool summaryDuringRun = true, barDuringRun = false;
        // The timer fires inside the next process() call, once the event loop turns during the
        // run. Both flags start at the opposite of what is expected, so a timer that did not fire
        // in time fails the test too.
        QTimer::singleShot(0, &fixture.window, [&] {
            summaryDuringRun = summary->isVisible();
            barDuringRun = fixture.window.progressBar()->isVisible();
        });
        // Counted before the run, because the run replaces this table and the report has to name
        // the old number of rows.
        const QString held = fixture.database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022");
        fixture.process();
        QVERIFY(!summaryDuringRun);
        QVERIFY(barDuringRun);
        QVERIFY(summary->isVisible());
        // It replaced the first run's archive, and says what that held.
        QCOMPARE(summary->text(), "Groups flagged 2, whole 'DL' 0, skipped 0; rows cut 1\n"
                                  "Not taken: partymst 1, fund flag 1; archive replaced: " +
                                      held + " rows");
        QVERIFY(summary->toolTip().contains("Archive replaced:       " + held + " rows\n"));

        // A run that fails leaves no report on show.
        fixture.database.run({"DROP TABLE SYSADM.partymst"});
        fixture.process();
        // The two successes and this failure: a failed run also gives exactly one message.
        QCOMPARE(fixture.messages.texts().size(), 3);
        QVERIFY2(fixture.messages.texts().last().contains("partymst"),
                 qPrintable(fixture.messages.texts().last()));
        // The second run's report was on show until now, so this proves that it was taken down.
        QVERIFY(!summary->isVisible());
    }

    // The brief fits its place on the window with counts of eight digits (a book of ten million rows).
    void briefFitsItsPlace_data() {
        QTest::addColumn<bool>("archiveReplaced");
        QTest::newRow("a new archive") << false;
        QTest::newRow("an archive replaced") << true;
    }
    void briefFitsItsPlace() {
        // The window is not shown, so the label is measured at the size it was given when the
        // window was built.
        ui::Form1 window;
        process::ProcessFigures report;
        report.run.groupsMarked = 12345678;
        report.run.pairs = {12345678, 12345678, 12345678, 12345678, false, true};
        report.run.archiveTable = "SYSADM.TRN_JDFLAG2_30042022";
        report.flags = {12345678, 12345678, 12345678, 12345678};
        report.notTaken = {12345678, 12345678};
        QFETCH(bool, archiveReplaced);
        // A replaced archive changes the wording of the second line, as the test above shows, so
        // both forms have to be measured.
        if (archiveReplaced)
            report.run.archiveReplacedRows = 12345678;
        // The label's own font is used, since the widths hold for that font alone.
        const QFontMetrics metrics(window.runSummary()->font());
        const QStringList lines = process::figuresBrief(report).split('\n');
        // Height is checked for all lines together and width for each line by itself. With two
        // lines, twice the line spacing must not exceed the label's height.
        QVERIFY(lines.size() * metrics.lineSpacing() <= window.runSummary()->height());
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= window.runSummary()->width(),
                     qPrintable(QStringLiteral("%1 of %2 pixels: %3")
                                    .arg(metrics.horizontalAdvance(line))
                                    .arg(window.runSummary()->width())
                                    .arg(line)));
    }
};

QTEST_MAIN(TestWindowSummary)
#include "test_window_summary.moc"
