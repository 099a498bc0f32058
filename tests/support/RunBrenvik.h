#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace brenvik::test {

struct BrenvikRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built brenvik headless with these arguments; 'environment' adds to (or overrides) the test's.
inline BrenvikRun runBrenvik(const QStringList& args, const QProcessEnvironment& environment = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(600000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace brenvik::test
