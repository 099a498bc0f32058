#pragma once

#include "db/Connection.h"
#include "support/PostgresServer.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace brenvik::test {

// What the backends are known to do differently; every other result of a statement is the same on both.
struct BackendDifferences {
    // The embedded database reads the empty text '' as NULL, as Oracle does; PostgreSQL keeps it.
    bool emptyTextIsNull;
    // Oracle has no RELEASE SAVEPOINT, so the ODBC backend leaves a released savepoint in place.
    bool releaseEndsTheSavepoint;
    // The embedded database keeps a number with a fraction as a binary double (about 15 digits).
    bool fractionsAreDoubles;
    // Where PostgreSQL's SQL is not Oracle's: the text that takes the next number of SYSADM.sysdbsequence,
    QString nextSequenceValue;
    // and the database's text for a missing table, %1 standing for its name.
    QString missingTableText;

    // A decimal as this backend gives it back.
    QString keptNumber(const QString& decimal) const;
};

// One backend with a fresh, empty schema SYSADM that holds the sequence sysdbsequence: the embedded
// database file, or the ODBC path to a real server (PostgreSQL standing in for Oracle) reached by its
// data source name, as the window connects.
class BackendUnderTest {
public:
    static QStringList names(); // "embedded", "odbc"

    // 'server' is needed for "odbc" only.
    BackendUnderTest(const QString& name, const PostgresServer* server);

    db::Connection& connection() { return *connection_; }
    // A second connection to the same database.
    std::unique_ptr<db::Connection> connectAgain() const;
    const BackendDifferences& differences() const { return differences_; }

    void run(const QStringList& statements);
    // The first column of the first row of a query, as text; "<no row>" when there is none.
    QString scalar(const QString& sql);

private:
    const PostgresServer* server_ = nullptr;
    std::optional<TestDatabase> file_;
    QTemporaryDir dataDir_;
    std::unique_ptr<db::Connection> serverConnection_;
    db::Connection* connection_ = nullptr;
    BackendDifferences differences_;
};

} // namespace brenvik::test
