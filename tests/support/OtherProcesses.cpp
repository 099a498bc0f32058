#include "support/OtherProcesses.h"

#include "db/RunLock.h"

#include <QFile>
#include <stdexcept>

namespace brenvik::test {

HeldWriteLock::HeldWriteLock(const QString& databasePath) {
    tool_.start(QStringLiteral("sqlite3"), {databasePath});
    tool_.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    QByteArray out;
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
    if (tool_.state() == QProcess::NotRunning)
        return;
    tool_.closeWriteChannel(); // the tool ends, and its open transaction with it
    tool_.waitForFinished(60000);
}

BrenvikResult runBrenvik(const QStringList& args) {
    QProcess process;
    process.start(qEnvironmentVariable("BRENVIK_BINARY"), args);
    process.waitForFinished(300000);
    return {process.exitCode(), process.exitStatus(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString sqlite3(const QString& databasePath, const QString& sql) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {databasePath, sql});
    tool.waitForFinished(60000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
}

qint64 runLockHolder(const QString& databasePath) {
    QFile file(db::RunLock::lockFilePath(databasePath));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toLongLong();
}

} // namespace brenvik::test
