// The progress line as a terminal, a log and --quiet get it, over a clock the test moves.
#include "cli/ProgressLine.h"

#include <QtTest>
#include <atomic>
#include <cstdio>

using namespace brenvik;

namespace {

// A progress line writing into a temporary file; 'msPerStep' passes before each step of 'total'.
QString progressOf(cli::ProgressStyle::Mode mode, qint64 total, qint64 msPerStep, int columns = 80) {
    FILE* stream = std::tmpfile();
    qint64 now = 0;
    {
        cli::ProgressLine line(QStringLiteral("Pairs"), total,
                               {mode, stream, [columns] { return columns; }, [&now] { return now; }, {}, 0});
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

// What a stream holds so far.
QString contentOf(FILE* stream) {
    std::fflush(stream);
    const long end = std::ftell(stream);
    std::rewind(stream);
    QByteArray written(end, '\0');
    const std::size_t read = std::fread(written.data(), 1, static_cast<std::size_t>(end), stream);
    std::fseek(stream, end, SEEK_SET);
    written.truncate(static_cast<qsizetype>(read));
    return QString::fromUtf8(written);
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

    // A step is named from its start and redrawn by the line's own thread while nothing else happens, as
    // while one long statement runs: the time it has taken goes on.
    void aStepIsRedrawnWhileNothingMovesIt() {
        FILE* stream = std::tmpfile();
        std::atomic<qint64> now = 0;
        {
            cli::ProgressLine line({cli::ProgressStyle::Mode::Terminal,
                                    stream,
                                    [] { return 80; },
                                    [&now] { return now.load(); },
                                    {},
                                    10});
            line.step(QStringLiteral("taking the snapshot SYSADM.TRNMAST_GREEK"));
            QCOMPARE(contentOf(stream), "\rTaking the snapshot SYSADM.TRNMAST_GREEK, 0m00s\x1b[K");
            now = 3000;
            QTRY_VERIFY_WITH_TIMEOUT(
                contentOf(stream).endsWith("\rTaking the snapshot SYSADM.TRNMAST_GREEK, 0m03s\x1b[K"), 5000);
            line.finish();
        }
        QVERIFY(contentOf(stream).endsWith("0m03s\x1b[K\n"));
        std::fclose(stream);
    }

    // The time left only from a rate of progress the line has seen, over a second at least: a count that
    // starts late (the bulk engine's) or a moment after the start gives none.
    void theTimeLeftComesFromProgressSeen_data() {
        QTest::addColumn<qint64>("firstDone");
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<qint64>("laterDone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("counted late, half a second on")
            << qint64(72629) << qint64(500) << qint64(80000) << "Pairs 80000 of 123873";
        QTest::newRow("counted late, two seconds on")
            << qint64(72629) << qint64(2000) << qint64(74629) << "Pairs 74629 of 123873, 1000/s, 0m49s left";
        QTest::newRow("no progress in two seconds")
            << qint64(10) << qint64(2000) << qint64(10) << "Pairs 10 of 123873";
        QTest::newRow("all done") << qint64(0) << qint64(4000) << qint64(123873)
                                  << "Pairs 123873 of 123873, 30968/s";
    }

    void theTimeLeftComesFromProgressSeen() {
        QFETCH(qint64, firstDone);
        QFETCH(qint64, laterMs);
        QFETCH(qint64, laterDone);
        QFETCH(QString, shown);
        FILE* stream = std::tmpfile();
        qint64 now = 5000; // the run has gone on for a while before its count
        {
            cli::ProgressLine line(QStringLiteral("Pairs"), 123873,
                                   {cli::ProgressStyle::Mode::Terminal,
                                    stream,
                                    [] { return 200; },
                                    [&now] { return now; },
                                    {},
                                    0});
            line.update(firstDone);
            QVERIFY2(!contentOf(stream).contains("left"), qPrintable(contentOf(stream)));
            now += laterMs;
            line.update(laterDone);
            const QString written = contentOf(stream);
            QCOMPARE(written.section('\r', -1).remove("\x1b[K"), shown);
        }
        std::fclose(stream);
    }

    // In a log every line starts with what the style gives (on stderr, the program's name and the time).
    void logLinesStartWithThePrefix() {
        FILE* stream = std::tmpfile();
        qint64 now = 0;
        {
            cli::ProgressLine line({cli::ProgressStyle::Mode::Log, stream, [] { return 80; },
                                    [&now] { return now; }, [] { return QStringLiteral("brenvik: T "); }, 0});
            line.step(QStringLiteral("building the staging table SYSADM.TRN_JDFLAG2"));
            line.count(QStringLiteral("Pairs"), 3);
            for (qint64 done = 1; done <= 3; ++done) {
                now += 10000;
                line.update(done);
            }
            line.finish();
        }
        const QStringList lines = contentOf(stream).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        for (const QString& written : lines)
            QVERIFY2(written.startsWith("brenvik: T Pairs "), qPrintable(written));
        std::fclose(stream);
    }

    void quietWritesNothing() { QCOMPARE(progressOf(cli::ProgressStyle::Mode::Quiet, 100, 1000), QString()); }
};

QTEST_GUILESS_MAIN(TestProgressLine)
#include "test_progress_line.moc"
