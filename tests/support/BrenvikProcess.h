#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace brenvik::test {

// What one run of the built brenvik (BRENVIK_BINARY) left: its exit status, stdout and stderr, and the
// bytes it wrote on its terminal where it had one.
struct BrenvikRun {
    int exitCode = -1;
    QString out;
    QString err; // the messages, without the times that start the lines of a log (LogLines.h)
    QByteArray terminal;
    bool crashed = false; // ended by a signal, as by Qt's abort
    QString log;          // stderr as written, the times included
};

// The "Label: value" lines of a text summary, by label.
inline QMap<QString, QString> textSummary(const QString& out) {
    QMap<QString, QString> summary;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral(": ")))
            summary.insert(line.section(QStringLiteral(": "), 0, 0).trimmed(),
                           line.section(QStringLiteral(": "), 1).trimmed());
    return summary;
}

// Runs brenvik in a session of its own, so that it has no terminal to ask on, with the given environment.
BrenvikRun runBrenvik(const QStringList& args,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Runs brenvik with a pseudo-terminal as its controlling terminal (stdin, stdout and stderr stay pipes,
// stderr the terminal too where asked). Once 'prompt' has shown on the terminal, 'answer' and a line end
// are typed there.
enum class StderrOn { Pipe, Terminal };
BrenvikRun runBrenvikOnTerminal(const QStringList& args, const QProcessEnvironment& environment,
                                const QByteArray& prompt, const QByteArray& answer,
                                StderrOn stderrOn = StderrOn::Pipe);

} // namespace brenvik::test
