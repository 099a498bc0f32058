#pragma once

#include "db/Connection.h"

#include <QString>
#include <memory>

namespace brenvik::session {

// One run at a time on an embedded database: an OS lock (flock) on the file DATABASE.lock beside it,
// which holds the holder's process ID and start time. The OS releases it when the process ends, however
// it ends, so a crashed run leaves no stale lock. The database file itself is never opened for it: that
// would drop SQLite's own locks on it.
class RunLock {
public:
    // Throws DbError "Another run is working on DATABASE (process ID N, started HH:MM:SS)" when another
    // holds it, or when the lock file cannot be opened.
    explicit RunLock(const QString& databasePath);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    static QString lockFilePath(const QString& databasePath);

private:
    int fd_ = -1;
};

// The run lock of the connection's database where it is an embedded file; nothing on a server, where one
// run per schema at a time is the operator's duty.
std::unique_ptr<RunLock> lockForRun(const db::Connection& connection);

} // namespace brenvik::session
