#pragma once

#include <QString>
#include <compare>
#include <optional>
#include <sys/types.h>

namespace brenvik::db {

// Which file a path names: its device and inode, whatever name (a link, a relative path) reached it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

// Nothing when the path names no file.
std::optional<FileIdentity> identityOf(const QString& path);
// The file an open descriptor is on.
FileIdentity identityOf(int fd);

} // namespace brenvik::db
