/*
 * Writes a long run's progress to a stream, redrawn in place on a terminal or as occasional plain
 * lines in a log. Callers name steps and then give counts; text() turns the latest of these into a
 * line, and draw() or log() writes it. A ticking thread can write too, so step(), count(),
 * update() and tick() share their state under one mutex. Ending the line stops and joins that
 * thread first, after which the last write needs no lock. PendingProgressLine holds counts back
 * until a total is known.
 */
#include "cli/ProgressLine.h"

#include "cli/Failure.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brenvik::cli {

namespace {

QString formatSeconds(double seconds) {
    // Rounded before it is split, so that 59.6 becomes 60 and reads 1m00s, not 0m60s. From an hour
    // on the seconds are dropped: 3725 reads 1h02m.
    const qint64 s = static_cast<qint64>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1h%2m").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int terminalColumns(FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Reached where the stream is no terminal or reports no width. An unset or non-numeric COLUMNS
    // gives 0, and so 80.
    const int columns = qEnvironmentVariableIntValue("COLUMNS");
    return columns > 0 ? columns : 80;
}

QString capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

void addQuietOption(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("quiet"), QStringLiteral("No progress line, on a terminal or in a log.")});
}

ProgressStyle stderrProgress(const QCommandLineParser& parser) {
    ProgressStyle style;
    // With --quiet the style keeps its defaults, mode Quiet and tickMs 0, so no thread is started
    // for it.
    if (!parser.isSet(QStringLiteral("quiet"))) {
        style.mode = isatty(STDERR_FILENO) == 1 ? ProgressStyle::Mode::Terminal : ProgressStyle::Mode::Log;
        style.linePrefix = stderrLinePrefix;
        style.tickMs = 500;
    }
    return style;
}

ProgressLine::ProgressLine(QString what, qint64 total, ProgressStyle style)
    : ProgressLine(std::move(style)) {
    count(std::move(what), total);
}

ProgressLine::ProgressLine(ProgressStyle style)
    : style_(std::move(style)) {
    if (!style_.clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        style_.clock = [timer] { return timer->elapsed(); };
    }
    if (!style_.columns)
        style_.columns = [stream = style_.stream] { return terminalColumns(stream); };
    // Started last, once the clock and the width function it calls are set. The counting
    // constructor calls count() with this thread already running.
    if (style_.tickMs > 0 && style_.mode != ProgressStyle::Mode::Quiet)
        ticker_ = std::jthread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!ended_) {
                // The wait gives up the mutex, so step() and update() get in between ticks. It can
                // end early, by stopTicking() or for no reason, so ended_ is read again before a
                // tick.
                wake_.wait_for(lock, std::chrono::milliseconds(style_.tickMs));
                if (!ended_)
                    tick();
            }
        });
}

ProgressLine::~ProgressLine() {
    stopTicking();
}

void ProgressLine::stopTicking() {
    {
        // ended_ is set under the mutex so that the thread cannot miss the wake between its test
        // and its wait. The lock is let go before the join, since the thread needs it to leave its
        // loop. A second call, as from the destructor after finish(), finds nothing to join.
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable())
        ticker_.join();
}

void ProgressLine::step(const QString& doing) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Once something is counted, a step no longer replaces it.
    if (ended_ || !what_.isEmpty())
        return;
    step_ = doing;
    stepStartMs_ = style_.clock();
    if (style_.mode == ProgressStyle::Mode::Terminal)
        draw();
}

void ProgressLine::count(QString what, qint64 total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    what_ = std::move(what);
    total_ = total;
    done_ = 0;
    drawnDone_ = -1;
    firstMs_ = -1;
}

void ProgressLine::update(qint64 done) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || what_.isEmpty())
        return;
    done_ = done;
    const qint64 now = style_.clock();
    // The first count is the base of the rate and not part of it: the time that work took was not
    // measured here.
    if (firstMs_ < 0) {
        firstMs_ = now;
        firstDone_ = done;
    }
    switch (style_.mode) {
    case ProgressStyle::Mode::Terminal:
        // The last count at once, but once: a count that comes after the last group is told it twice.
        if (now - lastDrawMs_ >= redrawMs || (done >= total_ && drawnDone_ != done))
            draw();
        break;
    case ProgressStyle::Mode::Log:
        if (now - lastLogMs_ >= logEveryMs)
            log();
        break;
    case ProgressStyle::Mode::Quiet:
        break;
    }
}

// Between the counts: the time a step has taken goes on, and the rate goes down while nothing is done.
void ProgressLine::tick() {
    switch (style_.mode) {
    case ProgressStyle::Mode::Terminal:
        // A count is redrawn from its first drawing until it reaches the total; a step, as soon as
        // it has a name.
        if (counting() ? drawn_ && done_ < total_ : !step_.isEmpty())
            draw();
        break;
    case ProgressStyle::Mode::Log:
        // lastLogMs_ is shared with update(), so the two together keep to one line per interval.
        if ((counting() || !step_.isEmpty()) && style_.clock() - lastLogMs_ >= logEveryMs)
            log();
        break;
    case ProgressStyle::Mode::Quiet:
        break;
    }
}

void ProgressLine::finish() {
    stopTicking();
    if (style_.mode == ProgressStyle::Mode::Terminal) {
        // Where done_ equals total_, update() has drawn the full count already; otherwise the line
        // is brought up to the total here.
        if (!what_.isEmpty() && done_ != total_) {
            done_ = total_;
            draw();
        }
        if (drawn_)
            write(QStringLiteral("\n"));
        drawn_ = false;
    } else if (style_.mode == ProgressStyle::Mode::Log && logged_ > 0) {
        done_ = total_;
        log(); // a log that showed the run going shows it ending
    }
}

void ProgressLine::interrupt() {
    stopTicking();
    if (style_.mode != ProgressStyle::Mode::Terminal || !drawn_)
        return;
    write(QStringLiteral("\n"));
    drawn_ = false;
}

// The longest of these that fits: with the rate and the time left, with the time left, the counts alone.
// A step: its name and the time it has taken, or the name alone.
QString ProgressLine::text(int width) const {
    const qint64 now = style_.clock();
    QStringList lines;
    if (what_.isEmpty()) {
        const QString doing = capitalized(step_);
        lines = {QStringLiteral("%1, %2").arg(doing, formatSeconds(double(now - stepStartMs_) / 1000.0)),
                 doing};
    } else {
        const QString counts = QStringLiteral("%1 %2 of %3").arg(what_).arg(done_).arg(total_);
        // First count 500 at 2000 ms, now 700 of 1000 at 4000 ms: 200 in 2000 ms is 100/s, and the
        // 300 to go take 3 s, shown as 0m03s left.
        const qint64 span = firstMs_ < 0 ? 0 : now - firstMs_;
        const double rate = span >= rateAfterMs && done_ > firstDone_
                                ? static_cast<double>(done_ - firstDone_) * 1000.0 / static_cast<double>(span)
                                : 0.0;
        // No rate, no estimate: a guess from nothing would read as a fact.
        if (rate > 0 && done_ < total_) {
            const QString left = formatSeconds(static_cast<double>(total_ - done_) / rate);
            lines << QStringLiteral("%1, %2/s, %3 left").arg(counts).arg(rate, 0, 'f', 0).arg(left)
                  << QStringLiteral("%1, %2 left").arg(counts, left);
        } else if (rate > 0) {
            lines << QStringLiteral("%1, %2/s").arg(counts).arg(rate, 0, 'f', 0);
        }
        lines << counts;
    }
    for (const QString& line : lines)
        if (line.size() <= width)
            return line;
    // Not even the shortest form fits, so that one is cut.
    return lines.last().left(width);
}

// The escape sequence after the text clears the rest of the row, so a shorter text leaves no tail
// of a longer one.
void ProgressLine::draw() {
    lastDrawMs_ = style_.clock();
    drawnDone_ = what_.isEmpty() ? -1 : done_;
    // One column short of the width: a line that fills it would take the cursor onto the next.
    write(QStringLiteral("\r") + text(std::max(1, style_.columns() - 1)) + QStringLiteral("\x1b[K"));
    drawn_ = true;
}

void ProgressLine::log() {
    lastLogMs_ = style_.clock();
    ++logged_;
    write((style_.linePrefix ? style_.linePrefix() : QString()) + text(INT_MAX) + QLatin1Char('\n'));
}

void ProgressLine::write(const QString& text) {
    std::fputs(text.toUtf8().constData(), style_.stream);
    // A terminal line ends without a newline, so a buffered stream could hold it back.
    std::fflush(style_.stream);
}

PendingProgressLine::PendingProgressLine(QString what, ProgressStyle style)
    : what_(std::move(what))
    , style_(std::move(style)) {}

void PendingProgressLine::step(const QString& doing) {
    // The line's clock and thread start with the first step, not with this object.
    if (!line_)
        line_ = std::make_unique<ProgressLine>(style_);
    line_->step(doing);
}

void PendingProgressLine::start(qint64 total) {
    // A line that showed steps goes over to counting and keeps its clock and thread.
    if (line_)
        line_->count(what_, total);
    else
        line_ = std::make_unique<ProgressLine>(what_, total, style_);
    // A count from before the total becomes the first one the line sees, so the rate covers just
    // what follows it.
    if (done_ > 0)
        line_->update(done_);
}

void PendingProgressLine::update(qint64 done) {
    // Kept even while there is no line, or one that still shows steps and ignores counts; start()
    // hands it on.
    done_ = done;
    if (line_)
        line_->update(done);
}

void PendingProgressLine::finish() {
    if (line_)
        line_->finish();
}

void PendingProgressLine::interrupt() {
    if (line_)
        line_->interrupt();
}

} // namespace brenvik::cli
