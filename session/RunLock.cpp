#include "session/RunLock.h"

#include "db/DbError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace brenvik::session {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A database file's descriptor, kept open for the life of the process (see RunLock.h), and whether a
// RunLock of this process holds it: flock() on one open file does not refuse its own holder.
struct KeptFile {
    int fd = -1;
    bool held = false;
    QDateTime since;
};

std::mutex keptMutex;
std::map<db::FileIdentity, KeptFile>& keptFiles() {
    static std::map<db::FileIdentity, KeptFile> files;
    return files;
}

// The kept descriptor of the file the path names now, opened the first time. A file put at the path
// between the stat and the open is taken again; what was opened stays kept all the same.
KeptFile& keptFile(const QString& path, db::FileIdentity& key) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<db::FileIdentity> named = db::identityOf(path);
        if (!named)
            throw db::DbError(
                QStringLiteral("Cannot take the run lock of %1: %2").arg(path, systemError(errno)));
        if (const auto kept = keptFiles().find(*named); kept != keptFiles().end()) {
            key = *named;
            return kept->second;
        }
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            throw db::DbError(
                QStringLiteral("Cannot take the run lock of %1: %2").arg(path, systemError(errno)));
        const db::FileIdentity opened = db::identityOf(fd);
        keptFiles().emplace(opened, KeptFile{fd, false, {}});
        if (opened == *named) {
            key = opened;
            return keptFiles()[opened];
        }
    }
    throw db::DbError(
        QStringLiteral("Cannot take the run lock of %1: the file changed while it was taken").arg(path));
}

QByteArray procFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process holding an flock on the file, as the kernel lists it: "1: FLOCK ADVISORY WRITE PID
// MAJ:MIN:INODE
// ..." (the device numbers in hexadecimal); waiters' lines carry "->" and are passed over.
qint64 flockHolder(const db::FileIdentity& key) {
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(key.device), 2, 16, QLatin1Char('0'))
                                .arg(minor(key.device), 2, 16, QLatin1Char('0'))
                                .arg(key.inode)
                                .toLatin1();
    for (const QByteArray& line : procFile(QStringLiteral("/proc/locks")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return fields[4].toLongLong();
    }
    return 0;
}

// When a process started: its start in clock ticks after boot (field 22 of /proc/PID/stat, counted after
// the name in parentheses, which may hold blanks), and the boot time.
QDateTime processStart(qint64 pid) {
    const QByteArray stat = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    qint64 bootTime = 0;
    for (const QByteArray& line : procFile(QStringLiteral("/proc/stat")).split('\n'))
        if (line.startsWith("btime "))
            bootTime = line.mid(6).trimmed().toLongLong();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (fields.size() < 20 || bootTime == 0 || ticksPerSecond <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(bootTime * 1000 + fields[19].toLongLong() * 1000 / ticksPerSecond);
}

// "process ID N, started HH:MM:SS": a run of this process since it took the lock, another process since
// it started.
QString holderText(const KeptFile& kept, const db::FileIdentity& key) {
    const qint64 pid = kept.held ? QCoreApplication::applicationPid() : flockHolder(key);
    const QDateTime started = kept.held ? kept.since : processStart(pid);
    if (pid == 0 || !started.isValid())
        return QStringLiteral("process ID unknown");
    return QStringLiteral("process ID %1, started %2")
        .arg(pid)
        .arg(started.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

RunLock::RunLock(const QString& databasePath)
    : path_(databasePath) {
    const std::lock_guard guard(keptMutex);
    KeptFile& kept = keptFile(databasePath, key_);
    if (kept.held)
        throw db::DbError(
            QStringLiteral("Another run is working on %1 (%2)").arg(databasePath, holderText(kept, key_)));
    if (::flock(kept.fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            throw db::DbError(
                QStringLiteral("Cannot take the run lock of %1: %2").arg(databasePath, systemError(error)));
        throw db::DbError(
            QStringLiteral("Another run is working on %1 (%2)").arg(databasePath, holderText(kept, key_)));
    }
    kept.held = true;
    kept.since = QDateTime::currentDateTime();
    fd_ = kept.fd;
}

RunLock::~RunLock() {
    const std::lock_guard guard(keptMutex);
    ::flock(fd_, LOCK_UN);
    keptFiles()[key_].held = false;
}

void RunLock::requireFileInPlace() const {
    requireSameFile(path_, key_);
}

void requireSameFile(const QString& path, const db::FileIdentity& identity) {
    if (db::identityOf(path) != identity)
        throw db::DbError(
            QStringLiteral("The embedded database %1 was deleted or replaced during the run: what "
                           "was done is not in the file now at that path")
                .arg(path));
}

qint64 RunLock::holderOf(const QString& databasePath) {
    const std::optional<db::FileIdentity> key = db::identityOf(databasePath);
    if (!key)
        return 0;
    {
        const std::lock_guard guard(keptMutex);
        if (const auto kept = keptFiles().find(*key); kept != keptFiles().end() && kept->second.held)
            return QCoreApplication::applicationPid();
    }
    return flockHolder(*key);
}

std::unique_ptr<RunLock> lockForRun(const db::Connection& connection) {
    const QString file = connection.databaseFile();
    return file.isEmpty() ? nullptr : std::make_unique<RunLock>(file);
}

} // namespace brenvik::session
