/*
 * Creates a database file in a new temporary folder and keeps a connection to it, which is
 * destroyed before the folder goes because members are destroyed in reverse order of declaration.
 */
#include "support/TestDatabase.h"

#include "db/sqlite/SqliteBackend.h"

#include <QDir>
#include <stdexcept>

namespace brenvik::test {

namespace {
QString temporaryBase() {
    const QString base = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
    // QTemporaryDir does not create missing parent folders, so the base must exist first.
    QDir().mkpath(base);
    return base + QStringLiteral("/brenvik-XXXXXX");
}
} // namespace

TestDatabase::TestDatabase()
    : dir_(temporaryBase()) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test database");
    dirPath_ = dir_.path();
    path_ = dir_.filePath(QStringLiteral("test.db"));
    connection_ = std::make_unique<db::Connection>(db::sqlite::createDatabase(path_));
}

void TestDatabase::run(const QStringList& statements) {
    for (const QString& sql : statements)
        connection_->execute(sql);
}

QString TestDatabase::scalar(const QString& sql) {
    db::ResultSet result = connection_->query(sql);
    // A query without rows gives a null string.
    return result.isEOF() ? QString() : result.field(0).toText();
}

} // namespace brenvik::test
