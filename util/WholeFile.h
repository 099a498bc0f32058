#pragma once

#include "util/Problem.h"

#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <optional>

namespace brenvik::util {

// A file written whole or not at all: into a temporary file beside it, renamed by commit().
class WholeFile {
public:
    explicit WholeFile(const QString& path);
    // Null when the file could not be opened.
    QIODevice* device() { return opened_ ? &file_ : nullptr; }
    // Returns why the file is not there: it could not be opened, written or renamed.
    util::Problem commit();

private:
    QString path_;
    QSaveFile file_;
    bool opened_;
};

} // namespace brenvik::util
