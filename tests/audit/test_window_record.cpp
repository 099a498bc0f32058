// What a Process run from the window leaves besides its flags: its line in the run log, and its report
// in the folder the setting report/folder names.
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "runs/RunRecorder.h"
#include "support/CsvReader.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace brenvik;

// Presses the window's own buttons and then looks at what the run wrote. Each test calls run(),
// which stores the settings, builds a new book, connects through Command5 and processes through
// Command1. The window is gone when run() returns, so the tests judge by what outlives it: the
// texts in messages_, the path of database_, and the files under home_. initTestCase() must come
// first, since it points both the settings and the run log into home_.
class TestWindowRecord : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesTheReportAndTheLogLine_data();
    void writesTheReportAndTheLogLine();
    void aReportThatCannotBeWrittenIsSaidAndTheRunStands();
    void noFolderNoReport();

private:
    void run(const QString& reportFolder, const QString& engine = "described");
    QTemporaryDir home_{qEnvironmentVariable("BRENVIK_TEST_TMP") + "/window-record-XXXXXX"};
    std::unique_ptr<test::TestDatabase> database_;
    test::RecordingMessages messages_;
};

void TestWindowRecord::initTestCase() {
    QApplication::setApplicationName("Brenvik");
    // Applies only to QSettings objects made afterwards, so it has to precede the one in run().
    // The format and scope must match those run() uses, or the settings would land outside home_.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.filePath("config"));
    qputenv("XDG_STATE_HOME", home_.filePath("state").toUtf8());
}

// Connects the window to a fresh book as the operator does, then presses Process.
void TestWindowRecord::run(const QString& reportFolder, const QString& engine) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Brenvik", "brenvik");
    // Written on every run, even when null, so that a folder set by an earlier test does not carry
    // over.
    settings.setValue("report/folder", reportFolder);
    settings.setValue("process/engine", engine);
    settings.sync();
    database_ = std::make_unique<test::TestDatabase>();
    test::createTradeTables(*database_, {"B2"});
    // The sale of 120 takes the whole buy of 100 and 20 of the buy of 50. That second row is cut
    // into 20 and 30, which leaves 30 bought and open.
    test::addTrades(*database_, {{"B2", "CR", "01-04-2022", 100, "DL"},
                                 {"B2", "CR", "02-04-2022", 50, "DL"},
                                 {"B2", "CR", "03-04-2022", -120, "DL"}});
    messages_.boxes.clear();
    ui::Form1 window;
    window.setMessageSink(messages_);
    window.Text1->setText(database_->path());
    window.show();
    QTest::mouseClick(window.Command5, Qt::LeftButton);
    QVERIFY(window.CON1);
    window.file->setText("01-04-2022");
    window.Text2->setText("30-04-2022");
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    // The table's suffix is the end date without its dashes: 30-04-2022 gives 30042022.
    QVERIFY(process::TableExists(database_->connection(), "TRN_JDFLAG2_30042022", "SYSADM"));
}

void TestWindowRecord::writesTheReportAndTheLogLine_data() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("described") << "described";
    QTest::newRow("bulk") << "bulk";
}

void TestWindowRecord::writesTheReportAndTheLogLine() {
    QFETCH(QString, engine);
    // A folder for each engine, so that the second data row does not count the first one's report.
    const QString folder = home_.filePath("reports-" + engine);
    QVERIFY(QDir().mkpath(folder));
    run(folder, engine);
    QCOMPARE(messages_.texts(), QStringList{"Brokerage Flag Successfully Updated"});
    const QStringList files = QDir(folder).entryList({"report-30042022-*.csv"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const auto lines = test::readCsvFile(QDir(folder).filePath(files.first()));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0]["client"] + ' ' + lines[0]["scrip"] + ' ' + lines[0]["offset_quantity"] + ' ' +
                 lines[0]["open_quantity"] + ' ' + lines[0]["open_side"] + ' ' + lines[0]["rows_cut"],
             "B2 CR 120 30 B 1");

    QFile log(home_.filePath("state/brenvik/runs.jsonl"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log gathers the runs of all tests in home_, so the last line is this run's. Trimming
    // drops the final line break, which would otherwise leave an empty last entry.
    const QList<QByteArray> logged = log.readAll().trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(logged.last()).object();
    QCOMPARE(last["command"].toString(), "window process");
    QCOMPARE(last["dataSource"].toString(), database_->path());
    QCOMPARE(last["databaseUser"].toString(), "SYSADM");
    QCOMPARE(last["outcome"].toString(), "success");
    QCOMPARE(last["from"].toString(), "01-04-2022");
    QCOMPARE(last["to"].toString(), "30-04-2022");
    QCOMPARE(last["engine"].toString(), engine);
    QCOMPARE(last["figures"].toObject()["rowsCut"].toInt(), 1);
}

void TestWindowRecord::aReportThatCannotBeWrittenIsSaidAndTheRunStands() {
    // Nobody makes this folder. The success message still comes first, and run() itself has
    // checked that the flagged table exists.
    run(home_.filePath("no/such/folder"));
    QCOMPARE(messages_.texts().size(), 2);
    QCOMPARE(messages_.texts().first(), "Brokerage Flag Successfully Updated");
    QVERIFY2(messages_.texts().last().startsWith("The report was not written: "),
             qPrintable(messages_.texts().last()));
}

void TestWindowRecord::noFolderNoReport() {
    const QString reports = home_.filePath("reports");
    const int before = QDir(reports).entryList(QDir::Files).size();
    run(QString());
    QCOMPARE(messages_.texts(), QStringList{"Brokerage Flag Successfully Updated"});
    QCOMPARE(QDir(reports).entryList(QDir::Files).size(), before);
}

QTEST_MAIN(TestWindowRecord)
#include "test_window_record.moc"
