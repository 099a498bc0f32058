#include "audit/Verify.h"
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"

#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;

// brenvik verify: a flagged table against its snapshot and the matching rules. It passes on what a run
// leaves, and finds each kind of change made by hand afterwards.
class TestVerify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void passesOnWhatTheRunLeaves();
    void passesOnTheSampleDatabase_data();
    void passesOnTheSampleDatabase();
    void passesOnRandomBooks_data();
    void passesOnRandomBooks();
    void findsATampering_data();
    void findsATampering();
    void leavesAStoppedRunsUnreachedPairsAlone();
    void commandExitsOneOnADifference();
    void passesOnFlaggedContracts_data();
    void passesOnFlaggedContracts();
    void findsATamperedContract_data();
    void findsATamperedContract();
};

namespace {

// The rules' cases side by side: zero sum, one side, buys larger with a cut, sells larger with a cut,
// equal totals beside an 'NN' row, and a buy at market rate 0 that the buy total leaves out.
void buildBook(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "NN"},
                               {"A1", "OS", "04-04-2022", 10, "NN"},
                               {"A1", "OS", "05-04-2022", 20, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "02-04-2022", 50, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"B2", "SL", "01-04-2022", 80, "DL"},
                               {"B2", "SL", "02-04-2022", -50, "DL"},
                               {"B2", "SL", "03-04-2022", -60, "DL"},
                               {"B2", "EQ", "01-04-2022", 40, "DL"},
                               {"B2", "EQ", "02-04-2022", -40, "DL"},
                               {"B2", "EQ", "02-04-2022", 5, "NN"},
                               {"B2", "RZ", "01-04-2022", 30, "DL", 0},
                               {"B2", "RZ", "02-04-2022", 50, "DL"},
                               {"B2", "RZ", "03-04-2022", -60, "DL"}});
}

void processApril(const test::TestDatabase& database) {
    const test::BrenvikRun run = test::runBrenvik(
        {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

QString describe(const audit::VerifyReport& report) {
    QStringList lines;
    for (const audit::Difference& d : report.differences)
        lines.append(QStringLiteral("%1: %2 %3: expected %4, found %5")
                         .arg(d.check, d.group, d.row, d.expected, d.found));
    return lines.join('\n');
}

QStringList checksFound(const audit::VerifyReport& report) {
    QStringList checks;
    for (const audit::Difference& d : report.differences)
        if (!checks.contains(d.check))
            checks.append(d.check);
    return checks;
}

} // namespace

void TestVerify::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestVerify::passesOnWhatTheRunLeaves() {
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    const audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    QCOMPARE(report.groupsChecked, std::size_t(6));
    QCOMPARE(report.rowsChecked, std::size_t(19)); // 16 staged rows and 3 remainder rows
    QVERIFY(report.note.isEmpty());
}

void TestVerify::passesOnTheSampleDatabase_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("April") << "01-04-2022"
                           << "30-04-2022";
    QTest::newRow("May") << "01-05-2022"
                         << "31-05-2022";
    QTest::newRow("one day") << "20-04-2022"
                             << "20-04-2022";
}

void TestVerify::passesOnTheSampleDatabase() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-XXXXXX");
    const QString path = dir.filePath("VAZERIV.db");
    sample::createSampleDatabase(path);
    const test::BrenvikRun run =
        test::runBrenvik({"process", "--data-source", path, "--from", from, "--to", to});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const test::BrenvikRun verify = test::runBrenvik({"verify", "--data-source", path});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    QVERIFY2(verify.out.contains("All checks hold."), qPrintable(verify.out));
}

void TestVerify::passesOnRandomBooks_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestVerify::passesOnRandomBooks() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    test::TestDatabase database;
    test::createTradeTables(database, {"C1", "C2", "C3"});
    QStringList inserts;
    for (int i = 0; i < 120; ++i) {
        const int quantity = (random.bounded(2) ? 1 : -1) * (1 + random.bounded(40));
        inserts.append(
            QStringLiteral("INSERT INTO SYSADM.trnmast (TRN_DATE, TRN_SCRIP, TRN_CLIENTCD, TRN_QTY, "
                           "TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE, fund_flag) VALUES "
                           "(TO_DATE('%1-04-2022','DD-MM-YYYY'), 'S%2', 'C%3', %4, %5, 10, '%6', 'Y')")
                .arg(1 + random.bounded(10), 2, 10, QLatin1Char('0'))
                .arg(random.bounded(4))
                .arg(1 + random.bounded(4)) // C4 is not in the client master
                .arg(quantity)
                .arg(random.bounded(6) == 0 ? 0 : 10)
                .arg(random.bounded(4) == 0 ? "NN" : "DL"));
    }
    database.run(inserts);
    processApril(database);
    const audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QVERIFY2(report.passed(), qPrintable(describe(report)));
}

void TestVerify::findsATampering_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("checks");
    const QString table = "UPDATE SYSADM.TRN_JDFLAG2 SET ";
    QTest::newRow("a flag changed by hand")
        << QStringList{table + "JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"} << QStringList{"flags"};
    QTest::newRow("a leg's quantity changed")
        << QStringList{table + "TRN_QTY=90 WHERE TRN_SCRIP='CR' AND TRN_QTY=100"}
        << QStringList{"quantity", "flags"};
    QTest::newRow("a remainder row deleted")
        << QStringList{"DELETE FROM SYSADM.TRN_JDFLAG2 WHERE TRN_SCRIP='SL' AND TRN_SLNO<>0"}
        << QStringList{"quantity", "flags"};
    QTest::newRow("a half-flagged pair")
        << QStringList{table + "JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"}
        << QStringList{"half-flagged", "flags"};
    QTest::newRow("a pair left unflagged")
        << QStringList{table + "JDFLAG1=NULL WHERE TRN_SCRIP='OS' AND TRN_SETTNO='DL'"}
        << QStringList{"unflagged", "flags"};
    QTest::newRow("a remainder row's serial number reused")
        << QStringList{table + "TRN_SLNO=(SELECT MIN(TRN_SLNO) FROM SYSADM.TRN_JDFLAG2 WHERE TRN_SLNO<>0) "
                               "WHERE TRN_SLNO<>0"}
        << QStringList{"remainder"};
    QTest::newRow("a remainder row moved to another day")
        << QStringList{table + "TRN_DATE='2022-04-09 00:00:00' WHERE TRN_SCRIP='CR' AND TRN_SLNO<>0"}
        << QStringList{"quantity", "flags", "remainder"};
    QTest::newRow("a buy at rate 0 counted as open")
        << QStringList{table + "JDFLAG1='SP' WHERE TRN_SCRIP='RZ' AND TRN_QTY=30"} << QStringList{"flags"};
}

void TestVerify::findsATampering() {
    QFETCH(QStringList, statements);
    QFETCH(QStringList, checks);
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    database.run(statements);
    const audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QCOMPARE(checksFound(report), checks);
    for (const audit::Difference& d : report.differences)
        QVERIFY2(d.group.startsWith("A1/") || d.group.startsWith("B2/"), qPrintable(d.group));
}

void TestVerify::leavesAStoppedRunsUnreachedPairsAlone() {
    // As a run stopped before its end leaves the table: no archive, some pairs not reached.
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    database.run({"DROP TABLE SYSADM.TRN_JDFLAG2_30042022",
                  "UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL WHERE TRN_SCRIP='OS' AND TRN_SETTNO='DL'"});
    audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    QVERIFY(report.note.contains("did not reach its end"));
    // A pair half-flagged is still one.
    database.run({"UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
    report = audit::verifyCashStaging(database.connection());
    QCOMPARE(checksFound(report), QStringList({"half-flagged", "flags"}));
}

void TestVerify::commandExitsOneOnADifference() {
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    const QString before = database.scalar("SELECT COUNT(*) || '/' || SUM(TRN_QTY) FROM SYSADM.TRN_JDFLAG2");
    test::BrenvikRun run = test::runBrenvik({"verify", "--data-source", database.path()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Checked 6 pairs and 19 rows of SYSADM.TRN_JDFLAG2."), qPrintable(run.out));

    database.run({"UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
    run = test::runBrenvik({"verify", "--data-source", database.path()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains("flags: B2/CR, 03-04-2022 sell of type DL: expected -120 DL, found -120 SP"),
             qPrintable(run.out));
    QCOMPARE(database.scalar("SELECT COUNT(*) || '/' || SUM(TRN_QTY) FROM SYSADM.TRN_JDFLAG2"), before);
}

void TestVerify::passesOnFlaggedContracts_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("command");
    QTest::newRow("derivatives") << "DERIVS"
                                 << "flag-derivatives";
    QTest::newRow("commodity") << "COMMS"
                               << "flag-commodity";
}

namespace {

// Contracts of every rule, with two legs on one day so that the walk's order of same-day legs matters.
void buildContracts(test::TestDatabase& database, const QString& table) {
    using test::flagging::Contract;
    test::flagging::createContractTable(database, table);
    test::flagging::insertContractRows(database, table, Contract{}, "3 5 -; 4 -6 -; 5 8 -; 7 -5 -; 9 4 -");
    test::flagging::insertContractRows(database, table, Contract{"C02"}, "3 3 -; 4 -2 -; 4 -4 -; 5 -1 -");
    test::flagging::insertContractRows(database, table, Contract{"C03"}, "3 3 -; 4 -3 -; 4 0 -");
    test::flagging::insertContractRows(database, table, Contract{"C04"}, "3 3 -; 4 3 -; 5 - -");
    test::flagging::insertContractRows(database, table, Contract{"C05"}, "3 10 -; 3 2 -; 3 -4 -; 3 -4 -");
}

} // namespace

void TestVerify::passesOnFlaggedContracts() {
    QFETCH(QString, table);
    QFETCH(QString, command);
    test::TestDatabase database;
    buildContracts(database, table);
    const test::BrenvikRun run =
        test::runBrenvik({command, "--data-source", database.path(), "--table", table, "--all"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(database.scalar("SELECT COUNT(*) FROM SYSADM." + table + " WHERE trn_slno<>0").toInt() >= 2);
    const audit::VerifyReport report = audit::verifyContractTable(database.connection(), table);
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    QCOMPARE(report.groupsChecked, std::size_t(5));
}

void TestVerify::findsATamperedContract_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("checks");
    const QString table = "UPDATE SYSADM.DERIVS SET ";
    QTest::newRow("a flag changed by hand")
        << table + "JDFLAG1='DL' WHERE clientcode='C01' AND trn_qty=5" << QStringList{"flags"};
    QTest::newRow("an offset leg's quantity changed")
        << table + "trn_qty=-7 WHERE clientcode='C01' AND trn_qty=-6" << QStringList{"flags"};
    QTest::newRow("a half-flagged contract") << table + "JDFLAG1=NULL WHERE clientcode='C03' AND trn_qty=3"
                                             << QStringList{"half-flagged", "flags"};
}

void TestVerify::findsATamperedContract() {
    QFETCH(QString, statement);
    QFETCH(QStringList, checks);
    test::TestDatabase database;
    buildContracts(database, "DERIVS");
    const test::BrenvikRun run = test::runBrenvik(
        {"flag-derivatives", "--data-source", database.path(), "--table", "DERIVS", "--all"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    database.run({statement});
    const audit::VerifyReport report = audit::verifyContractTable(database.connection(), "DERIVS");
    QCOMPARE(checksFound(report), checks);
}

QTEST_GUILESS_MAIN(TestVerify)
#include "test_verify.moc"
