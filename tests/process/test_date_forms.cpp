// How a typed date becomes the run's DD-MM-YYYY: the completion the window's date boxes and the command
// line share, and the relative days a scheduled run names.
#include "process/DateForms.h"
#include "process/RunDates.h"

#include <QTest>

using namespace brenvik;

// Each slot ending in _data fills a table for the slot it is named after, which Qt Test then runs
// once per row. Today is passed in as a fixed day, so no result depends on the clock.
class TestDateForms : public QObject {
    Q_OBJECT

private slots:
    void completesAsTheDateBoxesDo_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("eight digits") << "01042022"
                                      << "01-04-2022";
        // The text is cut after the second and the fourth character: 01, 04, 22. Exactly six
        // digits then get 20 before the last part, giving 2022.
        QTest::newRow("six digits take this century") << "010422"
                                                      << "01-04-2022";
        QTest::newRow("dashed stays as typed") << "01-04-2022"
                                               << "01-04-2022";
        // A dash anywhere stops the cutting. Cut like the others, this text would come out as
        // "01--4--2022".
        QTest::newRow("dashed but short stays as typed") << "01-4-2022"
                                                         << "01-4-2022";
        QTest::newRow("short text is cut the same way") << "abc"
                                                        << "ab-c-";
        // The parts are 01, 04 and 222. The century goes only to six digits, so the odd year stays
        // visible for the later date check to refuse.
        QTest::newRow("seven digits get no century") << "0104222"
                                                     << "01-04-222";
        // The third character is the letter o. The length is right for a century, but one
        // character that is no digit is enough to withhold it.
        QTest::newRow("six characters, not all digits") << "01o422"
                                                        << "01-o4-22";
        // Cutting an empty text would give "--", so empty input has to be let through before the
        // cut.
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }

    void completesAsTheDateBoxesDo() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        QCOMPARE(process::completedDate(typed), completed);
        // None of the typed texts is a relative word, so the command line must fall through to the
        // same completion, whatever day is passed as today.
        QCOMPARE(process::commandLineDate(typed, QDate(2024, 3, 15)), completed);
    }

    void resolvesRelativeDaysFromToday_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("day");
        const QDate midMarch2024(2024, 3, 15);
        QTest::newRow("today") << midMarch2024 << "today"
                               << "15-03-2024";
        QTest::newRow("yesterday") << midMarch2024 << "yesterday"
                                   << "14-03-2024";
        QTest::newRow("first of this month") << midMarch2024 << "first-of-month"
                                             << "01-03-2024";
        QTest::newRow("first of last month") << midMarch2024 << "first-of-last-month"
                                             << "01-02-2024";
        QTest::newRow("last of last month, a leap February") << midMarch2024 << "last-of-last-month"
                                                             << "29-02-2024";
        const QDate newYear(2023, 1, 1);
        QTest::newRow("yesterday across the year") << newYear << "yesterday"
                                                   << "31-12-2022";
        QTest::newRow("first of this month on the first") << newYear << "first-of-month"
                                                          << "01-01-2023";
        QTest::newRow("first of last month across the year") << newYear << "first-of-last-month"
                                                             << "01-12-2022";
        QTest::newRow("last of last month across the year") << newYear << "last-of-last-month"
                                                            << "31-12-2022";
        // The day before the 1st of May is 30 April. Stepping back a month from the 31st meets a
        // day April does not have, so this row and the next check that the month's length is
        // respected.
        const QDate endOfMay(2022, 5, 31);
        QTest::newRow("last of a 30-day month") << endOfMay << "last-of-last-month"
                                                << "30-04-2022";
        QTest::newRow("first of last month from its 31st") << endOfMay << "first-of-last-month"
                                                           << "01-04-2022";
    }

    void resolvesRelativeDaysFromToday() {
        QFETCH(QDate, today);
        QFETCH(QString, word);
        QFETCH(QString, day);
        const std::optional<QDate> resolved = process::relativeDay(word, today);
        // A failed QVERIFY returns from the slot, so the empty optional is not dereferenced below.
        QVERIFY(resolved);
        QCOMPARE(process::runDateText(*resolved), day);
        // The command line must give the same text as the two steps above, relativeDay then
        // runDateText, and that text must pass the form check a run's dates go through.
        QCOMPARE(process::commandLineDate(word, today), day);
        QVERIFY(process::isRunDate(day));
    }

    void everyWordNamedIsADay() {
        // The loop reads the program's own list, so a word added there without a day behind it
        // fails here, and the message names the word.
        for (const char* word : process::relativeDayWords)
            QVERIFY2(process::relativeDay(QLatin1String(word), QDate(2024, 3, 15)), word);
    }

    // Words are matched exactly: case counts, blanks are not trimmed and the separator must be a
    // dash.
    void otherWordsAreNoDay_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("capitals") << "Today";
        QTest::newRow("blank after") << "today ";
        QTest::newRow("another word") << "tomorrow";
        QTest::newRow("underscores") << "first_of_month";
    }

    void otherWordsAreNoDay() {
        QFETCH(QString, word);
        QVERIFY(!process::relativeDay(word, QDate(2024, 3, 15)));
        // commandLineDate hands back text even for an unknown word, so the refusal is left to
        // isRunDate. Cut as in the first table, "tomorrow" becomes "to-mo-rrow", which is no date.
        QVERIFY(!process::isRunDate(process::commandLineDate(word, QDate(2024, 3, 15))));
    }
};

QTEST_GUILESS_MAIN(TestDateForms)
#include "test_date_forms.moc"
