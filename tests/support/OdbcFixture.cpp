/*
 * Sets up the database server that a test program shares among its tests and hands out what they
 * need to reach it: schemas, login options and an environment. The needs are checked while needs_
 * is initialised, which comes before server_ because it is declared first.
 */
#include "support/OdbcFixture.h"

#include <QFile>
#include <stdexcept>

namespace brenvik::test {

namespace {

// What cannot be had is said before a server is started for nothing.
OdbcNeeds checked(OdbcNeeds needs) {
    // An unset variable reads as an empty path, which does not exist, so it throws here too.
    if (needs.brenvikBinary && !QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")))
        throw std::runtime_error("BRENVIK_BINARY must name the built brenvik");
    return needs;
}

} // namespace

OdbcFixture::OdbcFixture(OdbcNeeds needs)
    : needs_(checked(needs)) {
    if (!needs_.oracleDictionary)
        return;
    BackendUnderTest setup(QStringLiteral("odbc"), &server_);
    // PostgreSQL folds unquoted names to lower case, so upper() lists a table created as trades as
    // TRADES, the way Oracle would. System columns (attnum below 1) and dropped ones are left out.
    setup.run(
        {QStringLiteral(
             "CREATE VIEW public.dba_tables AS SELECT upper(schemaname) AS owner, upper(tablename) "
             "AS table_name FROM pg_tables"),
         QStringLiteral("CREATE VIEW public.dba_tab_columns AS SELECT upper(n.nspname) AS owner, "
                        "upper(c.relname) AS table_name, upper(a.attname) AS column_name FROM pg_attribute a "
                        "JOIN pg_class c ON a.attrelid = c.oid JOIN pg_namespace n ON c.relnamespace = n.oid "
                        "WHERE a.attnum > 0 AND NOT a.attisdropped"),
         QStringLiteral(
             "CREATE VIEW public.all_sequences AS SELECT upper(sequence_schema) AS sequence_owner, "
             "upper(sequence_name) AS sequence_name FROM information_schema.sequences")});
}

std::unique_ptr<BackendUnderTest> OdbcFixture::freshSchema() const {
    return std::make_unique<BackendUnderTest>(QStringLiteral("odbc"), &server_);
}

QStringList OdbcFixture::login() const {
    return {QStringLiteral("--data-source"), server_.userDataSource(), QStringLiteral("--user"),
            server_.user()};
}

// The password travels here because login() leaves it out of the arguments.
QProcessEnvironment OdbcFixture::withPassword(QProcessEnvironment environment) const {
    environment.insert(QStringLiteral("BRENVIK_PASSWORD"), server_.password());
    return environment;
}

} // namespace brenvik::test
