// The one Connect of the window and the command line: the data source resolved once, the password asked
// only for an ODBC data source and only when BRENVIK_PASSWORD is not set, the connection string as the
// window builds it.
#include "db/ConnectionString.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "session/Connect.h"
#include "support/OdbcFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

namespace {

// One question put to the password source. The defaulted comparison lets QCOMPARE check whole
// lists of questions.
struct Asked {
    QString userId;
    QString dataSource;
    bool operator==(const Asked&) const = default;
};

// A password source that remembers every question and answers with the given password (or declines).
struct RecordingPasswords {
    // Left empty, the source declines to give a password.
    std::optional<QString> answer;
    // Runs after the question is recorded and before the answer is returned, so a test can change
    // the surroundings while the password is being typed.
    std::function<void()> whileAsked;
    QList<Asked> asked;

    // The returned function keeps a pointer to this object, which must stay in place for as long
    // as the function may be called.
    session::PasswordSource source() {
        return [this](const QString& userId, const QString& dataSource) {
            asked.append({userId, dataSource});
            if (whileAsked)
                whileAsked();
            return answer;
        };
    }
};

} // namespace

class TestConnect : public QObject {
    Q_OBJECT

private:
    // Optional so that the fixture is built inside initTestCase(), where an exception becomes a
    // reported failure, and taken down in cleanupTestCase().
    std::optional<test::OdbcFixture> odbc_;
    QTemporaryDir settingsHome_;
    // Stays empty: a folder to point ODBC at when it should find no data sources.
    QTemporaryDir noOdbc_;

private slots:
    void initTestCase() {
        QVERIFY(settingsHome_.isValid() && noOdbc_.isValid());
        // Default settings: user ID SYSADM, the working directory as the data directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome_.path()));
        // A password left in the caller's environment would keep the question from being asked and
        // fail the tests that count questions.
        qunsetenv("BRENVIK_PASSWORD");
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{}));
    }

    void cleanupTestCase() { odbc_.reset(); }
    // Runs after each test, a failed one included, so a password set by one test never reaches the
    // next.
    void cleanup() { qunsetenv("BRENVIK_PASSWORD"); }

    void embeddedDatabaseAsksNoPassword_data() {
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<QString>("expectedUser");
        QTest::newRow("user ID from the settings") << std::optional<QString>() << "SYSADM";
        QTest::newRow("user ID given") << std::optional<QString>(QStringLiteral("CLERK")) << "CLERK";
    }

    void embeddedDatabaseAsksNoPassword() {
        QFETCH(std::optional<QString>, userId);
        QFETCH(QString, expectedUser);
        test::TestDatabase database;
        RecordingPasswords passwords;
        QStringList opened;
        // The spaces check that a path typed with blanks around it still opens the file; the
        // description below shows the path without them.
        const QString typed = QStringLiteral(" ") + database.path() + QStringLiteral(" ");
        auto connection =
            session::connect(session::connectTarget(typed, userId), passwords.source(),
                             [&](const QString& connectionString, const db::ResolvedDataSource& source) {
                                 opened << connectionString;
                                 return db::openConnection(connectionString, source);
                             });
        QVERIFY(connection);
        QVERIFY(passwords.asked.isEmpty());
        // The list holds one entry, so the database was opened once, with an empty password and
        // the text as typed.
        QCOMPARE(opened, QStringList{db::buildConnectionString(expectedUser, QString(), typed)});
        QCOMPARE(connection->description(), QStringLiteral("embedded database ") + database.path());
    }

    void odbcDataSourceAsksOnceWithTheUserAndTheName() {
        RecordingPasswords passwords;
        passwords.answer = odbc_->server().password();
        auto connection =
            session::connect(session::connectTarget(odbc_->server().userDataSource(), odbc_->server().user()),
                             passwords.source());
        QVERIFY(connection);
        // Comparing the whole list checks the number of questions as well as their content.
        QCOMPARE(passwords.asked, (QList<Asked>{{odbc_->server().user(), odbc_->server().userDataSource()}}));
        QCOMPARE(connection->description(),
                 QStringLiteral("ODBC data source ") + odbc_->server().userDataSource());
    }

    void environmentPasswordIsNotAskedFor() {
        qputenv("BRENVIK_PASSWORD", odbc_->server().password().toUtf8());
        // No answer is set, so a question would be declined and no connection would come back.
        RecordingPasswords passwords;
        auto connection =
            session::connect(session::connectTarget(odbc_->server().userDataSource(), odbc_->server().user()),
                             passwords.source());
        QVERIFY(connection);
        QVERIFY(passwords.asked.isEmpty());
    }

    void declinedPasswordOpensNothing() {
        RecordingPasswords passwords;
        bool opened = false;
        // Declining is not an error: connect returns a null pointer, throws nothing and never
        // calls the function that opens.
        auto connection =
            session::connect(session::connectTarget(odbc_->server().userDataSource(), odbc_->server().user()),
                             passwords.source(), [&](const QString&, const db::ResolvedDataSource&) {
                                 opened = true;
                                 return std::unique_ptr<db::Connection>();
                             });
        QVERIFY(!connection);
        QCOMPARE(passwords.asked.size(), 1);
        QVERIFY(!opened);
    }

    // The data source is resolved once: an embedded file of the same name in the data directory, and the
    // ODBC data sources gone by the time the password has been typed, leave the connection going where
    // the password was asked for.
    void dataSourceIsResolvedOnce() {
        QTemporaryDir dataDir;
        const QString previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dataDir.path()));
        // The working directory is the data directory under the default settings, so this file
        // competes with the ODBC data source of the same name.
        db::sqlite::createDatabase(dataDir.filePath(odbc_->server().userDataSource() + ".db"));
        const QByteArray odbcIni = qgetenv("ODBCINI"), odbcSysIni = qgetenv("ODBCSYSINI");
        RecordingPasswords passwords;
        passwords.answer = odbc_->server().password();
        // From here on the ODBC name can no longer be found, so resolving it a second time could
        // only lead to the embedded file.
        passwords.whileAsked = [&] {
            qputenv("ODBCINI", QFile::encodeName(noOdbc_.filePath(QStringLiteral("odbc.ini"))));
            qputenv("ODBCSYSINI", QFile::encodeName(noOdbc_.path()));
        };
        std::unique_ptr<db::Connection> connection;
        // The exception is caught so that the environment and the working directory are restored
        // before QVERIFY, which leaves the function on failure; later tests need both.
        try {
            connection = session::connect(
                session::connectTarget(odbc_->server().userDataSource(), odbc_->server().user()),
                passwords.source());
        } catch (const db::DbError& e) {
            qWarning() << e.message();
        }
        qputenv("ODBCINI", odbcIni);
        qputenv("ODBCSYSINI", odbcSysIni);
        QDir::setCurrent(previousDir);
        QVERIFY(connection);
        QCOMPARE(connection->description(),
                 QStringLiteral("ODBC data source ") + odbc_->server().userDataSource());
    }
};

QTEST_GUILESS_MAIN(TestConnect)
#include "test_connect.moc"
