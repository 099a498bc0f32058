// The window as the operator first sees it: controls, places, texts, tab order and the first focus.
#include "ui/DateBox.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using brenvik::ui::Form1;

class TestForm1Layout : public QObject {
    Q_OBJECT

    static QRect pixels(const Form1& window, int left, int top, int width, int height) {
        // A twip is 1/1440 inch. At 96 dpi 1320 twips give 88 pixels; at 120 dpi 285 twips give
        // 23.75, rounded to 24. Dividing by 1440.0 keeps the fraction for the rounding.
        auto px = [](int twips, int dpi) { return qRound(twips * dpi / 1440.0); };
        const int x = window.logicalDpiX();
        const int y = window.logicalDpiY();
        // Place and size are rounded separately, so a right edge may differ by a pixel from one
        // computed in twips.
        return {px(left, x), px(top, y), px(width, x), px(height, y)};
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Brenvik")); }

    // QRect serves here as a carrier of left, top, width and height in twips; control() turns them
    // into pixels for the window it opens.
    void control_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<bool>("enabled");

        // At 96 dpi this row comes to 88, 8, 345 and 25 pixels.
        QTest::newRow("title Label2") << "Label2"
                                      << "QLabel"
                                      << "Brenvik" << QRect(1320, 120, 5175, 375) << true;
        QTest::newRow("data source Text1") << "Text1"
                                           << "QLineEdit"
                                           << "VAZERIV" << QRect(120, 720, 1455, 285) << true;
        QTest::newRow("Connect Command5") << "Command5"
                                          << "QPushButton"
                                          << "Connect" << QRect(1920, 720, 1335, 255) << true;
        QTest::newRow("status Label3") << "Label3"
                                       << "QLabel"
                                       << "" << QRect(3600, 720, 2055, 255) << true;
        QTest::newRow("caption Label4") << "Label4"
                                        << "QLabel"
                                        << "CODE" << QRect(120, 1200, 975, 255) << true;
        // Text5 and Text6 are the two rows with enabled false; the tab order test relies on them
        // being skipped.
        QTest::newRow("client code Text5 disabled") << "Text5"
                                                    << "QLineEdit"
                                                    << "" << QRect(1200, 1200, 2055, 285) << false;
        QTest::newRow("caption Label5") << "Label5"
                                        << "QLabel"
                                        << "SCRIP" << QRect(3360, 1200, 975, 255) << true;
        QTest::newRow("scrip Text6 disabled") << "Text6"
                                              << "QLineEdit"
                                              << "" << QRect(4440, 1200, 2055, 285) << false;
        QTest::newRow("caption Label1") << "Label1"
                                        << "QLabel"
                                        << "Date" << QRect(240, 1560, 975, 255) << true;
        QTest::newRow("from-date file") << "file"
                                        << "QLineEdit"
                                        << "" << QRect(1320, 1560, 1335, 285) << true;
        QTest::newRow("to-date Text2") << "Text2"
                                       << "QLineEdit"
                                       << "" << QRect(2880, 1560, 1335, 285) << true;
        QTest::newRow("Process Command1") << "Command1"
                                          << "QPushButton"
                                          << "Process" << QRect(1320, 2040, 1335, 255) << true;
    }

    void control() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        QFETCH(bool, enabled);

        Form1 window;
        // A child counts as visible only once its window is shown.
        window.show();
        const QList<QWidget*> found = window.findChildren<QWidget*>(name);
        // A second widget of the same name would make the checks below depend on which one came
        // first.
        QCOMPARE(found.size(), 1);
        QWidget* control = found.first();
        // inherits accepts subclasses, so a box class derived from QLineEdit passes as QLineEdit.
        QVERIFY(control->inherits(kind.toLatin1().constData()));
        // geometry is relative to the parent, so the pixel comparison holds only for a direct
        // child of the window.
        QCOMPARE(control->parentWidget(), &window);
        QCOMPARE(control->geometry(), pixels(window, twips.x(), twips.y(), twips.width(), twips.height()));
        QCOMPARE(control->isEnabled(), enabled);
        QVERIFY(control->isVisible());
        // The last branch needs no null test: the kind was checked above and the remaining rows
        // are buttons.
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), text);
        else if (auto* box = qobject_cast<QLineEdit*>(control))
            QCOMPARE(box->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton*>(control)->text(), text);
    }

    void windowHasFixedClientAreaAndCaption() {
        Form1 window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Form1"));
        // This is 510 by 186 pixels at 96 dpi. size leaves out the window frame, so it is the
        // client area; an equal minimum and maximum keep the operator from resizing it.
        const QSize expected = pixels(window, 0, 0, 7650, 2790).size();
        QCOMPARE(window.size(), expected);
        QCOMPARE(window.minimumSize(), expected);
        QCOMPARE(window.maximumSize(), expected);
    }

    void titleIsBoldCentredAndBoxed() {
        Form1 window;
        const QFont font = window.Label2->font();
        QVERIFY(font.bold());
        QCOMPARE(font.pointSizeF(), 13.5);
        QCOMPARE(font.styleHint(), QFont::SansSerif);
        // The mask drops the vertical bits, so the vertical alignment is left open.
        QCOMPARE(window.Label2->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(window.Label2->frameShape(), QFrame::Box);
        QCOMPARE(window.Label2->frameShadow(), QFrame::Plain);
        QCOMPARE(window.Label2->lineWidth(), 1);
    }

    void onlyTheDescribedControlsAndAHiddenProgressBar() {
        Form1 window;
        window.show();
        // A search by name finds hidden widgets too, so an empty list means that the control does
        // not exist at all.
        QVERIFY(window.findChildren<QWidget*>(QStringLiteral("Command2")).isEmpty());
        QVERIFY(window.findChildren<QWidget*>(QStringLiteral("Grid2")).isEmpty());
        QVERIFY(window.findChildren<QWidget*>(QStringLiteral("CD1")).isEmpty());
        QVERIFY(window.progressBar());
        QVERIFY(!window.progressBar()->isVisible());
        // The bar is hidden, yet its place counts: it must fit inside the window and lie below the
        // Process button.
        QVERIFY(window.rect().contains(window.progressBar()->geometry()));
        QVERIFY(window.progressBar()->geometry().top() > window.Command1->geometry().bottom());
    }

    void focusStartsOnDataSourceAndTabsInDescribedOrder() {
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), window.Text1);

        // Disabled boxes and labels are skipped; from the from-date Tab lands on "Process".
        const QList<QWidget*> expected{window.Command5, window.file, window.Command1, window.Text2,
                                       window.Text1};
        QList<QWidget*> visited;
        // Five presses go round once: the last one returns to Text1, where the focus began.
        for (int i = 0; i < expected.size(); ++i) {
            // The key goes to the widget focused at that moment, as from a keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited, expected);
    }

    // A picture of the window for people to look at, next to the test's other files.
    void windowPicture() {
        Form1 window;
        window.show();
        const QImage picture = window.grab().toImage();
        // The picture is in device pixels: at a ratio of 2 it is twice as wide and high as the
        // window.
        QCOMPARE(picture.size(), window.size() * window.devicePixelRatio());
        // Without BRENVIK_TEST_TMP the picture goes to the system's temporary folder; saving does
        // not create folders, hence the mkpath.
        const QString folder = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
        QDir().mkpath(folder);
        QVERIFY(picture.save(folder + QStringLiteral("/Form1.png")));
    }
};

QTEST_MAIN(TestForm1Layout)
#include "test_form1_layout.moc"
