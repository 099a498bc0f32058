/*
 * Runs the program named by BRENVIK_BINARY and returns its exit code, status and output as text; a
 * failed start or a run beyond two minutes aborts the test process.
 */
#include "support/RunBrenvik.h"

namespace brenvik::test {

ProgramRun runBrenvik(const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    if (!process.waitForFinished(120000))
        qFatal("brenvik %s did not finish", qPrintable(args.join(' ')));
    return {process.exitCode(), process.exitStatus(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace brenvik::test
