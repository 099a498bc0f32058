// Date entry in the two date boxes, driven by real focus changes on the window.
#include "support/RecordingMessages.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using brenvik::test::RecordingMessages;
using brenvik::ui::Form1;
using brenvik::ui::MessageIcon;

namespace {

// The recorder is declared before the window, so it is built first and is still alive while the
// window is destroyed.
struct DateFixture {
    DateFixture() {
        window.setMessageSink(messages);
        window.show();
        // Focus events reach a widget only in the active window, so the tests also wait for the
        // activation before they type.
        window.activateWindow();
    }

    // Types into a box that the operator has clicked into, as from an empty start.
    void type(QLineEdit* box, const QString& text) {
        // The click gives the box a real focus, without which no later key could make it lose one.
        QTest::mouseClick(box, Qt::LeftButton);
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Every box raised must have been "Invalid Date" with OK only, no icon and the application's title.
    int invalidDateBoxes() const {
        // -1 matches no expected count, so one wrong box fails the comparison even when the number
        // of boxes is right.
        int count = 0;
        for (const auto& box : messages.boxes) {
            if (box.text != QStringLiteral("Invalid Date") || !box.title.isEmpty() ||
                box.icon != MessageIcon::None)
                return -1;
            ++count;
        }
        return count;
    }

    RecordingMessages messages;
    Form1 window;
};

} // namespace

class TestDateEntry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Brenvik")); }

    // A row gives the typed text, the text after leaving, the number of boxes and the resulting
    // to-date. The length test and the date test each raise their own box, so 2 means that both
    // failed.
    void leavingFromDate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<QString>("toDate");

        QTest::newRow("eight digits get their dashes") << "01012024"
                                                       << "01-01-2024" << 0 << "01-01-2024";
        QTest::newRow("a dashed date stays as typed") << "01-01-2024"
                                                      << "01-01-2024" << 0 << "01-01-2024";
        // With 20 put before the year and the dashes added, the entry reaches ten characters and
        // passes the length test.
        QTest::newRow("six digits get this century") << "010124"
                                                     << "01-01-2024" << 0 << "01-01-2024";
        QTest::newRow("leap day") << "29022024"
                                  << "29-02-2024" << 0 << "29-02-2024";
        // Ten characters pass the length test, but February has no 31st, so a single box comes up.
        QTest::newRow("no such day fails the date test only") << "31-02-2024"
                                                              << "31-02-2024" << 1 << "31-02-2024";
        QTest::newRow("abc fails the length and the date test") << "abc"
                                                                << "ab-c-" << 2 << "ab-c-";
        QTest::newRow("two-digit year written with dashes fails both") << "01-01-24"
                                                                       << "01-01-24" << 2 << "01-01-24";
        QTest::newRow("seven digits fail both") << "0101202"
                                                << "01-01-202" << 2 << "01-01-202";
        // Six characters, but with letters among them: cut after the second and the fourth,
        // ab-12-34 stays two characters short of a full date.
        QTest::newRow("six characters not all digits get no century") << "ab1234"
                                                                      << "ab-12-34" << 2 << "ab-12-34";
        // Dashes in other places do not count: the text is cut into 20, 24 and -01-01, which gives
        // the double dash.
        QTest::newRow("year first is cut like any undashed text") << "2024-01-01"
                                                                  << "20-24--01-01" << 2 << "20-24--01-01";
        QTest::newRow("one character") << "1"
                                       << "1--" << 2 << "1--";
        QTest::newRow("empty raises nothing and empties the to-date") << ""
                                                                      << "" << 0 << "";
    }

    // The operator typed a to-date first; leaving the from-date always overwrites it.
    void leavingFromDate() {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, boxes);
        QFETCH(QString, toDate);
        DateFixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        // This to-date differs from every expected one, so a missing overwrite shows.
        fixture.window.Text2->setText(QStringLiteral("15-04-2022"));
        fixture.type(fixture.window.file, typed);

        QTest::keyClick(fixture.window.file, Qt::Key_Tab);

        QCOMPARE(fixture.window.file->text(), after);
        QCOMPARE(fixture.invalidDateBoxes(), boxes);
        QCOMPARE(fixture.window.Text2->text(), toDate);
        // A refused entry takes the focus back to its own box; otherwise Tab moves on to Command1.
        // The cast gives both arms one pointer type.
        QWidget* expectedFocus =
            boxes > 0 ? static_cast<QWidget*>(fixture.window.file) : fixture.window.Command1;
        QCOMPARE(QApplication::focusWidget(), expectedFocus);
    }

    // There is no column for the from-date: leaving the to-date must not change it, so the test
    // compares it with one fixed value.
    void leavingToDate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("boxes");

        QTest::newRow("eight digits get their dashes") << "30042022"
                                                       << "30-04-2022" << 0;
        QTest::newRow("no such day") << "31-04-2022"
                                     << "31-04-2022" << 1;
        QTest::newRow("abc fails both") << "abc"
                                        << "ab-c-" << 2;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }

    void leavingToDate() {
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, boxes);
        DateFixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        fixture.window.file->setText(QStringLiteral("01-04-2022"));
        fixture.type(fixture.window.Text2, typed);

        QTest::keyClick(fixture.window.Text2, Qt::Key_Tab);

        QCOMPARE(fixture.window.Text2->text(), after);
        QCOMPARE(fixture.invalidDateBoxes(), boxes);
        QCOMPARE(fixture.window.file->text(), QStringLiteral("01-04-2022"));
        // Text1 comes after Text2 because the tab order wraps round there.
        QWidget* expectedFocus =
            boxes > 0 ? static_cast<QWidget*>(fixture.window.Text2) : fixture.window.Text1;
        QCOMPARE(QApplication::focusWidget(), expectedFocus);
    }

    // The selection runs from the cursor to the end: position 3 in 31-02-2024 lies just before
    // 02-2024.
    void badEntryIsSelectedFromWhereTheCursorStood() {
        DateFixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        fixture.type(fixture.window.file, QStringLiteral("31-02-2024"));
        fixture.window.file->setCursorPosition(3);

        QTest::keyClick(fixture.window.file, Qt::Key_Tab);

        QCOMPARE(fixture.invalidDateBoxes(), 1);
        QCOMPARE(fixture.window.file->selectedText(), QStringLiteral("02-2024"));
        QCOMPARE(QApplication::focusWidget(), fixture.window.file);
    }

    // Clicking from a bad from-date into the to-date: the to-date never held the focus, so only the
    // from-date is checked, even though the to-date holds a bad entry of its own.
    void clickingIntoToDateChecksOnlyTheFromDate() {
        DateFixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        // setText moves no focus, so this bad entry is never left; a check of it would add boxes
        // to the two that abc raises.
        fixture.window.Text2->setText(QStringLiteral("xx"));
        fixture.type(fixture.window.file, QStringLiteral("abc"));

        QTest::mouseClick(fixture.window.Text2, Qt::LeftButton);

        QCOMPARE(fixture.invalidDateBoxes(), 2);
        // The to-date holds the from-date's text and not xx: the copy is made even when the check
        // fails.
        QCOMPARE(fixture.window.Text2->text(), QStringLiteral("ab-c-"));
        QCOMPARE(QApplication::focusWidget(), fixture.window.file);
    }

    // A real box takes the activation from the window while it is up, and gives it back; the date box
    // losing the focus to it is not the operator leaving the box.
    void boxTakingActivationDoesNotCheckAgain() {
        DateFixture fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        QWidget box;
        box.setWindowTitle(QStringLiteral("Invalid Date"));
        // QVERIFY inside a lambda would return from the lambda only, so the outcome is gathered
        // here and checked at the end.
        bool activationMoved = true;
        fixture.messages.whileShown = [&] {
            // Stops the hook from nesting without end if each activation change raised another
            // box.
            if (fixture.messages.boxes.size() > 10)
                return; // a chain of boxes; the count below shows it
            box.show();
            box.activateWindow();
            activationMoved = activationMoved && QTest::qWaitForWindowActive(&box);
            box.hide();
            fixture.window.activateWindow();
            activationMoved = activationMoved && QTest::qWaitForWindowActive(&fixture.window);
        };
        fixture.type(fixture.window.file, QStringLiteral("abc"));

        QTest::keyClick(fixture.window.file, Qt::Key_Tab);

        // Two boxes, as for abc without any activation change; a third would mean that the box's
        // own activation counted as leaving.
        QCOMPARE(fixture.invalidDateBoxes(), 2);
        QVERIFY(activationMoved);
        QCOMPARE(QApplication::focusWidget(), fixture.window.file);
        QCOMPARE(fixture.window.file->text(), QStringLiteral("ab-c-"));
    }
};

// QTEST_MAIN supplies main with a QApplication; the include after it brings in the moc code that a
// Q_OBJECT class in a .cpp file needs.
QTEST_MAIN(TestDateEntry)
#include "test_date_entry.moc"
