/*
 * Identifies files by asking the system for device and inode; stat() follows symbolic links, so a
 * link and its target compare equal.
 */
#include "db/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace brenvik::db {

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

FileIdentity identityOf(int fd) {
    struct stat status {};
    ::fstat(fd, &status);
    return FileIdentity{status.st_dev, status.st_ino};
}

} // namespace brenvik::db
