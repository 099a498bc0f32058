// Resolution of a data source name and the opening of what it names: a bare name stays in the data
// directory, a missing file is an error, connecting never creates a file and never shows the password.
#include "FuzzInput.h"
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace brenvik;

namespace {

const QString password = QStringLiteral("fuzz-secret-pw");
const QTemporaryDir* dataDirectory = nullptr;
QStringList filesAtStart;

QStringList files() {
    return QDir(dataDirectory->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool insideDataDirectory(const QString& path) {
    const QString dir = QDir::cleanPath(dataDirectory->path()) + QLatin1Char('/');
    return QDir::cleanPath(QDir(dataDirectory->path()).absoluteFilePath(path)).startsWith(dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const QTemporaryDir directory;
    dataDirectory = &directory;
    db::sqlite::createDatabase(dataDirectory->filePath(QStringLiteral("VAZERIV.db")));
    QFile notADatabase(dataDirectory->filePath(QStringLiteral("notes.db")));
    if (!notADatabase.open(QIODevice::WriteOnly) || notADatabase.write("client,scrip\n") < 0)
        std::abort();
    notADatabase.close();
    // Relative names with a '/' are taken from the working directory: keep them in the data directory too.
    QDir::setCurrent(dataDirectory->path());
    filesAtStart = files();
    // The driver manager and SQLite set up their caches once: done here, so that an input's allocations
    // balance and the leak check after each input stays quiet.
    db::resolveDataSource(QStringLiteral("VAZERIV"), directory.path());
    db::openConnection(
        db::buildConnectionString(QStringLiteral("SYSADM"), password, QStringLiteral("VAZERIV")),
        directory.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString name = fuzz::text(data, size);
    const QString dir = dataDirectory->path();
    const db::ResolvedDataSource source = db::resolveDataSource(name, dir);
    if (source.kind == db::ResolvedDataSource::Kind::Odbc) {
        fuzz::require(source.odbcName == name && db::odbcDataSourceExists(name),
                      "only a known ODBC data source resolves to ODBC", {name});
        return 0;
    }
    const bool asGiven =
        name.contains(QLatin1Char('/')) || name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
    if (asGiven) {
        fuzz::require(source.embeddedPath == name, "a path or NAME.db is taken as given",
                      {name, source.embeddedPath});
    } else {
        fuzz::require(source.embeddedPath == dir + QLatin1Char('/') + name + QLatin1String(".db"),
                      "a bare name is NAME.db in the data directory", {name, source.embeddedPath});
    }
    if (name.contains(QLatin1Char(';')))
        return 0;
    // Only what lies in the data directory is opened, under the name as the connection string gives it:
    // the fuzzer must not touch other files of the machine.
    const QString connectionString = db::buildConnectionString(QStringLiteral("SYSADM"), password, name);
    const QString readName = db::parseConnectionString(connectionString).dataSource;
    if (!insideDataDirectory(db::resolveDataSource(readName, dir).embeddedPath))
        return 0;
    try {
        db::openConnection(connectionString, dir);
        const QString opened = QFileInfo(db::resolveDataSource(readName, dir).embeddedPath).fileName();
        fuzz::require(opened == QLatin1String("VAZERIV.db"), "only the database file opens", {name});
    } catch (const util::Failure& error) {
        fuzz::require(!error.message().contains(password), "an error never shows the password", {name});
    } catch (...) {
        fuzz::fail("connecting throws only a refusal or a DbError", {name});
    }
    fuzz::require(files() == filesAtStart, "connecting never creates a file", {name, files().join(u' ')});
    return 0;
}
