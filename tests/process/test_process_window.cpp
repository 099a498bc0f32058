// The Process run from the window, on the offscreen platform over a real embedded database.
#include "db/sqlite/SqliteBackend.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "session/RunLock.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace brenvik;
using test::RecordingMessages;

namespace {

// Three pairs left for the cash flagging after the marking; B2/CR is cut.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2", "D4"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "DL"},
                               {"A1", "OS", "04-04-2022", 10, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "02-04-2022", 50, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"D4", "MR", "04-04-2022", 80, "DL"},
                               {"D4", "MR", "05-04-2022", -50, "DL"}});
}

struct WindowFixture {
    WindowFixture() {
        buildTrades(database);
        window.setMessageSink(messages);
        window.CON1 = std::make_unique<db::Connection>(db::sqlite::openBackend(database.path()));
        window.CON1->setTraceHook([this](const QString& sql) { sent << sql; });
        window.file->setText("01-04-2022");
        window.Text2->setText("30-04-2022");
        window.show();
    }

    void process() { QTest::mouseClick(window.Command1, Qt::LeftButton); }

    // What the operator sees at the first yield of the run.
    void watchFirstYield() {
        QTimer::singleShot(0, &window, [this] {
            const QList<QWidget*> inputs{window.Command5, window.Command1, window.Text1, window.file,
                                         window.Text2};
            for (QWidget* input : inputs)
                enabledDuringRun << input->isEnabled();
            pairShownDuringRun = window.Text5->text() + '/' + window.Text6->text();
            progressDuringRun = window.progressBar()->isVisible() ? window.progressBar()->value() : -1;
            progressMaximum = window.progressBar()->maximum();
            progressText = window.progressBar()->text();
        });
    }

    test::TestDatabase database;
    RecordingMessages messages;
    ui::Form1 window;
    QStringList sent;
    QList<bool> enabledDuringRun;
    QString pairShownDuringRun;
    int progressDuringRun = -2;
    int progressMaximum = -2;
    QString progressText;
};

// Paint events of one widget, counted as they come.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool archiveExists(test::TestDatabase& database) {
    return process::TableExists(database.connection(), "TRN_JDFLAG2_30042022", "SYSADM");
}

} // namespace

class TestProcessWindow : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;

    static void setEngine(const QString& engine) {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Brenvik", "brenvik");
        if (engine.isEmpty())
            store.remove("process/engine");
        else
            store.setValue("process/engine", engine);
        store.sync();
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Brenvik");
        // The settings of this test only, never the user's.
        QVERIFY(settingsDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    }
    void cleanup() { setEngine(QString()); }

    // The setting process/engine chooses the engine of the window's run: the bulk engine sends its
    // prepared statements in batches, and the pairs come out as the described run flags them.
    // As soon as Process is pressed, before the first statement (which can wait a long while on a busy
    // database): Process and Connect are off, the last run's summary and pair are gone, and the window
    // shows it. Each step is named on the bar, painted before its statements go.
    void theWindowIsClearedBeforeTheFirstStatement() {
        WindowFixture fixture;
        fixture.process(); // a run whose summary and last pair are on show
        QVERIFY(fixture.window.runSummary()->isVisible());
        QVERIFY(!fixture.window.Text5->text().isEmpty());
        fixture.messages.boxes.clear();

        PaintCount barPaints(fixture.window.progressBar());
        PaintCount buttonPaints(fixture.window.Command1);
        struct Look {
            bool processEnabled = true, connectEnabled = true, summaryShown = true, barShown = false;
            QString pair, bar;
            int buttonPaints = 0;
        } first;
        QString barAtSnapshot;
        int barPaintsAtSnapshot = 0;
        int statements = 0;
        fixture.window.CON1->setTraceHook([&](const QString& sql) {
            if (statements++ == 0)
                first = {fixture.window.Command1->isEnabled(),
                         fixture.window.Command5->isEnabled(),
                         fixture.window.runSummary()->isVisible(),
                         fixture.window.progressBar()->isVisible(),
                         fixture.window.Text5->text() + fixture.window.Text6->text(),
                         fixture.window.progressBar()->text(),
                         buttonPaints.paints};
            if (sql.startsWith(" create  TABLE SYSADM.TRNMAST_GREEK")) {
                barAtSnapshot = fixture.window.progressBar()->text();
                barPaintsAtSnapshot = barPaints.paints;
            }
        });
        fixture.process();

        QCOMPARE(fixture.messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});
        QVERIFY(!first.processEnabled);
        QVERIFY(!first.connectEnabled);
        QVERIFY(!first.summaryShown);
        QVERIFY(first.barShown);
        QCOMPARE(first.pair, QString());
        QVERIFY2(first.buttonPaints > 0, "the window was not painted before the first statement");
        QCOMPARE(barAtSnapshot, "Taking the snapshot SYSADM.TRNMAST_GREEK...");
        QVERIFY(barPaintsAtSnapshot > 0);
    }

    void theSettingChoosesTheEngine_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("batches");
        QTest::newRow("described") << "described" << 0;
        QTest::newRow("bulk") << "bulk" << 4; // the marking, the flags, the cuts, the remainder rows
    }
    void theSettingChoosesTheEngine() {
        QFETCH(QString, engine);
        QFETCH(int, batches);
        setEngine(engine);
        WindowFixture fixture;
        fixture.process();

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        QCOMPARE(fixture.messages.boxes[0].text, "Brokerage Flag Successfully Updated");
        QCOMPARE(fixture.sent.filter(QRegularExpression("rows bound \\*/$")).size(), batches);
        QCOMPARE(fixture.database.scalar(
                     "SELECT group_concat(TRN_CLIENTCD || TRN_SCRIP || ' ' || TRN_QTY || ' ' || "
                     "JDFLAG1, '; ') FROM (SELECT * FROM SYSADM.TRN_JDFLAG2_30042022 "
                     "ORDER BY rowid)"),
                 "B2CR -120 DL; D4MR -50 DL; A1ZS -100 DL; B2CR 100 DL; B2CR 20 DL; D4MR 50 DL; A1OS 10 SP; "
                 "A1ZS 100 DL; B2CR 30 SP; D4MR 30 SP");
    }

    void aSettingThatNamesNoEngineIsRefused() {
        setEngine("fast");
        WindowFixture fixture;
        fixture.process();

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        QVERIFY2(fixture.messages.boxes[0].text.contains("process/engine is \"fast\""),
                 qPrintable(fixture.messages.boxes[0].text));
        QVERIFY(fixture.sent.isEmpty());
        QVERIFY(fixture.window.Command1->isEnabled());
    }

    void runsAndReportsSuccessOnce() {
        WindowFixture fixture;
        fixture.watchFirstYield();
        fixture.process();

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        QCOMPARE(fixture.messages.boxes[0].text, "Brokerage Flag Successfully Updated");
        QCOMPARE(fixture.messages.boxes[0].title, "Message");
        QCOMPARE(fixture.messages.boxes[0].icon, ui::MessageIcon::Information);

        // During the run: inputs locked, the first pair on show, the bar at one of three.
        QCOMPARE(fixture.enabledDuringRun, (QList<bool>{false, false, false, false, false}));
        QVERIFY(QStringList({"A1/OS", "B2/CR", "D4/MR"}).contains(fixture.pairShownDuringRun));
        QCOMPARE(fixture.progressDuringRun, 1);
        QCOMPARE(fixture.progressMaximum, 3);
        QCOMPARE(fixture.progressText, "1 of 3 pairs");

        // After it: inputs back, the last pair still shown, the pairs flagged and archived.
        for (QWidget* input :
             QList<QWidget*>{fixture.window.Command5, fixture.window.Command1, fixture.window.Text1,
                             fixture.window.file, fixture.window.Text2})
            QVERIFY(input->isEnabled());
        QVERIFY(!fixture.window.progressBar()->isVisible());
        const QString lastPair = fixture.window.Text5->text() + '/' + fixture.window.Text6->text();
        QVERIFY(QStringList({"A1/OS", "B2/CR", "D4/MR"}).contains(lastPair));
        QVERIFY(lastPair != fixture.pairShownDuringRun);
        QCOMPARE(
            fixture.database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022 WHERE JDFLAG1 IS NULL"),
            "0");
        QCOMPARE(
            fixture.database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022 WHERE TRN_QTY = 30 "
                                    "AND JDFLAG1 = 'SP' AND REPDATE = '01-04-2022-30-04-2022'"),
            "2"); // the remainder rows of B2/CR and D4/MR, tagged from the date boxes

        // The window keeps the text of the last statement built (the last split's insert) and the run's
        // result set closed, as the run left them.
        QStringList inserts = fixture.sent.filter(QRegularExpression("^ insert into SYSADM.TRN_JDFLAG2"));
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(fixture.window.SqlText, inserts.last());
        QVERIFY(fixture.window.rs.isEmpty());
    }

    void refusesDatesWithoutSendingAnything_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty to-date") << "01-04-2022"
                                       << ""
                                       << "Invalid Date";
        QTest::newRow("not a day") << "31-04-2022"
                                   << "31-04-2022"
                                   << "Invalid Date";
        QTest::newRow("from-date with a trailing newline") << "01-04-2022\n"
                                                           << "30-04-2022"
                                                           << "Invalid Date";
        QTest::newRow("reversed")
            << "30-04-2022"
            << "01-04-2022"
            << "The from-date 30-04-2022 is after the to-date 01-04-2022: nothing was done.";
    }

    void refusesDatesWithoutSendingAnything() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        WindowFixture fixture;
        fixture.window.file->setText(from);
        fixture.window.Text2->setText(to);
        fixture.process();
        QCOMPARE(fixture.messages.texts(), QStringList{message});
        QCOMPARE(fixture.messages.boxes[0].title, QString());
        QCOMPARE(fixture.messages.boxes[0].icon, ui::MessageIcon::None);
        QCOMPARE(fixture.sent, QStringList());
    }

    void databaseFailureShowsTheErrorAndKeepsTheWindow() {
        WindowFixture fixture;
        fixture.database.run({"DROP SEQUENCE SYSADM.sysdbsequence"});
        fixture.process();

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        const QString error = fixture.messages.boxes[0].text;
        QVERIFY2(error.contains("flagging client B2, scrip CR") && error.contains("sysdbsequence"),
                 qPrintable(error));
        QCOMPARE(fixture.messages.boxes[0].icon, ui::MessageIcon::Warning);
        QVERIFY(!archiveExists(fixture.database));
        QVERIFY(fixture.window.isVisible());
        QVERIFY(fixture.window.Command1->isEnabled());

        // Usable again: with the sequence back, the same click finishes the run.
        fixture.database.run({"CREATE SEQUENCE SYSADM.sysdbsequence START WITH 100"});
        fixture.process();
        QCOMPARE(fixture.messages.texts().last(), "Brokerage Flag Successfully Updated");
        QVERIFY(archiveExists(fixture.database));
    }

    // The lock is held here through a descriptor of its own, as another process would hold it.
    void refusesProcessWhileAnotherRunWorks() {
        WindowFixture fixture;
        const session::RunLock otherRun(fixture.database.path());
        fixture.process();

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        const QString refusal = fixture.messages.boxes[0].text;
        QVERIFY2(refusal.startsWith(QStringLiteral("Another run is working on %1 (process ID %2, started ")
                                        .arg(fixture.database.path())
                                        .arg(QCoreApplication::applicationPid())),
                 qPrintable(refusal));
        QCOMPARE(fixture.messages.boxes[0].icon, ui::MessageIcon::Warning);
        QCOMPARE(fixture.sent, QStringList());
        QVERIFY(fixture.window.Command1->isEnabled());
    }

    void closingDuringARunAsksToStop_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("operator stops the run") << true;
        QTest::newRow("operator lets it finish") << false;
    }

    void closingDuringARunAsksToStop() {
        QFETCH(bool, stop);
        WindowFixture fixture;
        int asked = 0;
        fixture.window.setStopQuestion([&] {
            ++asked;
            return stop;
        });
        QTimer::singleShot(0, &fixture.window, [&] { fixture.window.close(); });
        fixture.process();

        QCOMPARE(asked, 1);
        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        if (stop) {
            QCOMPARE(
                fixture.messages.texts(),
                QStringList{"The Process run was stopped after 1 of 3 groups: no archive table was written."});
            QVERIFY(!archiveExists(fixture.database));
            QVERIFY(!fixture.window.isVisible());
            QCOMPARE(fixture.database.scalar("SELECT COUNT(DISTINCT TRN_CLIENTCD) FROM SYSADM.TRN_JDFLAG2 "
                                             "WHERE JDFLAG1 IS NULL"),
                     "2");
        } else {
            QCOMPARE(fixture.messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});
            QVERIFY(archiveExists(fixture.database));
            QVERIFY(fixture.window.isVisible());
        }
    }
};

QTEST_MAIN(TestProcessWindow)
#include "test_process_window.moc"
