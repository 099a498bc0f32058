#pragma once

#include <QCommandLineParser>
#include <QString>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace brenvik::cli {

// How a progress line is written: on a terminal, redrawn in place and cut to the terminal's width so that
// it never wraps; in a log (stderr not a terminal, as under cron), as a plain line every 10 seconds once a
// run has gone on that long; with --quiet, not at all.
struct ProgressStyle {
    enum class Mode { Terminal, Log, Quiet };
    Mode mode = Mode::Quiet;
    FILE* stream = stderr;
    std::function<int()> columns;  // Terminal: the width now (that of the stream's terminal unless set)
    std::function<qint64()> clock; // milliseconds since the start (a steady clock unless set)
    // Log: what each line starts with (on stderr the program's name and the time); nothing unless set.
    std::function<QString()> linePrefix;
    // How often a thread of the line's own redraws it (0: only when told): a statement that runs for
    // minutes moves no count, and the line still shows the time it has taken.
    qint64 tickMs = 0;
};

// --quiet: no progress line.
void addQuietOption(QCommandLineParser& parser);
// The style for stderr: Quiet with --quiet, else Terminal or Log as stderr is a terminal or not, redrawn
// twice a second by its own thread.
ProgressStyle stderrProgress(const QCommandLineParser& parser);

// A progress line: the step under way with the time it has taken, then done of total, with the rate and
// the time left once there is a rate to base them on (a second of counted progress).
class ProgressLine {
public:
    static constexpr qint64 redrawMs = 200;     // on a terminal
    static constexpr qint64 logEveryMs = 10000; // in a log
    static constexpr qint64 rateAfterMs = 1000; // of counted progress, before a rate is given

    // A line that counts 'what' of 'total' from the start.
    ProgressLine(QString what, qint64 total, ProgressStyle style);
    // A line that names steps (step()) until it is told what it counts (count()).
    explicit ProgressLine(ProgressStyle style);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // "taking the snapshot SYSADM.TRNMAST_GREEK": shown with the time since it began.
    void step(const QString& doing);
    void count(QString what, qint64 total);
    void update(qint64 done);
    void finish();
    // Ends a line cut short by a failure, so that the error starts on a line of its own.
    void interrupt();

private:
    bool counting() const { return !what_.isEmpty(); }
    QString text(int width) const;
    void draw();
    void log();
    void write(const QString& text);
    void tick();
    void stopTicking();

    ProgressStyle style_;
    QString what_; // empty while a step is shown
    qint64 total_ = 0;
    qint64 done_ = 0;
    QString step_;
    qint64 stepStartMs_ = 0;
    qint64 firstMs_ = -1; // the first count seen, and when: the rate is that of the progress since
    qint64 firstDone_ = 0;
    qint64 lastDrawMs_ = -redrawMs;
    qint64 drawnDone_ = -1; // the count the line last drew, -1 for none (or a step)
    bool drawn_ = false;    // a line is on the terminal
    qint64 lastLogMs_ = 0;
    qint64 logged_ = 0; // lines written to the log
    bool ended_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::jthread ticker_; // joined by stopTicking(), before the members it reads go
};

// A progress line drawn from the moment its total is known; counts given before that are shown then (a
// bulk run can count beside its work); before that, the steps it is told of. What the commands' observers
// hold.
class PendingProgressLine {
public:
    PendingProgressLine(QString what, ProgressStyle style);
    void step(const QString& doing);
    void start(qint64 total);
    void update(qint64 done);
    void finish();
    void interrupt();
    bool wanted() const { return style_.mode != ProgressStyle::Mode::Quiet; }

private:
    QString what_;
    ProgressStyle style_;
    std::unique_ptr<ProgressLine> line_;
    qint64 done_ = 0;
};

} // namespace brenvik::cli
