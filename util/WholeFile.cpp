/*
 * Keeps the result of opening the file until commit(), which reports an open failure like a failed
 * write.
 */
#include "util/WholeFile.h"

namespace brenvik::util {

WholeFile::WholeFile(const QString& path)
    : path_(path)
    , file_(path)
    , opened_(file_.open(QIODevice::WriteOnly)) {}

util::Problem WholeFile::commit() {
    if (opened_ && file_.commit())
        return std::nullopt;
    return QStringLiteral("cannot write %1: %2").arg(path_, file_.errorString());
}

} // namespace brenvik::util
