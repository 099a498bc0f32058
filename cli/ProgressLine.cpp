#include "cli/ProgressLine.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brenvik::cli {

namespace {

QString formatSeconds(double seconds) {
    const qint64 s = static_cast<qint64>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1h%2m").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int terminalColumns(FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const int columns = qEnvironmentVariableIntValue("COLUMNS");
    return columns > 0 ? columns : 80;
}

} // namespace

void addQuietOption(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("quiet"), QStringLiteral("No progress line, on a terminal or in a log.")});
}

ProgressStyle stderrProgress(const QCommandLineParser& parser) {
    ProgressStyle style;
    if (!parser.isSet(QStringLiteral("quiet")))
        style.mode = isatty(STDERR_FILENO) == 1 ? ProgressStyle::Mode::Terminal : ProgressStyle::Mode::Log;
    return style;
}

ProgressLine::ProgressLine(QString what, qint64 total, ProgressStyle style)
    : what_(std::move(what))
    , total_(total)
    , style_(std::move(style)) {
    if (!style_.clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        style_.clock = [timer] { return timer->elapsed(); };
    }
    if (!style_.columns)
        style_.columns = [stream = style_.stream] { return terminalColumns(stream); };
}

void ProgressLine::update(qint64 done) {
    switch (style_.mode) {
    case ProgressStyle::Mode::Terminal:
        if (style_.clock() - lastDrawMs_ >= redrawMs || done >= total_)
            draw(done);
        break;
    case ProgressStyle::Mode::Log:
        if (style_.clock() - lastLogMs_ >= logEveryMs)
            log(done);
        break;
    case ProgressStyle::Mode::Quiet:
        break;
    }
}

void ProgressLine::finish() {
    if (style_.mode == ProgressStyle::Mode::Terminal) {
        if (drawn_ != total_)
            draw(total_);
        write(QStringLiteral("\n"));
        drawn_ = -1;
    } else if (style_.mode == ProgressStyle::Mode::Log && logged_ > 0) {
        log(total_); // a log that showed the run going shows it ending
    }
}

void ProgressLine::interrupt() {
    if (style_.mode != ProgressStyle::Mode::Terminal || drawn_ < 0)
        return;
    write(QStringLiteral("\n"));
    drawn_ = -1;
}

// The longest of these that fits: with the rate and the time left, with the time left, the counts alone.
QString ProgressLine::text(qint64 done, int width) const {
    const double seconds = static_cast<double>(style_.clock()) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const QString counts = QStringLiteral("%1 %2 of %3").arg(what_).arg(done).arg(total_);
    const QString left =
        rate > 0 ? formatSeconds(static_cast<double>(total_ - done) / rate) : QStringLiteral("?");
    for (const QString& line :
         {QStringLiteral("%1, %2/s, %3 left").arg(counts).arg(rate, 0, 'f', 0).arg(left),
          QStringLiteral("%1, %2 left").arg(counts, left), counts})
        if (line.size() <= width)
            return line;
    return counts.left(width);
}

void ProgressLine::draw(qint64 done) {
    lastDrawMs_ = style_.clock();
    // One column short of the width: a line that fills it would take the cursor onto the next.
    write(QStringLiteral("\r") + text(done, std::max(1, style_.columns() - 1)) + QStringLiteral("\x1b[K"));
    drawn_ = done;
}

void ProgressLine::log(qint64 done) {
    lastLogMs_ = style_.clock();
    ++logged_;
    write(text(done, INT_MAX) + QLatin1Char('\n'));
}

void ProgressLine::write(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), style_.stream);
    std::fflush(style_.stream);
}

PendingProgressLine::PendingProgressLine(QString what, ProgressStyle style)
    : what_(std::move(what))
    , style_(std::move(style)) {}

void PendingProgressLine::start(qint64 total) {
    line_ = std::make_unique<ProgressLine>(what_, total, style_);
    if (done_ > 0)
        line_->update(done_);
}

void PendingProgressLine::update(qint64 done) {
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
