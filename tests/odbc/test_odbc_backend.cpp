// The Oracle-over-ODBC path against a real server: PostgreSQL through psqlODBC, reached by a data source
// name in the connection string, exactly as the window connects to the broker's Oracle database. What
// statements and results do on this path is checked, for both backends, in test_backends.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/odbc/OdbcBackend.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/OdbcFixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

// Opens connections through one shared ODBC fixture and checks which server answers, which data
// sources are listed and how failures are worded. The fixture is set up before the first test and
// released after the last, and the tests that connect each open a connection of their own from its
// login and data source names. The temporary data directory is shared too, so a file one test puts
// there is still present for those that run later. Failure tests catch DbError and inspect its
// parts.
class TestOdbcBackend : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    QTemporaryDir dataDir_;

    // The password goes through buildConnectionString like the user and the data source name, so
    // one with separators in it is tested on the same path as a plain one.
    std::unique_ptr<db::Connection> connect(const QString& password) {
        return db::openConnection(
            db::buildConnectionString(odbc_->server().user(), password, odbc_->server().userDataSource()),
            dataDir_.path());
    }
    std::unique_ptr<db::Connection> connect() { return connect(odbc_->server().password()); }

    // Reads the first column of the first row only. An empty result becomes a marker text, so a
    // failed comparison shows that no row came back.
    static QString scalar(db::Connection& connection, const QString& sql) {
        db::ResultSet result = connection.query(sql);
        return result.isEOF() ? QStringLiteral("<no row>") : result.field(0).toText();
    }

private slots:
    void initTestCase() {
        // An exception while the fixture is set up fails the test run here, before a test can
        // dereference an empty odbc_.
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{}));
        QVERIFY(dataDir_.isValid());
    }
    void cleanupTestCase() { odbc_.reset(); }

    void listsUserAndSystemDataSources() {
        const QStringList names = db::odbc::dataSourceNames();
        // The machine may have other data sources, so each list check asks for the fixture's name
        // and not for an exact list.
        QVERIFY2(names.contains(odbc_->server().userDataSource()), qPrintable(names.join(u',')));
        QVERIFY2(names.contains(odbc_->server().systemDataSource()), qPrintable(names.join(u',')));
    }

    // An embedded file of the same name sits in the data directory: the ODBC data source must win.
    void dataSourceNameLeadsToTheServer() {
        // Without this file the test would pass even if embedded files were looked up first, as
        // there would be nothing to choose between.
        db::sqlite::createDatabase(
            dataDir_.filePath(odbc_->server().userDataSource() + QStringLiteral(".db")));
        auto connection = connect();
        QCOMPARE(connection->description(),
                 QStringLiteral("ODBC data source ") + odbc_->server().userDataSource());
        // version() is a function of the server that SQLite lacks, so the answer cannot have come
        // from the embedded file.
        QVERIFY(
            scalar(*connection, QStringLiteral("SELECT version()")).startsWith(QLatin1String("PostgreSQL")));
        QCOMPARE(scalar(*connection, QStringLiteral("SELECT current_user")), odbc_->server().user());
    }

    void systemDataSourceConnects() {
        auto connection =
            db::openConnection(db::buildConnectionString(odbc_->server().user(), odbc_->server().password(),
                                                         odbc_->server().systemDataSource()),
                               dataDir_.path());
        QCOMPARE(scalar(*connection, QStringLiteral("SELECT 1")), QStringLiteral("1"));
    }

    void wrongPasswordIsAClearErrorWithoutThePassword() {
        // The semicolon, the key and the brace would split a badly quoted connection string: the
        // source would become x, and the message could not name the fixture's data source as
        // required below.
        const QString wrong = QStringLiteral("not-it;Data Source=x}");
        try {
            connect(wrong);
            QFAIL("a wrong password connected");
        } catch (const db::DbError& e) {
            const QString message = e.message();
            QVERIFY2(message.contains(QLatin1String("password authentication failed")), qPrintable(message));
            QVERIFY2(message.contains(odbc_->server().userDataSource()), qPrintable(message));
            QVERIFY(!message.contains(wrong));
            QVERIFY(!message.contains(odbc_->server().password()));
            // what() is checked apart from message(), since a caller may log either one.
            QVERIFY(!QString::fromUtf8(e.what()).contains(wrong));
        }
    }

    // The driver's own text, SQLSTATE and native code, then the statement; not Qt's words alone.
    void statementFailureCarriesTheDriversCodes_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing table") << "SELECT * FROM no_such_table"
                                       << "42P01"
                                       << "relation \"no_such_table\" does not exist";
        // The test body has already inserted 1, so this second 1 breaks the primary key.
        QTest::newRow("duplicate key") << "INSERT INTO coded_rows VALUES (1)"
                                       << "23505"
                                       << "duplicate key value violates unique constraint";
        // coded_rows holds one row, so the divisor is 1 - 1 = 0.
        QTest::newRow("division by zero") << "SELECT 1 / (SELECT COUNT(*) - 1 FROM coded_rows)"
                                          << "22012"
                                          << "division by zero";
    }

    void statementFailureCarriesTheDriversCodes() {
        QFETCH(QString, statement);
        QFETCH(QString, sqlState);
        QFETCH(QString, text);
        auto connection = connect();
        // A temporary table belongs to its session, so the connection must stay open through all
        // three statements, and each data row can create the same name again on its own
        // connection.
        connection->execute(QStringLiteral("CREATE TEMPORARY TABLE coded_rows(n INTEGER PRIMARY KEY)"));
        connection->execute(QStringLiteral("INSERT INTO coded_rows VALUES (1)"));
        try {
            connection->execute(statement);
            QFAIL("the statement succeeded");
        } catch (const db::DbError& e) {
            QCOMPARE(e.sqlState(), sqlState);
            // Must come before the native code is dereferenced below: QVERIFY leaves the function
            // when the optional is empty.
            QVERIFY(e.nativeCode().has_value());
            // Only the start is compared, because the server may go on, for example with the name
            // of the violated constraint.
            QVERIFY2(e.databaseText().startsWith(QLatin1String("ERROR: ") + text),
                     qPrintable(e.databaseText()));
            QVERIFY2(!e.message().contains(QLatin1String("QODBC")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(
                         QStringLiteral("SQLSTATE %1, native error %2").arg(sqlState).arg(*e.nativeCode())),
                     qPrintable(e.message()));
            QVERIFY2(e.message().endsWith(QLatin1String("\nStatement: ") + statement),
                     qPrintable(e.message()));
        }
    }

    // A password whose letters occur in the driver's message leaves the message as the driver wrote it.
    void wrongShortPasswordLeavesTheMessageReadable() {
        try {
            // The letter o is in "connection", "to" and "password": blanking out each occurrence
            // of the password would give "c***nnecti***n t***", which the checks below rule out.
            connect(QStringLiteral("o"));
            QFAIL("a wrong password connected");
        } catch (const db::DbError& e) {
            const QString message = e.message();
            QVERIFY2(message.contains(QLatin1String("connection to server at \"127.0.0.1\"")),
                     qPrintable(message));
            QVERIFY2(message.contains(QLatin1String("password authentication failed for user")),
                     qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("***")), qPrintable(message));
            QVERIFY(e.nativeCode().has_value());
        }
    }
};

QTEST_GUILESS_MAIN(TestOdbcBackend)
#include "test_odbc_backend.moc"
