#include "cli/TraceFile.h"

#include "db/DbError.h"
#include "util/Printable.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <sys/stat.h>

namespace brenvik::cli {

namespace {

bool sameInode(const QString& a, const QString& b) {
    struct stat first {
    }, second{};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Where a path leads once its symbolic links (dangling ones included) and its folder are resolved; empty
// when the folder does not exist.
QString canonicalLocation(const QString& path) {
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

TraceFile::TraceFile(const QString& path)
    : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw db::DbError::badInput(QStringLiteral("Cannot write the trace file %1: %2")
                                        .arg(util::printable(path), file_.errorString()));
}

void TraceFile::write(const QString& sql) {
    // A one-element JSON array without its brackets is the JSON string of the text.
    const QByteArray array = QJsonDocument(QJsonArray{sql}).toJson(QJsonDocument::Compact);
    const QByteArray line = array.mid(1, array.size() - 2) + '\n';
    if (file_.write(line) != line.size() || !file_.flush())
        throw db::DbError::io(QStringLiteral("Cannot write the trace file %1: %2")
                                  .arg(util::printable(file_.fileName()), file_.errorString()));
}

void refuseTraceOverDatabase(const QString& tracePath, const db::ResolvedDataSource& source) {
    if (source.kind != db::ResolvedDataSource::Kind::Embedded)
        return;
    const QString trace = canonicalLocation(tracePath);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = source.embeddedPath + QLatin1String(suffix);
        if (sameInode(tracePath, file) || (!trace.isEmpty() && trace == canonicalLocation(file)))
            throw db::DbError::badInput(
                QStringLiteral("Refused --trace %1: it is the database's own file %2; nothing was written")
                    .arg(util::printable(tracePath), util::printable(file)));
    }
}

} // namespace brenvik::cli
