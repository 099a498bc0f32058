// The command line's date options on the real binary: the forms the window's date boxes complete, and the
// relative days of a scheduled run, each resolved once and shown as DD-MM-YYYY in the summary and the run
// log.
#include "audit/RunLog.h"
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace brenvik;

namespace {

// Writes the expected days in the form the program shows, so they can be compared as text.
QString day(const QDate& date) {
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

// The run log's last record, written under 'state'.
audit::RunRecord lastRun(const QString& state) {
    QString error;
    const std::optional<audit::RunLogContents> log = audit::readRuns(state + "/brenvik/runs.jsonl", error);
    // An unreadable or empty log gives a default record, so the caller's comparison fails with a
    // message. Calling back() on an empty list would be undefined.
    if (!log || log->records.empty())
        return {};
    return log->records.back();
}

} // namespace

class TestDateOptions : public QObject {
    Q_OBJECT

private slots:
    void processTakesTheDatesOfTheBoxesAndRelativeDays_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("fromDay");
        QTest::addColumn<QString>("toDay");
        // The expected days are worked out here, when the rows are made; the program resolves the
        // words later, when it runs.
        const QDate today = QDate::currentDate();
        const QDate firstOfMonth(today.year(), today.month(), 1);
        QTest::newRow("eight and six digits") << "01042022"
                                              << "300422"
                                              << "01-04-2022"
                                              << "30-04-2022";
        QTest::newRow("dashed") << "01-04-2022"
                                << "30-04-2022"
                                << "01-04-2022"
                                << "30-04-2022";
        // Counting from the first of this month works for any month length and over the new year:
        // from 01-01-2022 it gives 01-12-2021 and 31-12-2021.
        QTest::newRow("last month") << "first-of-last-month"
                                    << "last-of-last-month" << day(firstOfMonth.addMonths(-1))
                                    << day(firstOfMonth.addDays(-1));
        QTest::newRow("this month to today") << "first-of-month"
                                             << "today" << day(firstOfMonth) << day(today);
        // Both ends are the same day, so a period of one day must be accepted.
        QTest::newRow("yesterday") << "yesterday"
                                   << "yesterday" << day(today.addDays(-1)) << day(today.addDays(-1));
    }

    void processTakesTheDatesOfTheBoxesAndRelativeDays() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, fromDay);
        QFETCH(QString, toDay);
        // If the date has changed since the rows were made, "today" now means another day than the
        // expected one, so the row is skipped.
        if (QDate::currentDate() != QDate::fromString(toDay, "dd-MM-yyyy") && to == "today")
            QSKIP("midnight passed since the cases were made");
        test::TestDatabase database;
        test::createTradeTables(database, {"A1"});
        test::addTrades(database,
                        {{"A1", "ZS", "04-04-2022", 100, "DL"}, {"A1", "ZS", "05-04-2022", -40, "DL"}});
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The run log goes to a folder of the test's own, where lastRun looks for it.
        environment.insert("XDG_STATE_HOME", state.path());

        const test::BrenvikRun json = test::runBrenvik(
            {"process", "--data-source", database.path(), "--from", from, "--to", to, "--json"}, environment);
        QVERIFY2(json.exitCode == 0, qPrintable(json.err));
        const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(summary.value("from").toString(), fromDay);
        QCOMPARE(summary.value("to").toString(), toDay);
        // The archive table is named after the last day without its dashes: 30-04-2022 gives
        // SYSADM.TRN_JDFLAG2_30042022. The dashes are removed from a copy, as toDay is compared
        // again below.
        QCOMPARE(summary.value("archiveTable").toString(),
                 "SYSADM.TRN_JDFLAG2_" + QString(toDay).remove('-'));
        // Read before the second run, whose own record would then be the last one.
        QCOMPARE(lastRun(state.path()).fromDate, fromDay);
        QCOMPARE(lastRun(state.path()).toDate, toDay);
        // The archive must hold as many rows as the staging table it was taken from.
        QCOMPARE(database.scalar("select count(*) from SYSADM.TRN_JDFLAG2_" + QString(toDay).remove('-')),
                 database.scalar("select count(*) from SYSADM.TRN_JDFLAG2"));

        // The same period again without --json, for the text summary. The archive table of the
        // first run already exists, and the command must still succeed.
        const test::BrenvikRun text = test::runBrenvik(
            {"process", "--data-source", database.path(), "--from", from, "--to", to}, environment);
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        QVERIFY2(text.out.contains(QStringLiteral("Period: %1 to %2\n").arg(fromDay, toDay)),
                 qPrintable(text.out));
    }

    // The trade date of a derivatives run, and the report tag of its remainder rows, in the short forms.
    void flagCommandsTakeTheSameForms() {
        using namespace test::flagging;
        test::TestDatabase database;
        createContractTable(database, "DERIV");
        // Day 1 has a buy of 10 and a sell of 4, which leaves a remainder of 6 to carry the report
        // tag. Day 2 has a single buy of 5, outside the trade date given.
        insertContractRows(database, "DERIV", Contract{}, "1 10 -; 1 -4 -; 2 5 -");
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", state.path());
        // Six and eight digits are mixed on purpose, so that both forms are tried on the tag
        // options.
        const test::BrenvikRun run =
            test::runBrenvik({"flag-derivatives", "--data-source", database.path(), "--table", "DERIV",
                              "--all", "--date", "010422", "--tag-from", "01042022", "--tag-to", "300422"},
                             environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // A run for a single trade date is logged with that day as both ends of its period.
        QCOMPARE(lastRun(state.path()).fromDate, QStringLiteral("01-04-2022"));
        QCOMPARE(lastRun(state.path()).toDate, QStringLiteral("01-04-2022"));
        // Day 1 is cut and flagged; day 2 is left alone.
        QCOMPARE(contractRows(database, "DERIV", Contract{}, " and trade_date >= '2022-04-02'"),
                 QStringLiteral("5 -"));
        // Rows still holding 'old' are left out. What remains carries the two tag dates, completed
        // to DD-MM-YYYY and joined by a dash.
        QCOMPARE(database.scalar("select distinct REPDATE from SYSADM.DERIV where REPDATE <> 'old'"),
                 QStringLiteral("01-04-2022-30-04-2022"));
    }

    void aWordThatNamesNoDayIsAnInvalidDate_data() {
        QTest::addColumn<QString>("typed");
        // A plausible word that is not among the relative days the command knows.
        QTest::newRow("tomorrow") << "tomorrow";
        // The relative words are matched with their case: "yesterday" is accepted above, this is
        // not.
        QTest::newRow("capital") << "Yesterday";
        // Six digits in the right form, but they mean 31 February 2022, so the form alone is not
        // enough.
        QTest::newRow("six digits, no such day") << "310222";
    }

    void aWordThatNamesNoDayIsAnInvalidDate() {
        QFETCH(QString, typed);
        test::TestDatabase database;
        const test::BrenvikRun run = test::runBrenvik(
            {"process", "--data-source", database.path(), "--from", typed, "--to", "30-04-2022"});
        QCOMPARE(run.exitCode, 2);
        // The message repeats what was typed, so "310222" is shown as it stands and not in a
        // completed form.
        QCOMPARE(run.err,
                 QStringLiteral("brenvik: Invalid Date: --from \"%1\" is not a day written DD-MM-YYYY\n")
                     .arg(typed));
    }
};

QTEST_GUILESS_MAIN(TestDateOptions)
#include "test_date_options.moc"
