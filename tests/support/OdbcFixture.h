#pragma once

#include "support/BackendUnderTest.h"
#include "support/PostgresServer.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <memory>

namespace brenvik::test {

// What an ODBC test program needs of its server beyond the login.
struct OdbcNeeds {
    // Oracle's dictionary views (DBA_TABLES, DBA_TAB_COLUMNS, ALL_SEQUENCES) over the server's catalog,
    // which lists every table whoever may read it: how a run and a check find their tables.
    bool oracleDictionary = false;
    // The built brenvik (BRENVIK_BINARY), run on the server's data source.
    bool brenvikBinary = false;
};
// What most of them need: brenvik run on a server that holds Oracle's dictionary.
inline constexpr OdbcNeeds brenvikOnDictionary{.oracleDictionary = true, .brenvikBinary = true};

// The server of one ODBC test program, made in its initTestCase: a private PostgreSQL server standing in
// for the broker's Oracle database, its data sources (PostgresServer), and what the program needs of it.
// Each test then takes a fresh schema SYSADM. The constructor throws std::runtime_error with the reason
// when the server cannot be made: QVERIFY_THROWS_NO_EXCEPTION shows it.
class OdbcFixture {
public:
    explicit OdbcFixture(OdbcNeeds needs);

    const PostgresServer& server() const { return server_; }
    // A fresh, empty schema SYSADM with its sequence, on a connection of the fixture's role.
    std::unique_ptr<BackendUnderTest> freshSchema() const;

    // The options by which brenvik logs in as the server's role on its user data source.
    QStringList login() const;
    // The environment with the role's password in BRENVIK_PASSWORD, as a scheduled run has it.
    QProcessEnvironment
    withPassword(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const;

private:
    OdbcNeeds needs_; // checked before the server starts
    PostgresServer server_;
};

} // namespace brenvik::test
