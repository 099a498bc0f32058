/*
 * Runs other processes beside a test and holds them at known points: sqlite3 inside an open
 * transaction, or brenvik blocked on a trace pipe that the test has not read. A PipedRun is
 * steered by readUntil() and fillPipe(), then ended by finish() or stop(), which let the run move
 * on by reading the rest. The free functions run a tool to its end or look up a lock.
 */
#include "support/OtherProcesses.h"

#include "support/LogLines.h"

#include "session/RunLock.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik::test {

HeldWriteLock::HeldWriteLock(const QString& databasePath) {
    tool_.start(QStringLiteral("sqlite3"), {databasePath});
    tool_.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    QByteArray out;
    // sqlite3 works through its input in order, so once the marker comes back it has run BEGIN
    // IMMEDIATE. The output is gathered in case the marker arrives in pieces.
    while (!out.contains("held")) {
        if (!tool_.waitForReadyRead(60000))
            throw std::runtime_error("sqlite3 did not take the write lock: " +
                                     tool_.readAllStandardError().toStdString());
        out += tool_.readAllStandardOutput();
    }
}

HeldWriteLock::~HeldWriteLock() {
    release();
}

void HeldWriteLock::release() {
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (tool_.state() == QProcess::NotRunning)
        return;
    tool_.closeWriteChannel(); // the tool ends, and its open transaction with it
    tool_.waitForFinished(60000);
}

PipedRun::PipedRun(const QString& folder, const QStringList& args)
    : pipe_(folder + QStringLiteral("/trace.pipe")) {
    if (::mkfifo(QFile::encodeName(pipe_.fileName()).constData(), 0600) != 0)
        throw std::runtime_error("cannot make the trace pipe");
    // The run must be started before the pipe is opened below: with no writer that open would wait
    // forever.
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args + QStringList{"--trace", pipe_.fileName()});
    // Blocks until the run opens the trace for writing.
    if (!pipe_.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the trace pipe");
}

bool PipedRun::readUntil(const QString& statementStart) {
    // Traced statements are matched with their opening quote, so COMMIT finds a line that begins
    // "COMMIT. The newlines from fillPipe() are skipped, since each reads as a line of one
    // character; only the end of the trace gives an empty one.
    const QByteArray start = "\"" + statementStart.toUtf8();
    for (QByteArray line; !line.startsWith(start);) {
        line = pipe_.readLine();
        if (line.isEmpty())
            return false;
    }
    return true;
}

void PipedRun::fillPipe() {
    // Non-blocking, so that a full pipe makes write() fail and ends the loops, where a blocking
    // write would hang the test, the pipe's only reader.
    const int fd = ::open(QFile::encodeName(pipe_.fileName()).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot write the trace pipe");
    const QByteArray lines(4096, '\n');
    while (::write(fd, lines.constData(), std::size_t(lines.size())) > 0) {
    }
    while (::write(fd, lines.constData(), 1) > 0) { // what a whole block no longer fits
    }
    ::close(fd);
}

void PipedRun::finish() {
    // Must come before the wait: a run blocked on a full pipe could not end until someone reads.
    pipe_.readAll();
    process.waitForFinished(300000);
}

QString PipedRun::stop(const QList<int>& signalsSent) {
    // All signals go out before finish() reads on, so a run held at the pipe has them pending or
    // handled before the test lets it continue.
    for (const int signal : signalsSent)
        if (::kill(pid_t(process.processId()), signal) != 0)
            throw std::runtime_error("cannot send signal " + std::to_string(signal) + " to the run");
    finish();
    return withoutLogTimes(QString::fromUtf8(process.readAllStandardError()));
}

BrenvikResult runBrenvik(const QStringList& args) {
    QProcess process;
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(300000);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    return {process.exitCode(), process.exitStatus(), QString::fromUtf8(process.readAllStandardOutput()),
            withoutLogTimes(log), log};
}

QString sqlite3(const QString& databasePath, const QString& sql) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {databasePath, sql});
    tool.waitForFinished(60000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
}

qint64 runLockHolder(const QString& databasePath) {
    return session::RunLock::holderOf(databasePath);
}

} // namespace brenvik::test
