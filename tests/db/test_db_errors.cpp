// What a failure carries up to the person: its kind, which decides the exit status; the database's own
// codes; a message in which outside text cannot steer the terminal; and no password.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/Quoting.h"
#include "db/odbc/OdbcErrors.h"
#include "support/TestDatabase.h"
#include "util/Printable.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace brenvik;

namespace {

// Provokes failures and examines what they carry. caught runs a piece of work and returns a shared
// copy of the util::Failure it throws: a name that cannot be used must give a Refusal, and a
// statement that SQLite rejects must give a DbError with its code and statement. The other tests
// work on text alone, checking how control characters are escaped and how a password is hidden. An
// exception of another type passes through caught and fails the test.
std::shared_ptr<const util::Failure> caught(const std::function<void()>& work) {
    try {
        work();
    } catch (const util::Failure& error) {
        // The thrown object ends with this handler, so a copy has to outlive it. The copy keeps
        // its thrown type, which the dynamic_cast to DbError in the tests depends on.
        return error.copy();
    }
    // This result is a Refusal too, so isRefusal alone does not prove that something was thrown; a
    // test that expects a Refusal has to rule out this text as well.
    return util::Refusal(QStringLiteral("<nothing was thrown>")).copy();
}

} // namespace

class TestDbErrors : public QObject {
    Q_OBJECT

private:
    // Serves both as the empty ODBC configuration and as the data directory passed to
    // openConnection.
    QTemporaryDir odbcConfig_;

private slots:
    // Empty ODBC configuration: no name here may lead to a data source of the machine.
    void initTestCase() {
        QVERIFY(odbcConfig_.isValid());
        // The process environment is changed before the first test runs, so that openConnection
        // finds these settings when it looks up a name.
        qputenv("ODBCSYSINI", QFile::encodeName(odbcConfig_.path()));
        qputenv("ODBCINI", QFile::encodeName(odbcConfig_.filePath(QStringLiteral("odbc.ini"))));
    }

    void namesThatCannotBeUsedAreBadInput_data() {
        QTest::addColumn<QString>("name");
        // Selects the call that gets the name: 0 checks it as a table name, 1 builds a connection
        // string from it, 2 builds the string and opens it.
        QTest::addColumn<int>("what");
        QTest::newRow("table name with a semicolon") << "TRNMAST;DROP" << 0;
        QTest::newRow("table name starting with a digit") << "1TRNMAST" << 0;
        QTest::newRow("data source name with a semicolon") << "x;Provider=other" << 1;
        QTest::newRow("data source file that does not exist") << "/no/such/dir/VAZERIV.db" << 2;
    }

    void namesThatCannotBeUsedAreBadInput() {
        QFETCH(QString, name);
        QFETCH(int, what);
        const std::shared_ptr<const util::Failure> failure = caught([&] {
            if (what == 0)
                db::requireTableName(name);
            else if (what == 1)
                db::buildConnectionString(QStringLiteral("SYSADM"), QString(), name);
            else
                db::openConnection(db::buildConnectionString(QStringLiteral("SYSADM"), QString(), name),
                                   odbcConfig_.path());
        });
        QVERIFY(util::isRefusal(*failure));
        // The message must repeat the name as given, so that the person can see which input was
        // refused.
        QVERIFY2(failure->message().contains(name), qPrintable(failure->message()));
        QVERIFY(!dynamic_cast<const db::DbError*>(failure.get())); // no database codes
        QVERIFY(failure->message() != QLatin1String("<nothing was thrown>"));
    }

    // An extended code holds the primary code in its low byte. The three constraint rows share
    // primary code 19: 2067 is 8 * 256 + 19, 1299 is 5 * 256 + 19 and 275 is 256 + 19.
    void sqliteFailureCarriesItsExtendedCode_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing table") << "insert into SYSADM.nowhere (x) values (1)" << 1 << "no such table";
        // The id 3 is free, so the name is the one thing that collides; reusing id 1 as well would
        // bring the primary key into play.
        QTest::newRow("unique key") << "insert into SYSADM.t (id, name) values (3, 'first')" << 2067
                                    << "UNIQUE constraint failed";
        QTest::newRow("not null") << "insert into SYSADM.t (id, name) values (2, null)" << 1299
                                  << "NOT NULL constraint failed";
        // The name is new and not null, which leaves the check on id as the single rule broken.
        QTest::newRow("check") << "insert into SYSADM.t (id, name) values (-1, 'x')" << 275
                               << "CHECK constraint failed";
    }

    void sqliteFailureCarriesItsExtendedCode() {
        QFETCH(QString, statement);
        QFETCH(int, code);
        QFETCH(QString, text);
        // A new database for each row means that the table and its first record start out the
        // same.
        test::TestDatabase database;
        database.run({"create table SYSADM.t (id NUMBER primary key check (id > 0), name VARCHAR2(10) not "
                      "null unique)",
                      "insert into SYSADM.t (id, name) values (1, 'first')"});
        const std::shared_ptr<const util::Failure> failure =
            caught([&] { database.connection().execute(statement); });
        QVERIFY(!util::isRefusal(*failure));
        const auto* found = dynamic_cast<const db::DbError*>(failure.get());
        // QVERIFY returns from the test when the cast gave null, so the dereference below is not
        // reached then.
        QVERIFY(found);
        const db::DbError& error = *found;
        QCOMPARE(error.sqliteCode(), std::optional<int>(code));
        QCOMPARE(error.statement(), statement);
        QVERIFY2(error.databaseText().contains(text), qPrintable(error.databaseText()));
        // arg applies to the middle literal alone, so a percent sign in the database text or the
        // statement would not be replaced.
        QCOMPARE(error.message(), error.databaseText() +
                                      QStringLiteral(" (SQLite result code %1)\nStatement: ").arg(code) +
                                      statement);
    }

    void controlCharactersAreShownEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[2J01-04-2022") << "\\e[2J01-04-2022";
        QTest::newRow("carriage return") << QStringLiteral("fake\rInvalid") << "fake\\rInvalid";
        QTest::newRow("vertical tab and tab") << QStringLiteral("a\vb\tc") << "a\\x0bb\\tc";
        QTest::newRow("bell and delete") << QStringLiteral("x\x07y\x7f") << "x\\x07y\\x7f";
        QTest::newRow("C1 control sequence introducer") << QString::fromUtf16(u"a\u009b2J") << "a\\x9b2J";
        // This character can make the text after it display in reverse order, so it is escaped
        // although it is no control code in the ASCII sense.
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"abc\u202Edcb") << "abc\\u202edcb";
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << "a\\u2028b";
        QTest::newRow("plain text, accents kept")
            << QString::fromUtf16(u"Café VAZERIV-01") << QString::fromUtf16(u"Café VAZERIV-01");
    }

    void controlCharactersAreShownEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(util::printable(text), shown);
        // In a whole message only the line breaks stay.
        QCOMPARE(util::printableMessage(text + QLatin1Char('\n') + text), shown + QLatin1Char('\n') + shown);
    }

    // The line breaks that message puts between context, database text and statement stay real,
    // while the escape and carriage return inside those texts are shown as characters. Without an
    // SQLite code the message has no result code part.
    void messageEscapesWhatTheDatabaseEchoed() {
        db::DbError error(QStringLiteral("no such table: SYSADM.X\x1b[31m"), QStringLiteral("select 1\r"));
        error.addContext(QStringLiteral("listing"));
        QCOMPARE(error.message(),
                 QStringLiteral("Failed listing:\nno such table: SYSADM.X\\e[31m\nStatement: select 1\\r"));
    }

    void onlyTheConnectSecretIsMasked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // The word password occurs here without an = after it, so there is no value to mask.
        QTest::newRow("a driver's message, untouched")
            << "connection to server at \"127.0.0.1\" failed: password authentication failed"
            << "connection to server at \"127.0.0.1\" failed: password authentication failed";
        // Inside braces a semicolon is part of the value and }} means one brace, so the value runs
        // to the single } before ;APP. Stopping at the first semicolon would leave part of it
        // readable.
        QTest::newRow("ODBC braced value") << "DSN=X;UID=u;PWD={o;}}x};APP=b"
                                           << "DSN=X;UID=u;PWD=***;APP=b";
        QTest::newRow("ODBC plain value, any case") << "dsn=X;pwd=o;uid=u"
                                                    << "dsn=X;pwd=***;uid=u";
        // This is the spelling buildConnectionString writes, with a blank before the =.
        QTest::newRow("OLE DB value with blanks") << "User ID=SYSADM;password =o;Data Source= X"
                                                  << "User ID=SYSADM;password =***;Data Source= X";
        // The doubled quote belongs to the value, which ends at the quote before ;Data Source.
        QTest::newRow("OLE DB quoted value") << "password =\"o;\"\"x\";Data Source= X"
                                             << "password =***;Data Source= X";
        // The brace is not closed, as in a message that was cut short, and then everything up to
        // the end of the text is masked.
        QTest::newRow("value at the end") << "failed for PWD={secret"
                                          << "failed for PWD=***";
    }

    // Comparing the whole text also shows that the keys and values around the password are kept as
    // they were, and that the mask has the same length whatever it hides.
    void onlyTheConnectSecretIsMasked() {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(db::odbc::withoutConnectSecrets(text), masked);
    }
};

QTEST_GUILESS_MAIN(TestDbErrors)
#include "test_db_errors.moc"
