/*
 * Gives tests one interface to either an embedded database file or a PostgreSQL server reached
 * through ODBC, along with the known differences between them. The constructor chooses by name and
 * points connection_ at the connection it made, which run and scalar then use; connectAgain opens
 * a further connection to the same database.
 */
#include "support/BackendUnderTest.h"

#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/Decimal.h"
#include "db/sqlite/SqliteBackend.h"

#include <stdexcept>

namespace brenvik::test {

namespace {

// The values follow the order of the fields in BackendDifferences.
const BackendDifferences embedded{true, true, true, QStringLiteral("SYSADM.sysdbsequence.nextval"),
                                  QStringLiteral("no such table: %1")};
const BackendDifferences odbc{false, false, false, QStringLiteral("nextval('sysadm.sysdbsequence')"),
                              QStringLiteral("relation \"%1\" does not exist")};

} // namespace

// Only a decimal with a point goes through a double, and only on the embedded database: 12 stays
// as written, 12.5 is converted.
QString BackendDifferences::keptNumber(const QString& decimal) const {
    return fractionsAreDoubles && decimal.contains(QLatin1Char('.')) ? db::doubleText(decimal.toDouble())
                                                                     : decimal;
}

QStringList BackendUnderTest::names() {
    return {QStringLiteral("embedded"), QStringLiteral("odbc")};
}

BackendUnderTest::BackendUnderTest(const QString& name, const PostgresServer* server)
    : server_(server) {
    if (name == QLatin1String("embedded")) {
        file_.emplace();
        connection_ = &file_->connection();
        differences_ = embedded;
        return;
    }
    if (name != QLatin1String("odbc") || !server_ || !dataDir_.isValid())
        throw std::runtime_error("no backend " + name.toStdString());
    // file_ is empty here, so connectAgain() takes the server path. connection_ must be set before
    // run(), which uses it.
    serverConnection_ = connectAgain();
    connection_ = serverConnection_.get();
    differences_ = odbc;
    // The server outlives a test, so whatever an earlier one left in the schema is dropped first.
    run({QStringLiteral("DROP SCHEMA IF EXISTS sysadm CASCADE"), QStringLiteral("CREATE SCHEMA sysadm"),
         QStringLiteral("CREATE SEQUENCE sysadm.sysdbsequence")});
}

std::unique_ptr<db::Connection> BackendUnderTest::connectAgain() const {
    if (file_)
        return std::make_unique<db::Connection>(db::sqlite::openBackend(file_->path()));
    return db::openConnection(
        db::buildConnectionString(server_->user(), server_->password(), server_->userDataSource()),
        dataDir_.path());
}

void BackendUnderTest::run(const QStringList& statements) {
    for (const QString& sql : statements)
        connection_->execute(sql);
}

QString BackendUnderTest::scalar(const QString& sql) {
    db::ResultSet result = connection_->query(sql);
    return result.isEOF() ? QStringLiteral("<no row>") : result.field(0).toText();
}

} // namespace brenvik::test
