// The progress line as a terminal, a log and --quiet get it, over a clock the test moves.
#include "cli/ProgressLine.h"

#include <QtTest>
#include <cstdio>

using namespace brenvik;

namespace {

// A progress line writing into a temporary file; 'msPerStep' passes before each step of 'total'.
QString progressOf(cli::ProgressStyle::Mode mode, qint64 total, qint64 msPerStep, int columns = 80) {
    FILE* stream = std::tmpfile();
    qint64 now = 0;
    {
        cli::ProgressLine line(QStringLiteral("Pairs"), total,
                               {mode, stream, [columns] { return columns; }, [&now] { return now; }});
        for (qint64 done = 1; done <= total; ++done) {
            now += msPerStep;
            line.update(done);
        }
        line.finish();
    }
    std::rewind(stream);
    QByteArray written;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        written.append(buffer, static_cast<qsizetype>(n));
    std::fclose(stream);
    return QString::fromLocal8Bit(written);
}

} // namespace

class TestProgressLine : public QObject {
    Q_OBJECT

private slots:
    // Each redraw of the line, between carriage returns, holds fewer characters than the terminal is wide.
    void terminalLineNeverWraps_data() {
        QTest::addColumn<int>("columns");
        QTest::newRow("80 columns") << 80;
        QTest::newRow("32 columns: the rate goes") << 32;
        QTest::newRow("24 columns: the counts alone") << 24;
        QTest::newRow("10 columns: the counts cut") << 10;
    }

    void terminalLineNeverWraps() {
        QFETCH(int, columns);
        const QString written = progressOf(cli::ProgressStyle::Mode::Terminal, 1500, 7, columns);
        QVERIFY(written.endsWith("\x1b[K\n"));
        const QStringList draws = written.split('\r', Qt::SkipEmptyParts);
        QVERIFY(draws.size() > 2);
        for (QString draw : draws) {
            draw.remove("\x1b[K").remove('\n');
            QVERIFY2(draw.size() < columns, qPrintable(draw));
            QVERIFY2(draw.startsWith("Pairs "), qPrintable(draw));
        }
        if (columns >= 24)
            QVERIFY2(draws.last().startsWith("Pairs 1500 of 1500"), qPrintable(draws.last()));
    }

    void logGetsAPlainLineEveryTenSeconds_data() {
        QTest::addColumn<qint64>("msPerStep");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("lines");
        QTest::newRow("35 seconds: at 10, 20 and 30, and the end") << qint64(1000) << qint64(35) << 4;
        QTest::newRow("9 seconds: none") << qint64(1000) << qint64(9) << 0;
        QTest::newRow("a step of 25 seconds: one line for it") << qint64(25000) << qint64(2) << 3;
    }

    void logGetsAPlainLineEveryTenSeconds() {
        QFETCH(qint64, msPerStep);
        QFETCH(qint64, total);
        QFETCH(int, lines);
        const QString written = progressOf(cli::ProgressStyle::Mode::Log, total, msPerStep);
        QCOMPARE(written.count('\n'), lines);
        QVERIFY(!written.contains('\r') && !written.contains('\x1b'));
        if (lines > 0)
            QVERIFY2(written.section('\n', -2, -2).startsWith(QStringLiteral("Pairs %1 of %1").arg(total)),
                     qPrintable(written));
    }

    void quietWritesNothing() { QCOMPARE(progressOf(cli::ProgressStyle::Mode::Quiet, 100, 1000), QString()); }
};

QTEST_GUILESS_MAIN(TestProgressLine)
#include "test_progress_line.moc"
