#pragma once

#include <QElapsedTimer>
#include <QString>

namespace brenvik::cli {

// A progress line on stderr, redrawn in place: done of total, rate, time left. Silent when stderr is not
// a terminal.
class ProgressLine {
public:
    ProgressLine(QString what, qint64 total);
    // Whether a progress line would be drawn (stderr is a terminal).
    static bool shown();
    void update(qint64 done);
    void finish();
    // Ends a line cut short by a failure, so that the error starts on a line of its own.
    void interrupt();

private:
    void draw(qint64 done);

    QString what_;
    qint64 total_;
    bool enabled_;
    QElapsedTimer clock_;
    qint64 lastDrawMs_ = -1000;
    qint64 drawn_ = -1; // the count on the line, -1 before the first draw
};

} // namespace brenvik::cli
