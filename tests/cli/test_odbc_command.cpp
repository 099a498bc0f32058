// A headless command on an ODBC data source, against a real PostgreSQL server: where the password comes
// from, what the prompt says, and what a statement failure shows.
#include "support/BrenvikProcess.h"
#include "support/OdbcFixture.h"

#include <QFile>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

class TestOdbcCommand : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;

    QStringList processArgs() const {
        return QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022"} + odbc_->login();
    }

    // The server's environment (its ODBC data sources), without BRENVIK_PASSWORD.
    static QProcessEnvironment withoutPassword() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("BRENVIK_PASSWORD"));
        return environment;
    }

private slots:
    // No dictionary: the run's first statement fails.
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{.brenvikBinary = true}));
    }
    void cleanupTestCase() { odbc_.reset(); }

    // Nothing to ask on and nothing in the environment: no empty password is tried.
    void noTerminalAndNoPasswordIsRefused() {
        const test::BrenvikRun run = test::runBrenvik(processArgs(), withoutPassword());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err,
                 QStringLiteral("brenvik: no password: set BRENVIK_PASSWORD or run on a terminal\n"));
        QCOMPARE(run.out, QString());
    }

    // The prompt names the user and the data source; the password typed is not echoed and is used.
    // The server holds no Oracle dictionary, so the run's first statement fails, and the failure shows
    // the driver's own text, its codes and the statement.
    void terminalPromptNamesTheUserAndTheDataSource() {
        const QByteArray prompt = QStringLiteral("Password for %1 on %2: ")
                                      .arg(odbc_->server().user(), odbc_->server().userDataSource())
                                      .toUtf8();
        const test::BrenvikRun run = test::runBrenvikOnTerminal(processArgs(), withoutPassword(), prompt,
                                                                odbc_->server().password().toUtf8());

        QVERIFY2(run.terminal.startsWith(prompt), run.terminal.constData());
        QVERIFY(!run.terminal.contains(odbc_->server().password().toUtf8()));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!run.err.contains(QLatin1String("password authentication failed")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("ERROR: relation \"dba_tab_columns\" does not exist")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("(SQLSTATE 42P01, native error ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QLatin1String("\nbrenvik: Statement: select table_name from dba_tab_columns where "
                                   "table_name=upper('TRNMAST_GREEK')")),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("QODBC")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestOdbcCommand)
#include "test_odbc_command.moc"
