/*
 * Checks the functions behind a run's from- and to-date: which texts count as a day, which pairs
 * are refused and with what message, and how the dates go into the archive's name and the report
 * tag. Qt Test calls each _data function before the test of the same name and then runs that test
 * once per row. The tests share no state and need no database.
 */
#include "process/RunDates.h"

#include <QTest>

using namespace brenvik;

class TestRunDates : public QObject {
    Q_OBJECT

private slots:
    void acceptsOnlyRealDaysAsDdMmYyyy_data();
    void acceptsOnlyRealDaysAsDdMmYyyy();
    void refusesBadOrReversedDates_data();
    void refusesBadOrReversedDates();
    void namesTheArchiveAfterTheToDate();
};

void TestRunDates::acceptsOnlyRealDaysAsDdMmYyyy_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ordinary day") << "30-04-2022" << true;
    QTest::newRow("leap day") << "29-02-2024" << true;
    // 2023 is not divisible by 4, so its February ends at 28; 2024, in the row above, has a 29th.
    QTest::newRow("no leap day in 2023") << "29-02-2023" << false;
    QTest::newRow("31 February") << "31-02-2024" << false;
    QTest::newRow("month 13") << "01-13-2022" << false;
    QTest::newRow("day 0") << "00-04-2022" << false;
    QTest::newRow("year 0") << "01-01-0000" << false;
    QTest::newRow("no dashes") << "30042022" << false;
    QTest::newRow("slashes") << "30/04/2022" << false;
    QTest::newRow("one-digit day") << "1-04-2022" << false;
    QTest::newRow("two-digit year") << "30-04-22" << false;
    QTest::newRow("trailing blank") << "30-04-2022 " << false;
    // In a regular expression a plain $ also matches before a final newline, so a pattern that
    // ends in $ alone would let this text through.
    QTest::newRow("trailing newline") << "30-04-2022\n" << false;
    QTest::newRow("trailing carriage return and newline") << "30-04-2022\r\n" << false;
    QTest::newRow("leading newline") << "\n30-04-2022" << false;
    // These are Arabic-Indic digits spelling 30-04-2022. Unicode-aware digit tests such as
    // QChar::isDigit accept them, so the check has to insist on 0 to 9.
    QTest::newRow("digits of another script")
        << QString::fromUtf8("\u0663\u0660-\u0660\u0664-\u0662\u0660\u0662\u0662") << false;
    QTest::newRow("signs in the digits") << "+1-04-2022" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRunDates::acceptsOnlyRealDaysAsDdMmYyyy() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(process::isRunDate(text), valid);
}

void TestRunDates::refusesBadOrReversedDates_data() {
    using Reason = process::RunRefused::Reason;
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("reason"); // -1: accepted
    QTest::addColumn<QString>("message");
    QTest::newRow("a month") << "01-04-2022"
                             << "30-04-2022" << -1 << "";
    QTest::newRow("one day") << "15-04-2022"
                             << "15-04-2022" << -1 << "";
    QTest::newRow("bad from-date") << "31-04-2022"
                                   << "30-04-2022" << int(Reason::InvalidDate) << "Invalid Date";
    QTest::newRow("bad to-date") << "01-04-2022"
                                 << "2022-04-30" << int(Reason::InvalidDate) << "Invalid Date";
    // Compared as text, 01-01-2023 sorts before 31-12-2022 and would look in order; only a
    // comparison as dates finds the pair reversed.
    QTest::newRow("reversed across a year") << "01-01-2023"
                                            << "31-12-2022" << int(Reason::DatesReversed)
                                            << "The from-date 01-01-2023 is after the to-date 31-12-2022: "
                                               "nothing was done.";
}

void TestRunDates::refusesBadOrReversedDates() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, reason);
    QFETCH(QString, message);
    try {
        process::requireRunDates(from, to);
        // Reached only when requireRunDates returns without throwing, so a row that expects a
        // refusal fails here. The marker -1 works as long as no Reason has that value.
        QCOMPARE(reason, -1);
    } catch (const process::RunRefused& refused) {
        QCOMPARE(int(refused.reason()), reason);
        QCOMPARE(refused.message(), message);
    }
}

void TestRunDates::namesTheArchiveAfterTheToDate() {
    // The archive name drops the dashes of the to-date, 30-04-2022 giving 30042022, while the
    // report tag keeps them and joins both dates with one more.
    QCOMPARE(process::archiveTableName(QStringLiteral("30-04-2022")), QStringLiteral("TRN_JDFLAG2_30042022"));
    QCOMPARE(process::reportTag(QStringLiteral("01-04-2022"), QStringLiteral("30-04-2022")),
             QStringLiteral("01-04-2022-30-04-2022"));
}

QTEST_GUILESS_MAIN(TestRunDates)
#include "test_run_dates.moc"
