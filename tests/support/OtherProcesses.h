#pragma once

#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace brenvik::test {

// Another process holding the write lock of an embedded database: the sqlite3 tool inside
// BEGIN IMMEDIATE, until release() or destruction.
class HeldWriteLock {
public:
    explicit HeldWriteLock(const QString& databasePath);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    void release();

private:
    QProcess tool_;
};

// The built brenvik (BRENVIK_BINARY) whose --trace is a pipe that the test reads: the run gets only as
// far as the test has read, and what the pipe holds beyond it, so the test can act at a known statement.
class PipedRun {
public:
    // Starts brenvik with the arguments and "--trace FOLDER/trace.pipe".
    PipedRun(const QString& folder, const QStringList& args);
    // Reads the trace up to the first statement that starts with the text; false if the run ended first.
    bool readUntil(const QString& statementStart);
    // Fills the pipe to the brim with empty lines: the run's next traced statement waits until the test
    // reads on, wherever in a step it comes.
    void fillPipe();
    // Reads the rest of the trace and waits for the run to end.
    void finish();
    // Sends the signals to the run one after another, then finishes it: what it wrote on stderr, without
    // the times that start the lines of a log. Throws std::runtime_error where a signal cannot be sent.
    QString stop(const QList<int>& signalsSent);

    QProcess process;

private:
    QFile pipe_;
};

// The built brenvik (BRENVIK_BINARY) with these arguments, run to its end.
struct BrenvikResult {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QString out;
    QString err; // the messages, without the times that start the lines of a log (LogLines.h)
    QString log; // stderr as written
};
BrenvikResult runBrenvik(const QStringList& args);

// The sqlite3 tool on a file with one SQL text: its output and errors, trimmed.
QString sqlite3(const QString& databasePath, const QString& sql);

// The process that holds a database's run lock, or 0.
qint64 runLockHolder(const QString& databasePath);

} // namespace brenvik::test
