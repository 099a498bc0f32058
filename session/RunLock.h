#pragma once

#include "db/Connection.h"
#include "db/FileIdentity.h"

#include <QString>
#include <memory>

namespace brenvik::session {

// One run at a time on an embedded database: an OS lock (flock) on the database file itself, so that every
// name that reaches the file (a hard link, a symlink, a relative path) meets the same lock, and no side file
// can be deleted to get round it. The OS releases it when the process ends, however it ends: a crashed run
// leaves no stale lock.
//
// SQLite keeps POSIX locks on the file, and closing any descriptor of the file in this process would drop
// them all. So the descriptor a lock is taken on is opened once per file (device and inode) and stays open
// for the life of the process: a lock is let go by unlocking, never by closing.
class RunLock {
public:
    // Throws DbError "Another run is working on DATABASE (process ID N, started HH:MM:SS)" when another
    // run, in this process or another, holds it, or when the file cannot be opened.
    explicit RunLock(const QString& databasePath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Throws DbError when the path no longer names the file locked (deleted, or another put in its place):
    // the work done is then in no file anyone will find, and the run must not report success.
    void requireFileInPlace() const;

    db::FileIdentity identity() const { return key_; }

    // The process that holds the run lock of the file the path names, or 0.
    static qint64 holderOf(const QString& databasePath);

private:
    QString path_;
    db::FileIdentity key_{};
    int fd_ = -1;
};

// Throws DbError when the path no longer names that file (see RunLock::requireFileInPlace).
void requireSameFile(const QString& path, const db::FileIdentity& identity);

// The run lock of the connection's database where it is an embedded file; nothing on a server, where one
// run per schema at a time is the operator's duty.
std::unique_ptr<RunLock> lockForRun(const db::Connection& connection);

} // namespace brenvik::session
