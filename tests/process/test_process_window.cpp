// The Process run from the window, on the offscreen platform over a real embedded database.
#include "db/sqlite/SqliteBackend.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "session/RunLock.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include "audit/RunLog.h"
#include "support/OtherProcesses.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <deque>
#include <optional>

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

// The run works on a thread of its own. A hold stops it at a statement, before the statement goes, until
// 'look' has run on the window's thread: what the operator sees, or does, at that moment of the run.
struct Hold {
    Hold(std::function<bool(const QString&)> at, std::function<void()> look)
        : at(std::move(at))
        , look(std::move(look)) {}
    std::function<bool(const QString&)> at; // on the run's thread
    std::function<void()> look;
    QSemaphore go;
};

// A pair's flagging begins by clearing the flags of its legs that the marking set: true from the first
// statement of the n-th pair on.
std::function<bool(const QString&)> pairBegins(int n) {
    return [n, begun = 0](const QString& sql) mutable {
        if (sql.startsWith(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where"))
            ++begun;
        return begun >= n;
    };
}

struct WindowFixture {
    WindowFixture() {
        buildTrades(database);
        window.setMessageSink(messages);
        window.CON1 = std::make_unique<db::Connection>(db::sqlite::openBackend(database.path()));
        window.CON1->setTraceHook([this](const QString& sql) {
            sent << sql;
            holdAt(sql);
        });
        window.file->setText("01-04-2022");
        window.Text2->setText("30-04-2022");
        window.show();
        QObject::connect(&poll, &QTimer::timeout, [this] { lookWhereHeld(); });
    }

    void process() { QTest::mouseClick(window.Command1, Qt::LeftButton); }

    // Holds the run at the first statement 'at' matches (after the holds added before it).
    void hold(std::function<bool(const QString&)> at, std::function<void()> look) {
        holds.emplace_back(std::move(at), std::move(look));
        poll.start(1);
    }

    // What the operator sees once the first pair is done.
    void watchFirstYield() {
        hold(pairBegins(2), [this] {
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

    // On the run's thread.
    void holdAt(const QString& sql) {
        const std::size_t next = reached;
        if (next >= holds.size() || !holds[next].at(sql))
            return;
        reached = next + 1;
        // Bounded, should the window never look: the run goes on and the test fails on what it saw.
        if (!holds[next].go.tryAcquire(1, 20000))
            holdsKept = false;
    }

    // On the window's thread, while the run is held: every look sees the window with the run's events
    // handled up to the held statement.
    void lookWhereHeld() {
        if (looked == reached)
            return;
        QCoreApplication::sendPostedEvents(&window);
        holds[looked].look();
        holds[looked].go.release();
        ++looked;
        if (looked == holds.size())
            poll.stop();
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
    std::deque<Hold> holds;
    std::atomic<std::size_t> reached = 0;
    std::size_t looked = 0;
    std::atomic<bool> holdsKept = true;
    QTimer poll;
};

// Paint events of one widget, counted as they come.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget)
        : bar_(qobject_cast<QProgressBar*>(widget)) {
        widget->installEventFilter(this);
    }
    int paints = 0;
    QStringList barTexts; // a progress bar's text at each of its paints

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (bar_)
                barTexts << bar_->text();
        }
        return false;
    }

private:
    QProgressBar* bar_;
};

QString staged(test::TestDatabase& database) {
    return database.scalar(
        "SELECT group_concat(TRN_CLIENTCD || TRN_SCRIP || ' ' || TRN_QTY || ' ' || "
        "ifnull(JDFLAG1, '-'), '; ') FROM (SELECT * FROM SYSADM.TRN_JDFLAG2 ORDER BY rowid)");
}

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
        QStringList barPaintedAtSnapshot;
        fixture.hold([](const QString&) { return true; },
                     [&] {
                         first = {fixture.window.Command1->isEnabled(),
                                  fixture.window.Command5->isEnabled(),
                                  fixture.window.runSummary()->isVisible(),
                                  fixture.window.progressBar()->isVisible(),
                                  fixture.window.Text5->text() + fixture.window.Text6->text(),
                                  fixture.window.progressBar()->text(),
                                  buttonPaints.paints};
                     });
        fixture.hold([](const QString& sql) { return sql.startsWith(" create  TABLE SYSADM.TRNMAST_GREEK"); },
                     [&] {
                         barAtSnapshot = fixture.window.progressBar()->text();
                         barPaintsAtSnapshot = barPaints.paints;
                         barPaintedAtSnapshot = barPaints.barTexts;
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
        // Painted, not only written: the operator sees the step while its statement runs.
        QVERIFY2(barPaintedAtSnapshot.contains("Taking the snapshot SYSADM.TRNMAST_GREEK..."),
                 qPrintable(barPaintedAtSnapshot.join(" | ")));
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
        QCOMPARE(fixture.progressText, "1 of 3 groups");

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

    // A close stops the run at once wherever it is, though another process still holds the write lock the
    // run waits for: meanwhile the window takes its events and paints. The run ends as stopped, with no
    // group half-flagged and the previous staging table kept where its rebuild was cut short, and the run
    // log says so.
    void aCloseStopsTheRunAtOnce_data() {
        QTest::addColumn<QString>("lockAt");  // the other process takes the lock: empty, before Process
        QTest::addColumn<QString>("closeAt"); // the window is closed: empty, while the run waits for the lock
        QTest::addColumn<bool>("keepsPrevious");
        QTest::addColumn<QString>("stopped");
        QTest::newRow("waiting for the lock to take the snapshot")
            << QString() << QString() << true
            << "stopped while taking the snapshot SYSADM.TRNMAST_GREEK: no archive table was written";
        QTest::newRow("waiting for the lock to flag the first pair")
            << "select distinct trn_clientcd,trn_scrip from SYSADM.TRN_JDFLAG2" << QString() << false
            << "stopped while flagging the groups, before the first of 3: no archive table was written";
        QTest::newRow("in the statement that builds the staging table")
            << "-"
            << " CREATE TABLE SYSADM.TRN_JDFLAG2" << true
            << "stopped while building the staging table SYSADM.TRN_JDFLAG2: no archive table was written";
    }
    void aCloseStopsTheRunAtOnce() {
        QFETCH(QString, lockAt);
        QFETCH(QString, closeAt);
        QFETCH(bool, keepsPrevious);
        QFETCH(QString, stopped);
        QTemporaryDir state;
        // Put back the state folder the test runner gave, so later runs of this program log there.
        const std::optional<QByteArray> givenState = qEnvironmentVariableIsSet("XDG_STATE_HOME")
                                                         ? std::optional(qgetenv("XDG_STATE_HOME"))
                                                         : std::nullopt;
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        const auto restoreState = qScopeGuard([&givenState] {
            if (givenState)
                qputenv("XDG_STATE_HOME", *givenState);
            else
                qunsetenv("XDG_STATE_HOME");
        });
        WindowFixture fixture;
        fixture.process(); // the previous run, whose staging table a cut rebuild keeps
        QCOMPARE(fixture.messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});
        // Enough rows that building the staging table takes many steps of the database's engine.
        for (int i = 0; i < 11; ++i)
            fixture.database.run({"INSERT INTO SYSADM.trnmast SELECT * FROM SYSADM.trnmast"});
        const QString previous = staged(fixture.database);
        QString expected = previous;
        fixture.messages.boxes.clear();
        fixture.window.setStopQuestion([] { return true; });

        std::unique_ptr<test::HeldWriteLock> otherWriter;
        const auto takeLock = [&] {
            otherWriter = std::make_unique<test::HeldWriteLock>(fixture.database.path());
            if (!keepsPrevious)
                expected = staged(fixture.database);
        };
        QElapsedTimer sinceClose;
        const auto closeWindow = [&] {
            sinceClose.start();
            fixture.window.close();
        };
        if (lockAt.isEmpty())
            takeLock();
        else if (lockAt != "-")
            fixture.hold([lockAt](const QString& sql) { return sql.startsWith(lockAt); }, takeLock);
        if (!closeAt.isEmpty())
            fixture.hold([closeAt](const QString& sql) { return sql.startsWith(closeAt); }, closeWindow);

        // While the run waits for the lock: a timer of the window's thread fires, and the bar is painted.
        PaintCount barPaints(fixture.window.progressBar());
        int ticksWaiting = 0;
        int paintsWaiting = -1;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!fixture.window.processRunning() || !otherWriter || sinceClose.isValid())
                return;
            if (++ticksWaiting == 1)
                paintsWaiting = barPaints.paints;
            fixture.window.progressBar()->update();
            if (ticksWaiting == 10 && closeAt.isEmpty())
                closeWindow();
        });
        tick.start(20);
        fixture.process();
        const qint64 closeToEnd = sinceClose.isValid() ? sinceClose.elapsed() : -1;
        tick.stop();

        QVERIFY(fixture.holdsKept);
        if (closeAt.isEmpty()) {
            QCOMPARE(ticksWaiting, 10);
            QVERIFY2(barPaints.paints > paintsWaiting, qPrintable(QString::number(barPaints.paints)));
        }
        QVERIFY2(closeToEnd >= 0 && closeToEnd < 1000, qPrintable(QString::number(closeToEnd)));
        QCOMPARE(fixture.messages.texts(), QStringList{"The Process run was " + stopped + "."});
        QVERIFY(!fixture.window.isVisible());
        otherWriter.reset();
        QCOMPARE(staged(fixture.database), expected);
        QString error;
        const std::optional<audit::RunLogContents> log = audit::readRuns(audit::runLogPath(), error);
        QVERIFY2(log, qPrintable(error));
        QCOMPARE(log->records.size(), std::size_t(2));
        QCOMPARE(log->records.back().outcome, QString(audit::outcomeStopped));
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
        fixture.hold(pairBegins(1), [&] { fixture.window.close(); });
        fixture.process();

        QCOMPARE(asked, 1);
        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        if (stop) {
            QCOMPARE(fixture.messages.texts(),
                     QStringList{
                         "The Process run was stopped after 1 of 3 groups: no archive table was written."});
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
