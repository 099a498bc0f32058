// The connection string the window builds at Connect, how it is read back, and where its data source
// name leads when no ODBC data source of that name exists.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

// Checks the way from a user ID, password and data source name to an open connection.
// buildConnectionString writes the text, parseConnectionString reads it back, resolveDataSource
// turns the name into a file path, and openConnection takes the string with a data directory and
// opens what the name leads to. Qt Test runs initTestCase first, then a test once per row of the
// table its _data function fills. The tests share two temporary directories, and bare names lead
// to embedded files here because initTestCase has hidden the machine's own ODBC settings
// beforehand.
class TestConnectionString : public QObject {
    Q_OBJECT

private:
    QTemporaryDir odbcConfig_;
    // Holds BROKER.db once opensAnEmbeddedFileByBareName has run, so a name that is expected to
    // lead nowhere has to be a different one.
    QTemporaryDir dataDir_;

private slots:
    // Empty ODBC configuration: no data source name here may resolve to a data source of the machine.
    void initTestCase() {
        // If either directory could not be created its path is of no use, and a failure in
        // initTestCase keeps the other tests from running.
        QVERIFY(odbcConfig_.isValid() && dataDir_.isValid());
        // unixODBC takes ODBCSYSINI as a directory and ODBCINI as a file. The odbc.ini named here
        // is not created, so neither place offers a data source. Both have to be set before the
        // first name is looked up.
        qputenv("ODBCSYSINI", QFile::encodeName(odbcConfig_.path()));
        qputenv("ODBCINI", QFile::encodeName(odbcConfig_.filePath(QStringLiteral("odbc.ini"))));
    }

    // The expected texts pin the exact layout with its odd blanks: one before the = of password,
    // one after the = of Data Source and one at the very end. Tidying them away would fail here,
    // even though parseConnectionString trims them.
    void buildsTheGoldenString_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default user")
            << "SYSADM"
            << "secret"
            << "VAZERIV"
            << "Provider=MSDAORA.1;User ID=SYSADM;password =secret;Data Source= VAZERIV;"
               "Persist Security Info=False ";
        // The layout's own blank comes before the name's, so two blanks follow Data Source= and
        // one stands before the semicolon.
        QTest::newRow("blanks around the name stay")
            << "SYSADM"
            << "pw"
            << " VAZERIV "
            << "Provider=MSDAORA.1;User ID=SYSADM;password =pw;Data Source=  "
               "VAZERIV ;Persist Security Info=False ";
        // Empty values still get their keys: the semicolon follows password = directly, and Data
        // Source= is followed by the fixed blank alone.
        QTest::newRow("empty name and password")
            << "SYSADM"
            << ""
            << ""
            << "Provider=MSDAORA.1;User ID=SYSADM;password =;Data Source= ;"
               "Persist Security Info=False ";
    }

    void buildsTheGoldenString() {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(QString, dataSource);
        QFETCH(QString, expected);
        QCOMPARE(db::buildConnectionString(userId, password, dataSource), expected);
    }

    // The rows differ in spelling but carry the same four values, so the table needs no columns
    // for what is expected.
    void parsesKeysInAnyCaseWithBlanksTrimmed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("as built") << "Provider=MSDAORA.1;User ID=scott;password =tiger;Data Source= ORCL;"
                                     "Persist Security Info=False ";
        QTest::newRow("other letter case")
            << "PROVIDER=msdaora.1;user id=scott;PASSWORD=tiger;DATA SOURCE=ORCL";
        QTest::newRow("blanks around keys and values")
            << "  Provider = MSDAORA.1 ;  User ID  =  scott ; password = tiger ;Data Source =  ORCL  ; ";
        // The part "stray" has no =, and the keys after it must still be read.
        QTest::newRow("a part without a key is skipped")
            << "Provider=MSDAORA.1;stray;User ID=scott;password=tiger;Data Source=ORCL";
    }

    void parsesKeysInAnyCaseWithBlanksTrimmed() {
        QFETCH(QString, text);
        const db::ConnectionStringParts parts = db::parseConnectionString(text);
        // The provider is compared in upper case because the rows spell it both ways; the other
        // three values must come back in the letter case given.
        QCOMPARE(parts.provider.toUpper(), QStringLiteral("MSDAORA.1"));
        QCOMPARE(parts.userId, QStringLiteral("scott"));
        QCOMPARE(parts.password, QStringLiteral("tiger"));
        QCOMPARE(parts.dataSource, QStringLiteral("ORCL"));
    }

    // Whatever a user ID, password or data source holds, reading the string back gives exactly the values
    // that went in, and no other key changes.
    void quotedValuesCannotAddOrChangeAKey_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("dataSource");
        // Written without quoting, the password would end at x and the rest would read as a second
        // Data Source with the value EVIL.
        QTest::newRow("password with ; and a key") << "SYSADM"
                                                   << "x;Data Source=EVIL"
                                                   << "VAZERIV";
        QTest::newRow("password with double quotes") << "SYSADM"
                                                     << "a\"b;Provider=X\""
                                                     << "VAZERIV";
        // Both kinds of quote occur, so whichever one encloses the value is also found inside it
        // and must be told apart from the closing one.
        QTest::newRow("password with both quotes") << "SYSADM"
                                                   << "it's \"x\";y"
                                                   << "VAZERIV";
        QTest::newRow("password starting with a quote") << "SYSADM"
                                                        << "'abc"
                                                        << "VAZERIV";
        // Blanks around a plain value are trimmed on reading, so these survive only if the value
        // is written in a form that protects them.
        QTest::newRow("password with outer blanks") << "SYSADM"
                                                    << "  pw  "
                                                    << "VAZERIV";
        QTest::newRow("password with = and braces") << "SYSADM"
                                                    << "a=b}{;"
                                                    << "VAZERIV";
        QTest::newRow("user ID with ;") << "a;password =stolen"
                                        << "pw"
                                        << "VAZERIV";
        QTest::newRow("data source starting with a quote") << "SYSADM"
                                                           << "pw"
                                                           << "\"ORCL";
        QTest::newRow("data source with a single quote") << "SYSADM"
                                                         << "pw"
                                                         << "O'RCL";
    }

    // Building and parsing are checked as a pair, which leaves the form of quoting open. The
    // provider is compared too, because one password tries to set it to X.
    void quotedValuesCannotAddOrChangeAKey() {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(QString, dataSource);
        const db::ConnectionStringParts parts =
            db::parseConnectionString(db::buildConnectionString(userId, password, dataSource));
        QCOMPARE(parts.provider, QStringLiteral("MSDAORA.1"));
        QCOMPARE(parts.userId, userId);
        QCOMPARE(parts.password, password);
        QCOMPARE(parts.dataSource, dataSource);
    }

    // A semicolon in a password is quoted, but in a data source name it is refused.
    void dataSourceWithSemicolonIsRefused() {
        QVERIFY_THROWS_EXCEPTION(util::Refusal,
                                 db::buildConnectionString(QStringLiteral("SYSADM"), QStringLiteral("pw"),
                                                           QStringLiteral("ORCL;Provider=X")));
    }

    // The paths are compared as text, so no file has to exist. A name with a slash or ending in
    // .db is taken as it stands; a bare one gets the directory in front and .db behind, so VAZERIV
    // in /data/dir gives /data/dir/VAZERIV.db.
    void resolvesEmbeddedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dataDirectory");
        QTest::addColumn<QString>("expectedPath");
        QTest::newRow("bare name: NAME.db in the data directory") << "VAZERIV"
                                                                  << "/data/dir"
                                                                  << "/data/dir/VAZERIV.db";
        QTest::newRow("bare name, no data directory: working directory")
            << "VAZERIV"
            << "" << QDir::current().filePath(QStringLiteral("VAZERIV.db"));
        // This directory already ends in a slash, and the joined path must not have two.
        QTest::newRow("bare name starting with ':' stays in the data directory") << ":trades"
                                                                                 << "/data/dir/"
                                                                                 << "/data/dir/:trades.db";
        QTest::newRow("name with a slash is a path") << "sub/trades"
                                                     << "/data/dir"
                                                     << "sub/trades";
        QTest::newRow("absolute path") << "/srv/x/trades.sqlite"
                                       << "/data/dir"
                                       << "/srv/x/trades.sqlite";
        QTest::newRow("name ending .db is a file name") << "trades.db"
                                                        << "/data/dir"
                                                        << "trades.db";
    }

    void resolvesEmbeddedFiles() {
        QFETCH(QString, name);
        QFETCH(QString, dataDirectory);
        QFETCH(QString, expectedPath);
        const db::ResolvedDataSource source = db::resolveDataSource(name, dataDirectory);
        QCOMPARE(source.kind, db::ResolvedDataSource::Kind::Embedded);
        QCOMPARE(source.embeddedPath, expectedPath);
    }

    void opensAnEmbeddedFileByBareName() {
        const QString path = dataDir_.filePath(QStringLiteral("BROKER.db"));
        // The returned backend is dropped at the end of this statement; the file stays on disk for
        // openConnection to find by name.
        db::sqlite::createDatabase(path);
        auto connection = db::openConnection(
            db::buildConnectionString(QStringLiteral("SYSADM"), QString(), QStringLiteral("BROKER")),
            dataDir_.path());
        // The description holds the full path, which shows that the file in the data directory was
        // the one opened.
        QCOMPARE(connection->description(), QStringLiteral("embedded database ") + path);
    }

    // The message says where the name was looked for (DIR stands for the data directory).
    void missingFileIsNotFoundAndNotCreated_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("bare name")
            << "MISSING"
            << "DIR"
            << "MISSING.db"
            << "Data source MISSING not found: no ODBC data source MISSING, and no file DIR/MISSING.db";
        // A path is not looked up as an ODBC name, so the message speaks of the file alone.
        QTest::newRow("path") << "DIR/gone.db"
                              << "DIR"
                              << "gone.db"
                              << "Data source DIR/gone.db not found: no file DIR/gone.db";
        QTest::newRow("data directory not there") << "BOOKS"
                                                  << "DIR/nowhere"
                                                  << "nowhere"
                                                  << "Data source BOOKS not found: no ODBC data source "
                                                     "BOOKS, and no data directory DIR/nowhere (the "
                                                     "setting dataDirectory)";
        // An empty name joined to the directory would give DIR/.db, so that is the file looked for
        // afterwards.
        QTest::newRow("no name") << ""
                                 << "DIR"
                                 << ".db"
                                 << "No data source given";
    }

    void missingFileIsNotFoundAndNotCreated() {
        QFETCH(QString, name);
        QFETCH(QString, directory);
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QString dir = dataDir_.path();
        try {
            // replace changes the fetched strings in place. It heeds letter case, so the word
            // dataDirectory in an expected message is left alone.
            db::openConnection(
                db::buildConnectionString(QStringLiteral("SYSADM"), QString(), name.replace("DIR", dir)),
                directory.replace("DIR", dir));
            // QFAIL returns from the test function, so the check below is not reached when the
            // open succeeds.
            QFAIL("a missing data source opened");
        } catch (const util::Refusal& e) {
            QCOMPARE(e.message(), message.replace("DIR", dir));
        }
        // SQLite can create a file when it opens a path that does not exist, so the refusal alone
        // does not prove that nothing was left behind. For BOOKS it is the directory itself that
        // must not appear.
        QVERIFY(!QFileInfo::exists(dataDir_.filePath(file)));
    }
};

QTEST_GUILESS_MAIN(TestConnectionString)
#include "test_connection_string.moc"
