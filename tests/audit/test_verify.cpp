/*
 * Runs the cash and contract flagging on small books built in code, on random books and on sample
 * databases, then checks that verification accepts the result and names each change made
 * afterwards. A case builds its own database, has a run flag it, may alter rows with SQL, and then
 * compares the report or the command's exit code and text. The order matters: a change made before
 * the run would become part of its input and not a difference. Cases share no database, so one
 * cannot disturb another.
 */
#include "audit/ReadOnlyReads.h"
#include "audit/VerifyCases.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleDatabase.h"
#include "support/TableDump.h"

#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;
using namespace brenvik::test::verify;

// brenvik verify: a flagged table against its snapshot and the matching rules. It passes on what a run
// leaves, and finds each kind of change made by hand afterwards.
class TestVerify : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots. A slot whose name ends in _data is no test
    // itself: it fills the table for the slot of the same name, which then runs once per row and
    // reads its columns by name with QFETCH.
    void initTestCase();
    void passesOnWhatTheRunLeaves();
    void passesOnTheSampleDatabase_data();
    void passesOnTheSampleDatabase();
    void passesOnRandomBooks_data();
    void passesOnRandomBooks();
    void findsATampering_data();
    void findsATampering();
    void findsATamperedArchive_data();
    void findsATamperedArchive();
    void commandChecksAnArchiveByDateOrName();
    void leavesAStoppedRunsUnreachedPairsAlone();
    void commandExitsOneOnADifference();
    void refusesAWriteWhileItReads();
    void passesOnFlaggedContracts_data();
    void passesOnFlaggedContracts();
    void findsATamperedContract_data();
    void findsATamperedContract();
    void aRowOfNoQuantityChecksCleanAfterEveryRun_data();
    void aRowOfNoQuantityChecksCleanAfterEveryRun();
};

// A failure here makes Qt Test skip every test function, so a missing program shows up as one
// clear message instead of a failure in each case that starts it.
void TestVerify::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

void TestVerify::passesOnWhatTheRunLeaves() {
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    const audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    // The exact counts guard against a report that passes because it looked at too little.
    QCOMPARE(report.groupsChecked, std::size_t(6));
    QCOMPARE(report.rowsChecked, std::size_t(19)); // 16 staged rows and 3 remainder rows
    // The note stays empty for a complete run; leavesAStoppedRunsUnreachedPairsAlone shows the
    // case that fills it.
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
    // QTemporaryDir replaces the XXXXXX with random characters and deletes the directory when it
    // goes out of scope, so rows of this test never meet each other's database.
    QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-XXXXXX");
    const QString path = dir.filePath("VAZERIV.db");
    sample::createSampleDatabase(path);
    const test::BrenvikRun run =
        test::runBrenvik({"process", "--data-source", path, "--from", from, "--to", to});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const test::BrenvikRun verify = test::runBrenvik({"verify", "--data-source", path});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    QVERIFY2(verify.out.contains("All checks hold."), qPrintable(verify.out));
    // The archive is found by the run's to-date alone, so the from-date is not passed. For the
    // April row the argument is 30-04-2022, the day that ends the name TRN_JDFLAG2_30042022.
    const test::BrenvikRun archive = test::runBrenvik({"verify", "--data-source", path, "--archive", to});
    QVERIFY2(archive.exitCode == 0 && archive.out.endsWith("All checks hold.\n"),
             qPrintable(archive.out + archive.err));
}

void TestVerify::passesOnRandomBooks_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds give the same book each time, so a failing row can be repeated from the seed in
    // its name.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestVerify::passesOnRandomBooks() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    test::TestDatabase database;
    test::createTradeTables(database, {"C1", "C2", "C3"});
    QStringList inserts;
    // With four scrips and four clients there are at most 16 client and scrip pairs, so 120 trades
    // put about seven on each pair, enough for buys and sells to meet over several days.
    for (int i = 0; i < 120; ++i) {
        // The size runs from 1 to 40 and the sign is drawn apart, so a quantity lies in -40 to -1
        // or 1 to 40 and is never 0. Rows of no quantity have their own test at the end.
        const int quantity = (random.bounded(2) ? 1 : -1) * (1 + random.bounded(40));
        // The day is padded to two digits, so 3 becomes 03-04-2022, and all days fall in 1 to 10
        // April. About one row in six gets a market rate of 0 and one in four the type NN; the net
        // rate is 10 throughout.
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
    // The archive, replayed from its own rows, gives the same.
    const audit::VerifyReport archive =
        audit::verifyCashArchive(database.connection(), "TRN_JDFLAG2_30042022");
    QVERIFY2(archive.passed(), qPrintable(describe(archive)));
    // Equal counts show that the archive check covered as much as the staging check, and did not
    // pass on fewer rows.
    QCOMPARE(archive.groupsChecked, report.groupsChecked);
    QCOMPARE(archive.rowsChecked, report.rowsChecked);
}

void TestVerify::findsATampering_data() {
    addCashTamperings();
}

void TestVerify::findsATampering() {
    QFETCH(QStringList, statements);
    QFETCH(QStringList, checks);
    QFETCH(QString, first);
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    // The changes come after processApril, so the flags and remainder rows they touch already
    // exist.
    database.run(statements);
    const audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    // The lists must match in length and order, so an extra kind of difference fails the case as
    // much as a missing one.
    QCOMPARE(checksFound(report), checks);
    QCOMPARE(firstDifference(report), first);
    // A change may only be reported against clients A1 and B2. A difference that spilled over into
    // another client's group would fail here even if the checks and the first line were right.
    for (const audit::Difference& d : report.differences)
        QVERIFY2(d.group.startsWith("A1/") || d.group.startsWith("B2/"), qPrintable(d.group));
}

// Changes made by hand to the archive a run wrote: each is found from the archive's own rows.
void TestVerify::findsATamperedArchive_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("first");
    const QString table = "UPDATE SYSADM.TRN_JDFLAG2_30042022 SET ";
    // No statement means an untouched archive, which must give no differences. It is the baseline
    // for the rows below.
    QTest::newRow("nothing changed") << QString() << QStringList{} << QString();
    QTest::newRow("a flag changed by hand")
        << table + "JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120" << QStringList{"flags"}
        << "flags: B2/CR, 03-04-2022 sell of type DL: expected -120 DL, found -120 SP (rowid 4)";
    // TRN_SLNO<>0 picks a remainder row, the kind a run adds when it splits a trade; staged rows
    // carry 0. The message then names the trn_slno beside the rowid.
    QTest::newRow("a remainder row's flag changed")
        << table + "JDFLAG1='DL' WHERE TRN_SCRIP='SL' AND TRN_SLNO<>0" << QStringList{"flags"}
        << "flags: B2/SL, 03-04-2022 sell, remainder row: expected -30 SP, found -30 DL (rowid 19, trn_slno "
           "3)";
    // Clearing one of four legs breaks two checks: the pair is neither wholly flagged nor wholly
    // unflagged, and the cleared row lacks its expected flag. The half-flagged line comes first in
    // the report.
    QTest::newRow("a half-flagged pair")
        << table + "JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"
        << QStringList{"half-flagged", "flags"}
        << "half-flagged: B2/CR: expected every leg flagged, or none, found 1 of 4 legs unflagged (rowid 4)";
    // This pair has a single leg, so clearing it leaves the pair wholly unflagged and not
    // half-flagged. That is a difference only because the run was complete.
    QTest::newRow("a pair left unflagged")
        << table + "JDFLAG1=NULL WHERE TRN_SCRIP='OS' AND TRN_SETTNO='DL'"
        << QStringList{"unflagged", "flags"}
        << "unflagged: A1/OS: expected flagged by the complete run, found 1 legs unflagged (rowid 12)";
    QTest::newRow("a zero-sum pair's row flagged as a walk would")
        << table + "JDFLAG1='NN' WHERE TRN_SCRIP='ZS' AND TRN_QTY=100" << QStringList{"flags"}
        << "flags: A1/ZS, 04-04-2022 buy of type DL: expected 100 DL, found 100 NN (rowid 16)";
}

void TestVerify::findsATamperedArchive() {
    QFETCH(QString, statement);
    QFETCH(QStringList, checks);
    QFETCH(QString, first);
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    // Each statement must change exactly one row. A condition that stopped matching the book would
    // fail here, and not later as a puzzling lack of differences.
    if (!statement.isEmpty())
        QCOMPARE(database.connection().execute(statement), 1);
    const audit::VerifyReport report =
        audit::verifyCashArchive(database.connection(), "TRN_JDFLAG2_30042022");
    QCOMPARE(checksFound(report), checks);
    QCOMPARE(firstDifference(report), first);
    // The count stays at 6 for every row of the table: a pair whose flags were cleared is still
    // checked, not passed over.
    QCOMPARE(report.groupsChecked, std::size_t(6));
    // The staging table was not touched: it still checks clean.
    QVERIFY2(audit::verifyCashStaging(database.connection()).passed(), "the staging table");
}

void TestVerify::commandChecksAnArchiveByDateOrName() {
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    // Both argument lists lead to the same table, one through the run's to-date and one through
    // the table name without its schema, so each must give identical output before and after the
    // change.
    const QStringList byDate{"verify", "--data-source", database.path(), "--archive", "30-04-2022"};
    const QStringList byName{"verify", "--data-source", database.path(), "--table", "TRN_JDFLAG2_30042022"};
    for (const QStringList& args : {byDate, byName}) {
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Checked 6 groups and 19 rows of SYSADM.TRN_JDFLAG2_30042022.\n"
                                         "All checks hold.\n"));
    }
    database.run(
        {"UPDATE SYSADM.TRN_JDFLAG2_30042022 SET JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
    for (const QStringList& args : {byDate, byName}) {
        const test::BrenvikRun run = test::runBrenvik(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.out.contains("  flags: B2/CR, 03-04-2022 sell of type DL: expected -120 DL, found -120 SP "
                             "(rowid 4)\n"),
            qPrintable(run.out));
    }
    // April has no 31st, so the date is refused as an argument with exit code 2. The 29th below is
    // a real day on which no run ended, so its table is missing and the code is 3. Code 1 is kept
    // for differences found.
    const test::BrenvikRun noDay =
        test::runBrenvik({"verify", "--data-source", database.path(), "--archive", "31-04-2022"});
    QCOMPARE(noDay.exitCode, 2);
    QVERIFY2(noDay.err.contains("--archive takes the to-date of a run as DD-MM-YYYY"), qPrintable(noDay.err));
    const test::BrenvikRun noArchive =
        test::runBrenvik({"verify", "--data-source", database.path(), "--archive", "29-04-2022"});
    QCOMPARE(noArchive.exitCode, 3);
    QVERIFY2(noArchive.err.contains("SYSADM.TRN_JDFLAG2_29042022 does not exist"), qPrintable(noArchive.err));
}

void TestVerify::leavesAStoppedRunsUnreachedPairsAlone() {
    // As a run stopped before its end leaves the table: no archive, some pairs not reached.
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    // Dropping the archive is what makes the run look unfinished. The same cleared OS pair counts
    // as unflagged in findsATamperedArchive, where the run is complete, but is accepted here with
    // a note.
    database.run({"DROP TABLE SYSADM.TRN_JDFLAG2_30042022",
                  "UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL WHERE TRN_SCRIP='OS' AND TRN_SETTNO='DL'"});
    audit::VerifyReport report = audit::verifyCashStaging(database.connection());
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    QVERIFY(report.note.contains("did not reach its end"));
    // A pair half-flagged is still one.
    database.run({"UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
    // The OS pair is still cleared at this point, yet no unflagged check appears in the list: only
    // the CR pair, with one leg cleared among flagged ones, is reported.
    report = audit::verifyCashStaging(database.connection());
    QCOMPARE(checksFound(report), QStringList({"half-flagged", "flags"}));
}

void TestVerify::commandExitsOneOnADifference() {
    test::TestDatabase database;
    buildBook(database);
    processApril(database);
    // Row count and quantity total in one string. The flag update below changes neither, so the
    // value taken here can still be compared at the end to show that verifying added, removed or
    // resized no rows.
    const QString before = database.scalar("SELECT COUNT(*) || '/' || SUM(TRN_QTY) FROM SYSADM.TRN_JDFLAG2");
    test::BrenvikRun run = test::runBrenvik({"verify", "--data-source", database.path()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("Checked 6 groups and 19 rows of SYSADM.TRN_JDFLAG2."), qPrintable(run.out));

    database.run({"UPDATE SYSADM.TRN_JDFLAG2 SET JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"});
    run = test::runBrenvik({"verify", "--data-source", database.path()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(
                 "flags: B2/CR, 03-04-2022 sell of type DL: expected -120 DL, found -120 SP (rowid 4)\n"),
             qPrintable(run.out));
    QCOMPARE(database.scalar("SELECT COUNT(*) || '/' || SUM(TRN_QTY) FROM SYSADM.TRN_JDFLAG2"), before);
}

// The embedded database refuses any change while the check reads, and takes changes again after it.
void TestVerify::refusesAWriteWhileItReads() {
    test::TestDatabase database;
    buildBook(database);
    const QString update = "UPDATE SYSADM.trnmast SET TRN_QTY=1 WHERE TRN_SCRIP='CR'";
    {
        // The refusal lasts as long as this object lives, so the inner braces matter: the last
        // update in this test works only because the object is gone by then.
        const audit::ReadOnlyReads readOnly(database.connection());
        try {
            database.connection().execute(update);
            QFAIL("the update went through");
        } catch (const db::DbError& e) {
            QVERIFY2(e.message().contains("attempt to write a readonly database"), qPrintable(e.message()));
        }
    }
    // The sum shows that the refused update left nothing behind. Had it gone through, the three
    // matching rows would each hold 1 and add up to 3, not 30.
    QCOMPARE(database.scalar("SELECT SUM(TRN_QTY) FROM SYSADM.trnmast WHERE TRN_SCRIP='CR'"), "30");
    QCOMPARE(database.connection().execute(update), 3);
}

void TestVerify::passesOnFlaggedContracts_data() {
    addContractSegments();
}

void TestVerify::passesOnFlaggedContracts() {
    QFETCH(QString, table);
    QFETCH(QString, command);
    test::TestDatabase database;
    buildContracts(database, table);
    flagAllContracts(database, command, table);
    // The book must make the run split trades, or the check would pass without having met a
    // remainder row. At least two rows with a non-zero trn_slno are required first.
    QVERIFY(database.scalar("SELECT COUNT(*) FROM SYSADM." + table + " WHERE trn_slno<>0").toInt() >= 2);
    const audit::VerifyReport report = audit::verifyContractTable(database.connection(), table);
    QVERIFY2(report.passed(), qPrintable(describe(report)));
    QCOMPARE(report.groupsChecked, std::size_t(5));
}

void TestVerify::findsATamperedContract_data() {
    addContractTamperings();
}

void TestVerify::findsATamperedContract() {
    QFETCH(QString, statement);
    QFETCH(QStringList, checks);
    QFETCH(QString, first);
    test::TestDatabase database;
    buildContracts(database, "DERIVS");
    // Only one contract table is used here; passesOnFlaggedContracts covers the clean result for
    // each table that addContractSegments lists.
    flagAllContracts(database, "flag-derivatives", "DERIVS");
    database.run({statement});
    const audit::VerifyReport report = audit::verifyContractTable(database.connection(), "DERIVS");
    QCOMPARE(checksFound(report), checks);
    QCOMPARE(firstDifference(report), first);
}

void TestVerify::aRowOfNoQuantityChecksCleanAfterEveryRun_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("command");
    QTest::newRow("derivatives") << "DERIV_TRADES"
                                 << "flag-derivatives";
    QTest::newRow("commodity") << "COMM_TRADES"
                               << "flag-commodity";
}

// A row of quantity 0 is no leg: the run that walks its contract leaves it unflagged, the next run finds
// the contract's legs all flagged and flags it as offset. Both are what the rules give, with either engine,
// and both engines leave the same table after each run.
void TestVerify::aRowOfNoQuantityChecksCleanAfterEveryRun() {
    QFETCH(QString, table);
    QFETCH(QString, command);
    QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-XXXXXX");
    // Each name serves twice, as the value for --engine and as the name of that engine's database
    // file. Both files start from the same sample with the same row set to 0, so any later
    // difference comes from the engines.
    const QStringList engines{"described", "bulk"};
    for (const QString& engine : engines) {
        const QString path = dir.filePath(engine + ".db");
        sample::createSampleDatabase(path);
        db::Connection connection(db::sqlite::openBackend(path));
        // A sell of the sample's contract A0003/../../.. that a run walks.
        QCOMPARE(connection.execute("update SYSADM." + table + " set trn_qty=0 where rowid=4"), 1);
    }
    // Opens a new connection for each read and closes it on return, so it sees what the command
    // has just written and holds no connection while the next command runs. A null flag becomes
    // the text NULL to compare with the expected value.
    const auto zeroRow = [&](const QString& engine) {
        db::Connection connection(db::sqlite::openBackend(dir.filePath(engine + ".db")));
        const db::ResultSet row = connection.query("select jdflag1 from SYSADM." + table + " where rowid=4");
        return row.field(0).isNull() ? QStringLiteral("NULL") : row.field(0).toText();
    };
    // The order is part of the test: the first pass is the first run, which leaves the row's flag
    // null, and the second pass runs on the tables the first one left and gives NN. Swapping the
    // values or recreating the files between passes would break it.
    for (const QString& expected : {QStringLiteral("NULL"), QStringLiteral("NN")}) {
        for (const QString& engine : engines) {
            const QString path = dir.filePath(engine + ".db");
            const test::BrenvikRun run = test::runBrenvik(
                {command, "--data-source", path, "--table", table, "--all", "--engine", engine, "--quiet"});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(zeroRow(engine), expected);
            const test::BrenvikRun verify =
                test::runBrenvik({"verify", "--data-source", path, "--table", table});
            QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
            QVERIFY2(verify.out.contains("All checks hold."), qPrintable(verify.out));
        }
        // The tables are compared only after both engines have finished the same pass, since after
        // the first run alone one file would be a run ahead of the other.
        db::Connection described(db::sqlite::openBackend(dir.filePath("described.db")));
        db::Connection bulk(db::sqlite::openBackend(dir.filePath("bulk.db")));
        QVERIFY(test::sameRows(test::tableDump(described, table), test::tableDump(bulk, table), "the table"));
    }
}

// Supplies a main without a GUI application, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVerify)
#include "test_verify.moc"
