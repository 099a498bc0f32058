/*
 * Compares the file identities taken at construction with those now at the same paths, to stop
 * work on a replaced database and clear its leftovers.
 */
#include "db/sqlite/FileGuard.h"

#include "db/DbError.h"

#include <QFile>
#include <utility>

namespace brenvik::db::sqlite {

// Identities are read once, here: a -wal or -shm that first appears later has none stored and is
// never removed.
FileGuard::FileGuard(const QString& path)
    : path_(path)
    , database_(identityOf(path))
    , wal_(identityOf(path + QStringLiteral("-wal")))
    , shm_(identityOf(path + QStringLiteral("-shm"))) {}

bool FileGuard::moved() const {
    return identityOf(path_) != database_;
}

void FileGuard::requireInPlace(const QString& sql) const {
    if (moved())
        throw DbError(QStringLiteral("The embedded database %1 was deleted or replaced during the work: "
                                     "what was done is not in the file now at that path")
                          .arg(path_),
                      sql);
}

// Does not check moved() itself: with the database still in place, this would delete its live
// journal. Identity is tested first because two empty optionals compare equal.
void FileGuard::removeOrphanedCompanions() const {
    for (const auto& [suffix, identity] : {std::pair{"-wal", wal_}, std::pair{"-shm", shm_}}) {
        const QString companion = path_ + QLatin1String(suffix);
        if (identity && identityOf(companion) == identity)
            QFile::remove(companion);
    }
}

} // namespace brenvik::db::sqlite
