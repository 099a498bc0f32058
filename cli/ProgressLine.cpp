#include "cli/ProgressLine.h"

#include <cstdio>
#include <unistd.h>

namespace brenvik::cli {

namespace {

QString formatSeconds(double seconds) {
    const qint64 s = static_cast<qint64>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1h%2m").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

bool ProgressLine::shown() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(QString what, qint64 total)
    : what_(std::move(what))
    , total_(total)
    , enabled_(shown()) {
    clock_.start();
}

void ProgressLine::update(qint64 done) {
    if (!enabled_)
        return;
    const qint64 now = clock_.elapsed();
    if (now - lastDrawMs_ < 200 && done < total_)
        return;
    lastDrawMs_ = now;
    draw(done);
}

void ProgressLine::finish() {
    if (!enabled_)
        return;
    if (drawn_ != total_)
        draw(total_);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = -1;
}

void ProgressLine::interrupt() {
    if (!enabled_ || drawn_ < 0)
        return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = -1;
}

void ProgressLine::draw(qint64 done) {
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const QString left =
        rate > 0 ? formatSeconds(static_cast<double>(total_ - done) / rate) : QStringLiteral("?");
    const QString line = QStringLiteral("\r%1 %2 of %3, %4/s, %5 left\x1b[K")
                             .arg(what_)
                             .arg(done)
                             .arg(total_)
                             .arg(rate, 0, 'f', 0)
                             .arg(left);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    drawn_ = done;
}

} // namespace brenvik::cli
