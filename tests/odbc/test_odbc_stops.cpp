// SIGINT and SIGTERM sent to a headless Process run over ODBC (PostgreSQL through psqlODBC standing in for
// the broker's Oracle database) while the server works at one long statement: the statement is cancelled
// on the server, the run ends as a stop that says where it was, and the tables are as whole statements left
// them. The long statement is a read of a view that sleeps: it stands for a large book, and it would run
// for two minutes if the stop did not cut it.
#include "support/OdbcFixture.h"
#include "support/OtherProcesses.h"

#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>
#include <optional>

using namespace brenvik;

class TestOdbcStops : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    std::unique_ptr<test::BackendUnderTest> backend_;

    // Statements the server is still running for the run's login: none once the cancel has reached it.
    QString activeStatements() {
        return backend_->scalar(
            "SELECT count(*) FROM pg_stat_activity WHERE usename = current_user AND pid <> "
            "pg_backend_pid() AND state = 'active'");
    }

    // Groups of the staging table flagged in part: none, whenever the run ended.
    QString halfFlaggedGroups() {
        return backend_->scalar("SELECT count(*) FROM (SELECT trn_clientcd FROM sysadm.trn_jdflag2 GROUP BY "
                                "trn_clientcd, trn_scrip HAVING count(jdflag1) NOT IN (0, count(*))) g");
    }

    QString tableCount(const QString& table) {
        return backend_->scalar(
            "SELECT count(*) FROM pg_tables WHERE schemaname = 'sysadm' AND tablename = '" + table + "'");
    }

private slots:
    // The dictionary is how the run finds its tables.
    void initTestCase() { QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::brenvikOnDictionary)); }
    void cleanupTestCase() { odbc_.reset(); }
    void init() { backend_ = odbc_->freshSchema(); }
    void cleanup() { backend_.reset(); }

    void aSignalCancelsTheStatementUnderWay_data() {
        QTest::addColumn<QString>("slowTable"); // read through a view that sleeps
        QTest::addColumn<QString>("statement"); // the signal goes once the server is at it
        QTest::addColumn<int>("signal_");
        QTest::addColumn<QString>("where");
        QTest::newRow("the snapshot, SIGINT")
            << "trnmast"
            << " create  TABLE SYSADM.TRNMAST_GREEK " << SIGINT << "taking the snapshot SYSADM.TRNMAST_GREEK";
        QTest::newRow("the staging table, SIGTERM") << "partymst"
                                                    << " CREATE TABLE SYSADM.TRN_JDFLAG2 " << SIGTERM
                                                    << "building the staging table SYSADM.TRN_JDFLAG2";
    }

    void aSignalCancelsTheStatementUnderWay() {
        QFETCH(QString, slowTable);
        QFETCH(QString, statement);
        QFETCH(int, signal_);
        QFETCH(QString, where);
        const QString trades = slowTable == "trnmast" ? "trnmast_rows" : "trnmast";
        const QString parties = slowTable == "partymst" ? "partymst_rows" : "partymst";
        backend_->run(
            {"CREATE TABLE sysadm." + trades +
                 " (trn_date timestamp, trn_scrip varchar(20), trn_clientcd varchar(20), trn_qty numeric, "
                 "trn_mktrate numeric, trn_netrate numeric, trn_brokType varchar(2), fund_flag varchar(1))",
             "INSERT INTO sysadm." + trades +
                 " VALUES ('2022-04-04', 'SC', 'C1', 100, 10, 10, 'DL', 'Y'), "
                 "('2022-04-05', 'SC', 'C1', -60, 10, 10, 'DL', 'Y')",
             "CREATE TABLE sysadm." + parties + " (par_code varchar(20), par_name varchar(40))",
             "INSERT INTO sysadm." + parties + " VALUES ('C1', 'client 1')",
             "CREATE VIEW sysadm." + slowTable + " AS SELECT t.* FROM sysadm." + slowTable +
                 "_rows t CROSS JOIN (SELECT pg_sleep(120)) s",
             // What an earlier run left: one pair flagged whole, one not at all.
             "CREATE TABLE sysadm.trn_jdflag2 (trn_clientcd varchar(20), trn_scrip varchar(20), trn_qty "
             "numeric, jdflag1 varchar(2))",
             "INSERT INTO sysadm.trn_jdflag2 VALUES ('C1', 'SC', 100, 'DL'), ('C1', 'SC', -100, 'DL'), "
             "('C2', 'SC', 50, NULL)"});
        const QString stagedBefore = backend_->scalar(
            "SELECT string_agg(trn_clientcd || trn_qty || coalesce(jdflag1, '-'), ',' ORDER BY "
            "trn_clientcd, trn_qty) FROM sysadm.trn_jdflag2");

        qputenv("BRENVIK_PASSWORD", odbc_->server().password().toUtf8());
        QTemporaryDir folder(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/odbc-stops-XXXXXX");
        test::PipedRun piped(folder.path(),
                             QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022"} +
                                 odbc_->login());
        qunsetenv("BRENVIK_PASSWORD");
        QVERIFY2(piped.readUntil(statement), "the run ended before the statement");
        // The statement reaches the server, which sleeps in it.
        for (int tries = 0; activeStatements() != "1" && tries < 100; ++tries)
            QThread::msleep(50);
        QCOMPARE(activeStatements(), "1");
        const QString err = piped.stop({signal_});
        const QProcess& run = piped.process;
        QCOMPARE(run.state(), QProcess::NotRunning);
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == 128 + signal_, qPrintable(err));
        QCOMPARE(err, "brenvik: stopped while " + where + ": no archive table was written\n");
        QCOMPARE(activeStatements(), "0");

        if (slowTable == "trnmast") { // the staging table is as the earlier run left it
            QCOMPARE(backend_->scalar("SELECT string_agg(trn_clientcd || trn_qty || coalesce(jdflag1, '-'), "
                                      "',' ORDER BY trn_clientcd, trn_qty) FROM sysadm.trn_jdflag2"),
                     stagedBefore);
            QCOMPARE(halfFlaggedGroups(), "0");
            QCOMPARE(tableCount("trnmast_greek"), "0"); // dropped; its re-create was cut
        } else { // dropped before its re-create, which was cut: no staging table to be flagged in part
            QCOMPARE(tableCount("trn_jdflag2"), "0");
            QCOMPARE(backend_->scalar("SELECT count(*) FROM sysadm.trnmast_greek"), "2");
        }
        QCOMPARE(tableCount("trn_jdflag2_30042022"), "0");
    }
};

QTEST_GUILESS_MAIN(TestOdbcStops)
#include "test_odbc_stops.moc"
