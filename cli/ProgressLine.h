#pragma once

#include <QCommandLineParser>
#include <QString>
#include <cstdio>
#include <functional>
#include <memory>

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
};

// --quiet: no progress line.
void addQuietOption(QCommandLineParser& parser);
// The style for stderr: Quiet with --quiet, else Terminal or Log as stderr is a terminal or not.
ProgressStyle stderrProgress(const QCommandLineParser& parser);

// A progress line: done of total, rate, time left.
class ProgressLine {
public:
    static constexpr qint64 redrawMs = 200;     // on a terminal
    static constexpr qint64 logEveryMs = 10000; // in a log

    ProgressLine(QString what, qint64 total, ProgressStyle style);
    void update(qint64 done);
    void finish();
    // Ends a line cut short by a failure, so that the error starts on a line of its own.
    void interrupt();

private:
    QString text(qint64 done, int width) const;
    void draw(qint64 done);
    void log(qint64 done);
    void write(const QString& text);

    QString what_;
    qint64 total_;
    ProgressStyle style_;
    qint64 lastDrawMs_ = -redrawMs;
    qint64 drawn_ = -1; // the count on the terminal's line, -1 before the first draw
    qint64 lastLogMs_ = 0;
    qint64 logged_ = 0; // lines written to the log
};

// A progress line drawn from the moment its total is known; counts given before that are shown then (a
// bulk run can count beside its work). What the commands' observers hold.
class PendingProgressLine {
public:
    PendingProgressLine(QString what, ProgressStyle style);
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
