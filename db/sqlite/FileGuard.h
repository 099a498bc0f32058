#pragma once

#include "db/FileIdentity.h"

#include <QString>
#include <optional>

namespace brenvik::db::sqlite {

// The work goes into the file the connection opened; once that file is no longer the one at its path
// (deleted, or another moved there), nobody will find the work, so it must not go on. The guard keeps
// the database file and the -wal and -shm files beside it as they were when the connection opened them.
class FileGuard {
public:
    explicit FileGuard(const QString& path);

    const std::optional<FileIdentity>& database() const { return database_; }
    bool moved() const;
    // Throws DbError for 'sql' when the file has moved.
    void requireInPlace(const QString& sql) const;
    // SQLite leaves the -wal and -shm of a moved file in place; a file later put at the path would take
    // that journal for its own. Only the ones this connection opened are removed.
    void removeOrphanedCompanions() const;

private:
    QString path_;
    std::optional<FileIdentity> database_, wal_, shm_;
};

} // namespace brenvik::db::sqlite
