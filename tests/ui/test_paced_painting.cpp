// Painting at the pace of the screen: a run writes into its widgets at every step, and they paint at most
// once a frame, always ending on what was written last. A clock the test moves stands in for time.
#include "db/sqlite/SqliteBackend.h"
#include "process/TradeMaster.h"
#include "support/RecordingMessages.h"
#include "ui/Form1.h"
#include "ui/PacedPainting.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace brenvik;

namespace {

// The text a line edit showed at each of its paints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLineEdit* edit)
        : edit_(edit) {
        edit->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted << edit_->text();
        return false;
    }

private:
    QLineEdit* edit_;
};

} // namespace

class TestPacedPainting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName("Brenvik"); }

    void paintsAtMostOnceAFrame_data() {
        QTest::addColumn<int>("msApart");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("paints");
        // Each run ends with one paint more, of the last state, as the widgets update as usual again.
        QTest::newRow("1 ms apart: the first, then one in 33") << 1 << 100 << 4 + 1; // at 1, 34, 67, 100
        QTest::newRow("40 ms apart: every one") << 40 << 10 << 10 + 1;
        QTest::newRow("20 ms apart: every other one") << 20 << 5 << 3 + 1; // at 20, 60, 100
        QTest::newRow("all at once: the first only") << 0 << 50 << 1 + 1;
    }

    void paintsAtMostOnceAFrame() {
        QFETCH(int, msApart);
        QFETCH(int, changes);
        QFETCH(int, paints);
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        PaintLog log(edit);
        {
            qint64 now = 0;
            ui::PacedPainting painting({edit}, [&now] { return now; });
            for (int i = 1; i <= changes; ++i) {
                now += msApart;
                edit->setText(QString::number(i));
                painting.changed();
                QApplication::processEvents(); // the yield after each step
            }
        }
        QApplication::processEvents();
        QCOMPARE(log.painted.size(), paints);
        QCOMPARE(log.painted.last(), QString::number(changes));
        QVERIFY(edit->updatesEnabled());
    }

    // The window's Process run over many pairs: Text5 and Text6 are written with each pair,
    // and are painted far fewer times than there are pairs, the last paint showing the last pair.
    void windowRunWritesEveryPairAndPaintsByFrames() {
        test::TestDatabase database;
        QStringList clients;
        for (int i = 0; i < 120; ++i)
            clients << QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
        test::createTradeTables(database, clients);
        for (const QString& client : clients)
            test::addTrades(database,
                            {{client, "SC", "04-04-2022", 10, "DL"}, {client, "SC", "05-04-2022", -4, "DL"}});

        test::RecordingMessages messages;
        ui::Form1 window;
        window.setMessageSink(messages);
        window.CON1 = std::make_unique<db::Connection>(db::sqlite::openBackend(database.path()));
        qint64 now = 0;
        window.setPaintClock([&now] { return ++now; }); // a millisecond passes at every look
        window.file->setText("01-04-2022");
        window.Text2->setText("30-04-2022");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        PaintLog text5(window.Text5);

        // The run works on a thread of its own: each pair is written into Text5 on the window's thread.
        QStringList atYields;
        QObject::connect(window.Text5, &QLineEdit::textChanged, [&](const QString& text) {
            if (window.processRunning() && !text.isEmpty())
                atYields << text;
        });
        QTest::mouseClick(window.Command1, Qt::LeftButton);

        QCOMPARE(messages.texts(), QStringList{"Brokerage Flag Successfully Updated"});
        atYields.removeDuplicates();
        atYields.sort();
        QCOMPARE(atYields, clients);
        QVERIFY2(text5.painted.size() > 1 && text5.painted.size() < 20,
                 qPrintable(QString::number(text5.painted.size())));
        QCOMPARE(text5.painted.last(), window.Text5->text());
    }
};

QTEST_MAIN(TestPacedPainting)
#include "test_paced_painting.moc"
