#include "cli/OutputPaths.h"

#include "audit/RunLog.h"
#include "db/DbError.h"
#include "session/Connect.h"
#include "util/Printable.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace brenvik::cli {

namespace {

// Where a path leads: its file's device and inode where it exists, and its canonical folder and name
// (its symbolic links, dangling ones included, followed to their end) where the folder exists.
struct Place {
    QString location;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    bool isLink = false; // the path's last part is a symbolic link
};

Place placeOf(const QString& path) {
    Place place;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    place.isLink = ::lstat(encoded.constData(), &status) == 0 && S_ISLNK(status.st_mode);
    if (::stat(encoded.constData(), &status) == 0) {
        place.exists = true;
        place.device = status.st_dev;
        place.inode = status.st_ino;
        place.type = status.st_mode & S_IFMT;
    }
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        place.location = folder + QLatin1Char('/') + info.fileName();
    return place;
}

bool samePlace(const Place& a, const Place& b) {
    if (a.exists && b.exists)
        return a.device == b.device && a.inode == b.inode;
    return !a.location.isEmpty() && a.location == b.location;
}

// A file no output may be, and what it is.
struct Forbidden {
    Place place;
    QString what;
};

std::vector<Forbidden> forbiddenFiles(const db::ResolvedDataSource& source) {
    std::vector<Forbidden> files;
    const QString runLog = audit::runLogPath();
    files.push_back({placeOf(runLog), QStringLiteral("the run log %1").arg(util::printable(runLog))});
    if (source.kind != db::ResolvedDataSource::Kind::Embedded)
        return files;
    // SQLite names its side files after the path it was given, or after the file a link leads to.
    QStringList databases{source.embeddedPath};
    const QString resolved = QFileInfo(source.embeddedPath).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != source.embeddedPath)
        databases.append(resolved);
    for (const QString& database : databases)
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString file = database + QLatin1String(suffix);
            files.push_back(
                {placeOf(file), QStringLiteral("the database's own file %1").arg(util::printable(file))});
        }
    return files;
}

// What a file that is not a regular one is, for the message; empty for the kinds the output takes.
QString unfitKind(mode_t type, bool streamed) {
    switch (type) {
    case 0:
    case S_IFREG:
        return {};
    case S_IFCHR:
        return streamed ? QString() : QStringLiteral("a character device");
    case S_IFIFO:
        return streamed ? QString() : QStringLiteral("a pipe (FIFO)");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("not a regular file");
    }
}

QString refusal(const OutputPath& output, const QString& reason) {
    return QStringLiteral("Refused --%1 %2: %3; nothing was written")
        .arg(output.option, util::printable(output.path), reason);
}

} // namespace

util::Problem refusedOutputs(const std::vector<OutputPath>& outputs, const db::ResolvedDataSource& source) {
    const std::vector<Forbidden> forbidden = forbiddenFiles(source);
    std::vector<Place> places;
    for (const OutputPath& output : outputs) {
        const Place place = placeOf(output.path);
        if (output.path.isEmpty() || output.path.endsWith(QLatin1Char('/')))
            return refusal(output, QStringLiteral("no file name"));
        for (const Forbidden& file : forbidden)
            if (samePlace(place, file.place))
                return refusal(output, QStringLiteral("it is ") + file.what);
        for (std::size_t i = 0; i < places.size(); ++i)
            if (samePlace(place, places[i]))
                return refusal(output, QStringLiteral("it is the same file as --%1 %2")
                                           .arg(outputs[i].option, util::printable(outputs[i].path)));
        if (const QString kind = unfitKind(place.type, output.streamed); !kind.isEmpty())
            return refusal(output, QStringLiteral("it is %1, not a regular file").arg(kind));
        if (place.isLink && !output.streamed)
            return refusal(output, QStringLiteral("it is a symbolic link; name the file it leads to"));
        places.push_back(place);
    }
    return std::nullopt;
}

util::Problem refusedOutputs(const QCommandLineParser& parser) {
    std::vector<OutputPath> outputs;
    const QStringList given = parser.optionNames();
    for (const char* option : {"trace", "report", "matches"})
        if (given.contains(QLatin1String(option)))
            outputs.push_back(
                {QLatin1String(option), parser.value(QLatin1String(option)), qstrcmp(option, "trace") == 0});
    if (outputs.empty())
        return std::nullopt;
    db::ResolvedDataSource source{db::ResolvedDataSource::Kind::Odbc, {}, {}, {}};
    try {
        source = session::connectTarget(parser.value(QStringLiteral("data-source"))).source;
    } catch (const util::Failure&) {
        // A name no connection string can hold: the connect refuses it in its own words.
    }
    return refusedOutputs(outputs, source);
}

} // namespace brenvik::cli
