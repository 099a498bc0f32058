// brenvik verify on a server reached over ODBC (PostgreSQL through psqlODBC standing in for the broker's
// Oracle database): the tables a run left, typed as Oracle holds them, pass; each change made by hand is
// found, as on the embedded database; and the check changes nothing.
//
// The flagging itself cannot run on this server: its statements are Oracle's (an index named with its
// schema, SYSADM.sysdbsequence.nextval, rowid), which PostgreSQL does not parse. The runs are made on an
// embedded database and the tables they leave are copied to the server.
#include "audit/ReadOnlyReads.h"
#include "audit/VerifyCases.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/OdbcFixture.h"
#include "support/TableCopy.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;
using namespace brenvik::test::verify;

class TestVerifyOdbc : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    std::unique_ptr<test::BackendUnderTest> backend_;
    QTemporaryDir state_{qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-odbc-state-XXXXXX"};

    db::Connection& server() { return backend_->connection(); }

    void copyTables(test::TestDatabase& from, const QStringList& tables) {
        for (const QString& table : tables)
            test::copyTable(from.connection(), server(), table);
    }

    // The cash book of the embedded checks, flagged by a Process run over April, on the server.
    void flaggedBookOnServer() {
        test::TestDatabase book;
        buildBook(book);
        processApril(book);
        copyTables(book, cashTables);
    }

    void flaggedContractsOnServer(const QString& command, const QString& table) {
        test::TestDatabase book;
        buildContracts(book, table);
        flagAllContracts(book, command, table);
        copyTables(book, {table});
    }

    // brenvik verify on the server's data source, as an operator runs it.
    test::BrenvikRun verifyCommand(const QStringList& more = {}) const {
        QProcessEnvironment environment = odbc_->withPassword();
        // A run log of its own: the other tests' runs on the server's data source are no runs of these books.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
        return test::runBrenvik(QStringList{"verify"} + odbc_->login() + more, environment);
    }

    // Verify's own reads, in the transaction the command opens.
    audit::VerifyReport verifyCash() {
        const audit::ReadOnlyReads readOnly(server());
        return audit::verifyCashStaging(server());
    }

    audit::VerifyReport verifyContracts(const QString& table) {
        const audit::ReadOnlyReads readOnly(server());
        return audit::verifyContractTable(server(), table);
    }

private slots:
    // The dictionary is how a check finds the archive table of a run.
    void initTestCase() { QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::brenvikOnDictionary)); }
    void cleanupTestCase() { odbc_.reset(); }
    void init() { backend_ = odbc_->freshSchema(); }
    void cleanup() { backend_.reset(); }

    void passesOnWhatAProcessRunLeaves() {
        flaggedBookOnServer();
        const audit::VerifyReport report = verifyCash();
        QVERIFY2(report.passed(), qPrintable(describe(report)));
        QCOMPARE(report.groupsChecked, std::size_t(6));
        QCOMPARE(report.rowsChecked, std::size_t(19));            // 16 staged rows and 3 remainder rows
        QVERIFY2(report.note.isEmpty(), qPrintable(report.note)); // the archive table was found

        const test::BrenvikRun run = verifyCommand();
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.out,
                 QStringLiteral("Checked 6 groups and 19 rows of SYSADM.TRN_JDFLAG2.\nAll checks hold.\n"));
    }

    // Thousands of trades at rates with fractions, flagged in every segment.
    void passesOnTheSampleDatabase() {
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-odbc-XXXXXX");
        const QString path = dir.filePath("VAZERIV.db");
        sample::createSampleDatabase(path);
        const QList<QStringList> runs{{"process", "--from", "01-04-2022", "--to", "30-04-2022"},
                                      {"flag-derivatives", "--table", "DERIV_TRADES", "--all"},
                                      {"flag-commodity", "--table", "COMM_TRADES", "--all"}};
        for (const QStringList& args : runs) {
            const test::BrenvikRun run = test::runBrenvik(args + QStringList{"--data-source", path});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        db::Connection sample(db::sqlite::openBackend(path));
        for (const QString& table : cashTables + QStringList{"DERIV_TRADES", "COMM_TRADES"})
            test::copyTable(sample, server(), table);
        for (const QStringList& args :
             {QStringList{}, QStringList{"--table", "DERIV_TRADES"}, QStringList{"--table", "COMM_TRADES"}}) {
            const test::BrenvikRun run = verifyCommand(args);
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
            QVERIFY2(run.out.endsWith("All checks hold.\n"), qPrintable(run.out));
            QVERIFY2(!run.out.startsWith("Checked 0 "), qPrintable(run.out));
        }
    }

    void findsATampering_data() { addCashTamperings(); }

    void findsATampering() {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, checks);
        QFETCH(QString, first);
        flaggedBookOnServer();
        backend_->run(statements);
        const audit::VerifyReport report = verifyCash();
        QCOMPARE(checksFound(report), checks);
        QCOMPARE(firstDifference(report), first);

        const test::BrenvikRun run = verifyCommand();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("difference(s):\n  ") + first + QLatin1Char('\n')),
                 qPrintable(run.out + run.err));
    }

    void passesOnFlaggedContracts_data() { addContractSegments(); }

    void passesOnFlaggedContracts() {
        QFETCH(QString, table);
        QFETCH(QString, command);
        flaggedContractsOnServer(command, table);
        QVERIFY(backend_->scalar("SELECT COUNT(*) FROM SYSADM." + table + " WHERE trn_slno<>0").toInt() >= 2);
        const audit::VerifyReport report = verifyContracts(table);
        QVERIFY2(report.passed(), qPrintable(describe(report)));
        QCOMPARE(report.groupsChecked, std::size_t(5));

        const test::BrenvikRun run = verifyCommand({"--table", table});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.endsWith("All checks hold.\n"), qPrintable(run.out));
    }

    void findsATamperedContract_data() { addContractTamperings(); }

    void findsATamperedContract() {
        QFETCH(QString, statement);
        QFETCH(QStringList, checks);
        QFETCH(QString, first);
        flaggedContractsOnServer("flag-derivatives", "DERIVS");
        backend_->run({statement});
        const audit::VerifyReport report = verifyContracts("DERIVS");
        QCOMPARE(checksFound(report), checks);
        QCOMPARE(firstDifference(report), first);

        const test::BrenvikRun run = verifyCommand({"--table", "DERIVS"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("difference(s):\n  ") + first + QLatin1Char('\n')),
                 qPrintable(run.out + run.err));
    }

    // Passing or not, the command leaves every table as it found it.
    void leavesTheTablesAsTheyWere() {
        flaggedBookOnServer();
        flaggedContractsOnServer("flag-derivatives", "DERIVS");
        backend_->run({"UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
        const QStringList tables = cashTables + QStringList{"DERIVS"};
        QList<QStringList> before;
        for (const QString& table : tables)
            before.append(test::sortedRows(server(), table));
        QCOMPARE(verifyCommand().exitCode, 1);
        QCOMPARE(verifyCommand({"--table", "DERIVS"}).exitCode, 0);
        for (qsizetype i = 0; i < tables.size(); ++i)
            QCOMPARE(test::sortedRows(server(), tables[i]), before[i]);
    }

    // A table the server does not have is named in words, as one that could not be checked.
    void aMissingTableIsNamed() {
        const test::BrenvikRun run = verifyCommand({"--table", "NO_SUCH_TRADES"});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, "brenvik: no contract table: SYSADM.NO_SUCH_TRADES does not exist\n");
        QVERIFY(!run.err.contains(odbc_->server().password()));
        QCOMPARE(run.out, QString());
    }

    // The server itself refuses a write in the check's transaction, and the transaction ends with it.
    void aWriteInTheChecksTransactionIsRefused() {
        flaggedBookOnServer();
        const QString flags = "SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2 WHERE JDFLAG1 IS NULL";
        QCOMPARE(backend_->scalar(flags), QStringLiteral("0"));
        {
            const audit::ReadOnlyReads readOnly(server());
            QVERIFY(server().inTransaction());
            try {
                server().execute("UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL");
                QFAIL("the update went through");
            } catch (const db::DbError& e) {
                QVERIFY2(e.databaseText().contains("cannot execute UPDATE in a read-only transaction"),
                         qPrintable(e.message()));
            }
        }
        QVERIFY(!server().inTransaction());
        QCOMPARE(backend_->scalar(flags), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestVerifyOdbc)
#include "test_verify_odbc.moc"
