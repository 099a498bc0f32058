#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace brenvik::test {

// The time that starts every line of a command's stderr when it is not a terminal (a log):
// "brenvik: 2022-04-30T18:05:09+05:30 ...".
inline const QRegularExpression& logLineTime() {
    static const QRegularExpression time(
        QStringLiteral("^brenvik: (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(?:Z|[+-]\\d\\d:\\d\\d)) "),
        QRegularExpression::MultilineOption);
    return time;
}

// Stderr as the messages read without their times, for comparing messages; lines without a time stay whole.
inline QString withoutLogTimes(QString err) {
    return err.replace(logLineTime(), QStringLiteral("brenvik: "));
}

// The text of the messages alone, as a message of several lines was given: every line without its
// "brenvik: " and time.
inline QString messageText(QString err) {
    static const QRegularExpression prefix(
        QStringLiteral("^brenvik: (?:\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"
                       "(?:Z|[+-]\\d\\d:\\d\\d) )?"),
        QRegularExpression::MultilineOption);
    return err.remove(prefix);
}

// The lines of a log that do not start with the program's name and a time.
inline QStringList untimedLines(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!logLineTime().match(line).hasMatch())
            lines << line;
    return lines;
}

} // namespace brenvik::test
