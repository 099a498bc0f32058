// The password of a scheduled run from a file (BRENVIK_PASSWORD_FILE: a systemd credential, or a file only
// its owner reads), against a real PostgreSQL server over ODBC: its first line is the password, whatever
// line end it has; a file that cannot be read or holds no password is bad input that names the file.
#include "support/BrenvikProcess.h"
#include "support/OdbcFixture.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

class TestPasswordFile : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    QTemporaryDir folder_;

    test::BrenvikRun checkWithFile(const QString& path) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("BRENVIK_PASSWORD"));
        environment.insert(QStringLiteral("BRENVIK_PASSWORD_FILE"), path);
        return test::runBrenvik(QStringList{"check"} + odbc_->login(), environment);
    }

    QString writeFile(const QByteArray& content) {
        const QString path = folder_.filePath(QStringLiteral("password-%1").arg(++files_));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the password file");
        return path;
    }
    int files_ = 0;

private slots:
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{.brenvikBinary = true}));
    }
    void cleanupTestCase() { odbc_.reset(); }

    void theFirstLineIsThePassword_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("no line end") << "";
        QTest::newRow("newline") << "\n";
        QTest::newRow("carriage return and newline") << "\r\n";
        QTest::newRow("more lines after it") << "\nnot the password\n";
    }

    // Connected: the check reads the server (which holds none of the run's tables) and says so.
    void theFirstLineIsThePassword() {
        QFETCH(QString, ending);
        const test::BrenvikRun run = checkWithFile(writeFile((odbc_->server().password() + ending).toUtf8()));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("\nODBC data source %1: a run cannot go through (")
                                      .arg(odbc_->server().userDataSource())),
                 qPrintable(run.out));
        QVERIFY2(run.out.simplified().contains("missing SYSADM.trnmast: ERROR: relation \"sysadm.trnmast\""),
                 qPrintable(run.out));
    }

    void aWrongPasswordIsTheServersRefusal() {
        const test::BrenvikRun run =
            checkWithFile(writeFile("not-" + odbc_->server().password().toUtf8() + "\n"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("password authentication failed"), qPrintable(run.err));
        QVERIFY(!run.err.contains(odbc_->server().password()));
    }

    // A schedule of an embedded database may leave its password file empty: it is not read.
    void theEmbeddedDatabaseReadsNoPasswordFile() {
        test::TestDatabase database;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("BRENVIK_PASSWORD"));
        environment.insert(QStringLiteral("BRENVIK_PASSWORD_FILE"), writeFile(QByteArray()));
        const test::BrenvikRun run =
            test::runBrenvik({"check", "--data-source", database.path()}, environment);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY2(run.out.simplified().contains("missing SYSADM.trnmast: no such table"), qPrintable(run.out));
    }

    void aFileWithoutAPasswordIsBadInput_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << false << QByteArray() << "BRENVIK_PASSWORD_FILE: cannot read %1: ";
        QTest::newRow("empty") << true << QByteArray()
                               << "BRENVIK_PASSWORD_FILE: %1 holds no password on its";
        QTest::newRow("empty first line")
            << true << QByteArray("\nsecret\n") << "BRENVIK_PASSWORD_FILE: %1 holds no password on its";
    }

    void aFileWithoutAPasswordIsBadInput() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = exists ? writeFile(content) : folder_.filePath("no-such-file");
        const test::BrenvikRun run = checkWithFile(path);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("brenvik: " + message.arg(path)), qPrintable(run.err));
        QVERIFY(!run.err.contains("secret"));
        QCOMPARE(run.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestPasswordFile)
#include "test_password_file.moc"
