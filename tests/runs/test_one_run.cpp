// The window's Process run and the process command's are one run: the same book leaves the same figures
// under the same names in the run log, and an embedded file is named by its absolute path however it was
// typed.
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "runs/ProcessRunner.h"
#include "support/BrenvikProcess.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace brenvik;

namespace {

// Three client and scrip pairs, hence the 3 flagged groups expected later: A1/ZS buys 100 and
// sells 40, B2/CR buys 150 over two days and sells 120, and B2/MX only sells.
void buildBook(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "01-04-2022", 100, "DL"},
                               {"A1", "ZS", "02-04-2022", -40, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "02-04-2022", 50, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"B2", "MX", "03-04-2022", -70, "DL"}});
}

} // namespace

// The window and runProcess work inside this test program while the command is a child process,
// yet they all write to one run log, because initTestCase sets the state folder in the environment
// before any of them starts.
class TestOneRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
        QApplication::setApplicationName("Brenvik");
        // Redirects the user settings of this program to the temporary folder, so the engine
        // written by a test never reaches the operator's configuration. It has to come before the
        // first QSettings object is made.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.filePath("config"));
        // Set in this program's own environment, so it holds for the window and is inherited by
        // the command.
        qputenv("XDG_STATE_HOME", home_.filePath("state").toUtf8());
    }

    void cleanup() { QDir::setCurrent(startFolder_); }

    void bothFrontEndsLogTheSameRun_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("described") << "described";
        QTest::newRow("bulk") << "bulk";
    }

    void bothFrontEndsLogTheSameRun() {
        QFETCH(QString, engine);
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Brenvik", "brenvik");
        settings.setValue("process/engine", engine);
        // Writes the engine out before the window is built; the window has no other way here to
        // learn which engine the row wants.
        settings.sync();
        // A run changes its book, so each front end gets a fresh copy; equal figures then mean
        // equal work on equal data.
        test::TestDatabase forWindow, forCommand;
        buildBook(forWindow);
        buildBook(forCommand);

        // Each typed as a name relative to the working folder.
        QVERIFY(QDir::setCurrent(forWindow.folder()));
        // Declared outside the block so that it outlives the window that reports to it and can
        // still be read afterwards.
        test::RecordingMessages messages;
        {
            ui::Form1 window;
            window.setMessageSink(messages);
            window.Text1->setText(QFileInfo(forWindow.path()).fileName());
            window.show();
            QTest::mouseClick(window.Command5, Qt::LeftButton);
            // The connection must exist before Command1 is clicked; stopping here tells a failed
            // connection apart from a failed run.
            QVERIFY(window.CON1);
            window.file->setText("01-04-2022");
            window.Text2->setText("30-04-2022");
            QTest::mouseClick(window.Command1, Qt::LeftButton);
        }
        // The whole list is compared, so an extra message from connecting or from the run fails
        // the test too.
        QCOMPARE(messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});

        // The command's database name is relative as well and needs its own folder; left in the
        // window's folder it would not lead to the second book.
        QVERIFY(QDir::setCurrent(forCommand.folder()));
        // The engine is passed as an option because the settings path set in initTestCase applies
        // to this program only, not to the child.
        const test::BrenvikRun run =
            test::runBrenvik({"process", "--data-source", QFileInfo(forCommand.path()).fileName(), "--from",
                              "01-04-2022", "--to", "30-04-2022", "--engine", engine, "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();

        QFile log(home_.filePath("state/brenvik/runs.jsonl"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QVERIFY(lines.size() >= 2);
        // The window ran first, so its line is next to last. Counting from the end matters because
        // earlier rows leave their lines in the log: after the second row there are 4, and indexes
        // 2 and 3 are the ones wanted.
        const QJsonObject fromWindow = QJsonDocument::fromJson(lines[lines.size() - 2]).object();
        const QJsonObject fromCommand = QJsonDocument::fromJson(lines.last()).object();
        QCOMPARE(fromWindow["command"].toString(), "window process");
        QCOMPARE(fromCommand["command"].toString(), "process");
        QCOMPARE(fromWindow["dataSource"].toString(), forWindow.path());
        QCOMPARE(fromCommand["dataSource"].toString(), forCommand.path());
        QCOMPARE(summary["dataSource"].toString(), forCommand.path());
        QCOMPARE(fromWindow["engine"].toString(), engine);
        QCOMPARE(fromCommand["engine"].toString(), engine);

        const QJsonObject figures = fromCommand["figures"].toObject();
        // Compares whole objects, so a figure that only one front end logs fails as surely as a
        // different value.
        QCOMPARE(fromWindow["figures"].toObject(), figures);
        QCOMPARE(figures["groupsFlagged"].toInt(), 3);
        // toInt() gives 0 for a missing key, so this also shows that the figure is there under
        // this name.
        QVERIFY(figures["rowsSP"].toInt() > 0);
        // The JSON summary has every figure of the log line, under the same name.
        for (auto figure = figures.begin(); figure != figures.end(); ++figure)
            QCOMPARE(summary.value(figure.key()), figure.value());
    }

    // Dates the run cannot use reach the front end as the run's outcome, a refusal (exit 2) logged as a
    // failed run, whoever calls the run and whether or not it checked them first.
    void refusedDatesAreTheRunsOutcome_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("reversed")
            << "30-04-2022"
            << "01-04-2022"
            << "The from-date 30-04-2022 is after the to-date 01-04-2022: nothing was done.";
        // April has 30 days, so the from-date has the right form but names no day.
        QTest::newRow("not a day") << "31-04-2022"
                                   << "30-04-2022"
                                   << "Invalid Date";
    }

    void refusedDatesAreTheRunsOutcome() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        test::TestDatabase database;
        buildBook(database);
        // The request goes straight to the run, with no front end before it that could have
        // checked the dates.
        runs::ProcessRequest request;
        request.origin = {"process", database.path(), {}};
        request.fromDate = from;
        request.toDate = to;
        runs::ProcessOutcome outcome;
        try {
            outcome = runs::runProcess(
                request, [&]() -> db::Connection& { return database.connection(); },
                process::silentObserver());
        } catch (const std::exception& escaped) {
            // A refusal must come back inside the outcome; an exception that gets this far is
            // reported as a failure with its text.
            QFAIL(qPrintable(QStringLiteral("the refusal escaped the run: %1").arg(escaped.what())));
        }
        QCOMPARE(int(outcome.ending), int(runs::Ending::Failed));
        // Has to come before the next two checks, which dereference the failure.
        QVERIFY(outcome.failure);
        QVERIFY(util::isRefusal(*outcome.failure));
        QVERIFY2(outcome.failure->message().endsWith(message), qPrintable(outcome.failure->message()));
        // The refusal must come early enough that the database holds no such table afterwards.
        QVERIFY(!process::TableExists(database.connection(), "TRN_JDFLAG2", "SYSADM"));

        QFile log(home_.filePath("state/brenvik/runs.jsonl"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QJsonObject last = QJsonDocument::fromJson(log.readAll().trimmed().split('\n').last()).object();
        QCOMPARE(last["outcome"].toString(), "failed");
        QVERIFY(last["message"].toString().endsWith(message));
    }

private:
    QTemporaryDir home_{qEnvironmentVariable("BRENVIK_TEST_TMP") + "/one-run-XXXXXX"};
    const QString startFolder_ = QDir::currentPath();
};

// The window is made of widgets, which need the QApplication that QTEST_MAIN creates.
QTEST_MAIN(TestOneRun)
#include "test_one_run.moc"
