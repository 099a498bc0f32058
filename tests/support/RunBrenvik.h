#pragma once

#include <QProcess>
#include <QStringList>

namespace brenvik::test {

// What a run of the built program (BRENVIK_BINARY) gave.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs the built program with the arguments, in the environment given (by default the test's own), and
// waits for it to end.
ProgramRun runBrenvik(const QStringList& args,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace brenvik::test
