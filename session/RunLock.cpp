#include "session/RunLock.h"

#include "db/DbError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brenvik::session {

namespace {

// "PID START" as the holder wrote it, with START in ISO form.
QString holderText(int fd) {
    char buffer[128] = {};
    const ssize_t size = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const QStringList fields = QString::fromLatin1(buffer, size > 0 ? size : 0).split(QLatin1Char(' '));
    const QDateTime started = QDateTime::fromString(fields.value(1).trimmed(), Qt::ISODate);
    if (fields.size() != 2 || !started.isValid())
        return QStringLiteral("process ID unknown");
    return QStringLiteral("process ID %1, started %2")
        .arg(fields[0], started.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

QString RunLock::lockFilePath(const QString& databasePath) {
    // One lock file for the database whichever path or link names it.
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    return (canonical.isEmpty() ? databasePath : canonical) + QStringLiteral(".lock");
}

RunLock::RunLock(const QString& databasePath) {
    const QString path = lockFilePath(databasePath);
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw db::DbError(QStringLiteral("Cannot open the run lock %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const QString holder = error == EWOULDBLOCK ? holderText(fd_) : QString();
        ::close(fd_);
        if (error != EWOULDBLOCK)
            throw db::DbError(QStringLiteral("Cannot take the run lock %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        throw db::DbError(QStringLiteral("Another run is working on %1 (%2)").arg(databasePath, holder));
    }
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + '\n';
    // The text only names the holder in others' messages; the lock holds without it.
    const bool written = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, holder.constData(), holder.size(), 0) > 0;
    (void)written;
}

RunLock::~RunLock() {
    const bool cleared = ::ftruncate(fd_, 0) == 0;
    (void)cleared;
    ::close(fd_);
}

std::unique_ptr<RunLock> lockForRun(const db::Connection& connection) {
    const QString file = connection.databaseFile();
    return file.isEmpty() ? nullptr : std::make_unique<RunLock>(file);
}

} // namespace brenvik::session
