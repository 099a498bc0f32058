// Starting the window where there is no screen: a clear message and exit status 2, not Qt's abort.
#include "support/BrenvikProcess.h"
#include "ui/DisplayCheck.h"

#include <QtTest>

using namespace brenvik;

namespace {

// Builds an environment from assignments parted by blanks. It starts from the real one, so that a
// child process keeps its paths, and drops the three display variables, so that the screen of the
// machine running the test cannot decide the result.
QProcessEnvironment environmentWith(const QString& assignments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Skipping empty parts makes an empty string mean no assignments. Each part is cut at its
    // first equals sign: DISPLAY= sets DISPLAY to an empty value, which is not the same as leaving
    // it out.
    for (const QString& assignment : assignments.split(' ', Qt::SkipEmptyParts))
        environment.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    return environment;
}

} // namespace

class TestNoDisplay : public QObject {
    Q_OBJECT

private slots:
    void decidesFromTheEnvironment_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("hasDisplay");
        QTest::newRow("nothing set") << "" << false;
        QTest::newRow("X11 display") << "DISPLAY=:0" << true;
        QTest::newRow("Wayland display") << "WAYLAND_DISPLAY=wayland-0" << true;
        QTest::newRow("offscreen platform") << "QT_QPA_PLATFORM=offscreen" << true;
        // A platform asked for by name needs its own variable: xcb looks at DISPLAY, so a Wayland
        // display does not help it.
        QTest::newRow("xcb asked, no DISPLAY") << "QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0" << false;
        QTest::newRow("xcb with options") << "QT_QPA_PLATFORM=xcb:nodpi DISPLAY=:1" << true;
        QTest::newRow("wayland asked, only DISPLAY") << "QT_QPA_PLATFORM=wayland DISPLAY=:0" << false;
        // Platforms are listed with semicolons, and one that can start is enough: wayland has no
        // display here, but xcb has :0.
        QTest::newRow("list, second can start") << "QT_QPA_PLATFORM=wayland;xcb DISPLAY=:0" << true;
        QTest::newRow("list, none can start") << "QT_QPA_PLATFORM=wayland;xcb" << false;
        QTest::newRow("empty DISPLAY") << "DISPLAY=" << false;
    }

    void decidesFromTheEnvironment() {
        QFETCH(QString, environment);
        QFETCH(bool, hasDisplay);
        QCOMPARE(ui::environmentHasDisplay(environmentWith(environment)), hasDisplay);
    }

    // The second row is a display that is named but not there: Qt itself finds that out, and would abort.
    void windowWithoutDisplayExitsWithTwo_data() {
        QTest::addColumn<QString>("environment");
        QTest::newRow("no display named") << "";
        // By the rules tested above this environment has a display, so the early check lets it
        // through. The row relies on no X server answering at :97.
        QTest::newRow("display named, not there") << "DISPLAY=:97 QT_QPA_PLATFORM=xcb";
    }

    void windowWithoutDisplayExitsWithTwo() {
        QFETCH(QString, environment);
        const test::BrenvikRun run = test::runBrenvik({}, environmentWith(environment));
        // An abort by Qt would show up as a crash, so this is checked before the exit code is
        // given any meaning.
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("brenvik: %1\n").arg(QLatin1String(ui::noDisplayMessage)));
        QVERIFY(run.out.isEmpty());
    }
};

// The test runs without a GUI application, so it needs no display itself.
QTEST_GUILESS_MAIN(TestNoDisplay)
#include "test_no_display.moc"
