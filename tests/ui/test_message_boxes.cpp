// The real message boxes: modal, OK only, the icon and title asked for; closed here as an operator would.
#include "ui/Form1.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using brenvik::ui::Form1;
using brenvik::ui::MessageBoxSink;
using brenvik::ui::MessageIcon;

namespace {

// Presses OK on every modal message box that comes up, after noting what it showed.
class Operator : public QObject {
public:
    // Copies of what the box showed, because the box itself is closed by the time a test looks.
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool modal;
    };

    // Must be created before the box is raised. Showing a modal box blocks its caller in a nested
    // event loop, and it is in that loop that this timer fires and presses OK; without it the test
    // would hang.
    Operator() {
        // Connecting to a member function pointer works without Q_OBJECT on the receiver, which
        // this class does not declare.
        connect(&poll_, &QTimer::timeout, this, &Operator::answer);
        // An interval of zero fires whenever the event loop has nothing else waiting, so a second
        // box is answered as soon as it follows the first.
        poll_.start(0);
    }

    std::vector<Seen> seen;

private:
    void answer() {
        // The cast gives null both when no modal widget is up and when the one that is up is not a
        // message box; the next poll looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Noted before the click, since the click closes the box and ends its loop.
        seen.push_back(
            {box->text(), box->windowTitle(), box->icon(), box->standardButtons(), box->isModal()});
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

    QTimer poll_;
};

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Brenvik")); }

    void boxShowsTextTitleAndIcon_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<int>("shownIcon");
        // An empty title falls back to the application's name, which initTestCase sets to Brenvik.
        QTest::newRow("no title, no icon: the application's title")
            << "" << int(MessageIcon::None) << "Brenvik" << int(QMessageBox::NoIcon);
        QTest::newRow("information with its own title")
            << "Message" << int(MessageIcon::Information) << "Message" << int(QMessageBox::Information);
        QTest::newRow("warning") << "" << int(MessageIcon::Warning) << "Brenvik" << int(QMessageBox::Warning);
    }

    void boxShowsTextTitleAndIcon() {
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QString, shownTitle);
        QFETCH(int, shownIcon);
        Operator person;
        MessageBoxSink sink;
        // Returns once the box has been answered, so person.seen can be checked straight after
        // without waiting.
        sink.show(QStringLiteral("Brokerage Flag Successfully Updated"), title, MessageIcon(icon));

        QCOMPARE(person.seen.size(), std::size_t(1));
        QCOMPARE(person.seen[0].text, QStringLiteral("Brokerage Flag Successfully Updated"));
        QCOMPARE(person.seen[0].title, shownTitle);
        QCOMPARE(int(person.seen[0].icon), shownIcon);
        QCOMPARE(person.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(person.seen[0].modal);
    }

    // The window's own boxes: a bad from-date raises two real boxes one after the other, and their
    // coming and going does not check the box again.
    void invalidDateThroughRealBoxes() {
        Operator person;
        Form1 window;
        window.show();
        window.activateWindow();
        // Keyboard focus follows the active window, and the date check depends on focus leaving
        // the box, so typing has to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(window.file, Qt::LeftButton);
        QTest::keyClicks(window.file, QStringLiteral("abc"));

        // Tab takes the focus away and so starts the check. Both boxes are raised and answered
        // inside this call.
        QTest::keyClick(window.file, Qt::Key_Tab);

        // Exactly two: each closing box hands the focus back, and a third entry would mean that
        // this had started the check again.
        QCOMPARE(person.seen.size(), std::size_t(2));
        for (const auto& box : person.seen) {
            QCOMPARE(box.text, QStringLiteral("Invalid Date"));
            QCOMPARE(box.title, QStringLiteral("Brenvik"));
            QCOMPARE(box.icon, QMessageBox::NoIcon);
        }
        // The typed abc ends up as ab-c-, with the window's own dashes in it, and Text2 carries
        // the same text. The focus is back in the from-date in spite of the Tab.
        QCOMPARE(window.file->text(), QStringLiteral("ab-c-"));
        QCOMPARE(window.Text2->text(), QStringLiteral("ab-c-"));
        QCOMPARE(window.focusWidget(), window.file);
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
