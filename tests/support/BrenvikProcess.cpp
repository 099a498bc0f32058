/*
 * Runs the program named by BRENVIK_BINARY, waits up to two minutes for it and packs its exit
 * state and output into a BrenvikRun. Both entry points put the child in a new session, which cuts
 * it off from the terminal the tests were started on. One of them then gives it a pseudo-terminal,
 * whose master end the parent polls while it waits. Both end in finished(), which empties the
 * process's pipes.
 */
#include "support/BrenvikProcess.h"

#include "support/LogLines.h"

#include <QElapsedTimer>
#include <QProcess>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brenvik::test {

namespace {

BrenvikRun finished(QProcess& process, QByteArray terminal = {}) {
    // Taken once into a local, since reading empties the buffer and the text goes into the result
    // twice.
    const QString log = QString::fromUtf8(process.readAllStandardError());
    return {process.exitCode(),  QString::fromUtf8(process.readAllStandardOutput()), withoutLogTimes(log),
            std::move(terminal), process.exitStatus() == QProcess::CrashExit,        log};
}

} // namespace

BrenvikRun runBrenvik(const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { setsid(); });
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(120000);
    return finished(process);
}

BrenvikRun runBrenvikOnTerminal(const QStringList& args, const QProcessEnvironment& environment,
                                const QByteArray& prompt, const QByteArray& answer, StderrOn stderrOn) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so that drain() returns when the terminal has nothing to read and the time
    // limit still counts.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([slave, stderrOn] {
        // Only a session leader without a terminal can take one as its controlling terminal, so
        // setsid() comes before TIOCSCTTY.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (stderrOn == StderrOn::Terminal)
            dup2(slave, STDERR_FILENO);
    });
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    close(slave);
    QByteArray terminal;
    bool answered = false;
    auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            terminal.append(buffer, n);
        // Searches all the text so far, so a prompt split over two reads is still found.
        if (!answered && terminal.contains(prompt)) {
            const QByteArray line = answer + '\n';
            answered = write(master, line.constData(), static_cast<size_t>(line.size())) == line.size();
        }
    };
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(20) && clock.elapsed() < 120000)
        drain();
    if (process.state() != QProcess::NotRunning) {
        process.kill(); // never answered: the run's result shows what the terminal got
        process.waitForFinished();
    }
    // Picks up what was written between the last poll and the end of the run.
    drain();
    close(master);
    return finished(process, terminal);
}

} // namespace brenvik::test
