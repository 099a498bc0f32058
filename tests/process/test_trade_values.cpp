// The check of the period's trades on the embedded database: numbers where numbers belong, dates as
// TO_DATE writes them, before any table is dropped.
#include "db/DbError.h"
#include "process/ProcessRun.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QTest>

using namespace brenvik;

// Most tests call ProcessRun directly and read the DbError it throws; the last goes through the
// command line. Where a run has already finished, its tables are recorded first and compared after
// the refusal, which shows that the refused run left them as they were.
class TestTradeValues : public QObject {
    Q_OBJECT

private slots:
    void refusesTheRunNamingTheRows_data();
    void refusesTheRunNamingTheRows();
    void namesTheFirstFewRowsOnly();
    void refusesDaysThatSumBeyondTheLargestNumber();
    void theCommandEndsWithADatabaseFailure();
};

namespace {

// The order of the trades matters, since the tests address them by rowid: 1 is A1's purchase, 3 is
// B2's sale of 120. The fourth trade falls in May, outside the period the tests run.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "OS", "04-04-2022", 10, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"B2", "CR", "03-05-2022", -5, "DL"}});
}

const QString april1 = QStringLiteral("01-04-2022");
const QString april30 = QStringLiteral("30-04-2022");

} // namespace

void TestTradeValues::refusesTheRunNamingTheRows_data() {
    QTest::addColumn<QString>("change");  // to the trade of B2 on 03-04 (rowid 3)
    QTest::addColumn<QString>("refusal"); // the row named; empty: the run goes on
    QTest::newRow("clean trades") << "TRN_SCRIP = 'CR'"
                                  << "";
    QTest::newRow("a quantity as text") << "TRN_QTY = '120 shares'"
                                        << "rowid 3, TRN_QTY: '120 shares'";
    // Text that reads as a number from end to end is accepted, unlike '120 shares' above.
    QTest::newRow("a quantity as a number in text") << "TRN_QTY = '-120'"
                                                    << "";
    QTest::newRow("a market rate as text") << "TRN_MKTRATE = 'ten'"
                                           << "rowid 3, TRN_MKTRATE: 'ten'";
    QTest::newRow("a net rate as text") << "TRN_NETRATE = 'n/a'"
                                        << "rowid 3, TRN_NETRATE: 'n/a'";
    // SQLite reads a literal too large for a double as infinity, which is how the row gets 'Inf'
    // into the column.
    QTest::newRow("an infinite market rate") << "TRN_MKTRATE = 9e999"
                                             << "rowid 3, TRN_MKTRATE: 'Inf'";
    QTest::newRow("a quantity of minus infinity") << "TRN_QTY = -9e999"
                                                  << "rowid 3, TRN_QTY: '-Inf'";
    // The rate alone is finite, but 1e308 * -120 is -1.2e310, past the largest double of about
    // 1.8e308, so the product becomes minus infinity.
    QTest::newRow("a market rate that weighted by its quantity is beyond a double")
        << "TRN_MKTRATE = 1e308"
        << "rowid 3, TRN_MKTRATE*TRN_QTY: '-Inf'";
    // Two negatives give a positive overflow: -1e307 * -120 is 1.2e309.
    QTest::newRow("a net rate that weighted by its quantity is beyond a double")
        << "TRN_NETRATE = -1e307"
        << "rowid 3, TRN_NETRATE*TRN_QTY: 'Inf'";
    // Times -1 the largest double stays finite, so the row is accepted: the limit applies to the
    // product, not to the size of the rate.
    QTest::newRow("the largest double as a rate of a quantity of one")
        << "TRN_MKTRATE = 1.7976931348623157e308, TRN_QTY = -1"
        << "";
    QTest::newRow("a date without its time") << "TRN_DATE = '2022-04-03'"
                                             << "rowid 3, TRN_DATE: '2022-04-03'";
    QTest::newRow("a date written DD/MM/YYYY") << "TRN_DATE = '03/04/2022'"
                                               << "rowid 3, TRN_DATE: '03/04/2022'";
    // The text reads as February, outside the April period, yet the run is refused: a day that
    // doesn't exist can't be placed inside or outside the period.
    QTest::newRow("a day that does not exist") << "TRN_DATE = '2022-02-30 00:00:00'"
                                               << "rowid 3, TRN_DATE: '2022-02-30 00:00:00'";
    QTest::newRow("a date with a time of day") << "TRN_DATE = '2022-04-03 10:30:00'"
                                               << "";
    // The same kind of bad quantity is let through when the trade's date is in May, because only
    // trades the run would use are checked.
    QTest::newRow("a quantity as text outside the period")
        << "TRN_QTY = 'ten', TRN_DATE = '2022-05-03 00:00:00'"
        << "";
    QTest::newRow("a quantity as text in a trade not to flag") << "TRN_QTY = 'ten', fund_flag = 'N'"
                                                               << "";
}

void TestTradeValues::refusesTheRunNamingTheRows() {
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    test::TestDatabase database;
    buildTrades(database);
    process::RunContext first(database.connection(), april1, april30);
    // This run, on unchanged trades, has to succeed: it creates the archive and the snapshot whose
    // contents are compared after the refusal.
    process::ProcessRun().run(first);
    // group_concat folds the rows into one string, so a single comparison notices a changed, lost
    // or added row.
    const QString archiveBefore =
        database.scalar("SELECT group_concat(TRN_QTY || JDFLAG1) FROM SYSADM.TRN_JDFLAG2_30042022");
    const QString snapshotBefore =
        database.scalar("SELECT group_concat(rowid || ':' || TRN_QTY) FROM SYSADM.TRNMAST_GREEK");
    // Guards the fixture: if rowid 3 were some other trade, the update below would spoil the wrong
    // row and the expected messages would not fit.
    QCOMPARE(database.scalar("SELECT rowid FROM SYSADM.trnmast WHERE TRN_QTY = -120"), "3");
    database.run({"UPDATE SYSADM.trnmast SET " + change + " WHERE rowid = 3"});

    QStringList sent;
    // Set after the first run, so that sent holds the second run's statements only.
    database.connection().setTraceHook([&sent](const QString& sql) { sent << sql; });
    process::RunContext again(database.connection(), april1, april30);
    try {
        process::ProcessRun().run(again);
        // Reached when the run goes through, which is right only for rows with an empty refusal;
        // the catch block checks the opposite case.
        QVERIFY2(refusal.isEmpty(), "the run was not refused");
    } catch (const db::DbError& error) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.message(),
                 "Failed checking the period's trades in SYSADM.trnmast:\nTrades hold values that "
                 "are not numbers or dates as the embedded database requires; nothing was "
                 "changed:\nSYSADM.trnmast " +
                     refusal);
        // The check goes first; the snapshot read beside it is undone, the staging table never begun.
        QVERIFY(!sent.isEmpty() && sent.first().startsWith("select rid, col,"));
        // The archive's name begins with the staging table's name, so this one search covers
        // statements on either.
        QVERIFY(!sent.join('\n').contains("TRN_JDFLAG2"));
        QCOMPARE(database.scalar("SELECT group_concat(TRN_QTY || JDFLAG1) FROM SYSADM.TRN_JDFLAG2_30042022"),
                 archiveBefore);
        QCOMPARE(database.scalar("SELECT group_concat(rowid || ':' || TRN_QTY) FROM SYSADM.TRNMAST_GREEK"),
                 snapshotBefore);
    }
}

void TestTradeValues::namesTheFirstFewRowsOnly() {
    test::TestDatabase database;
    buildTrades(database);
    // Days 10 to 15 add six trades to the three that buildTrades puts in April. With both rates
    // spoiled that makes 18 bad values, far more than the message lists.
    for (int day = 10; day < 16; ++day)
        test::addTrades(database, {{"A1", "OS", QStringLiteral("%1-04-2022").arg(day), 1, "DL"}});
    database.run({"UPDATE SYSADM.trnmast SET TRN_MKTRATE = 'x', TRN_NETRATE = 'y'"}); // 9 rows in April
    process::RunContext context(database.connection(), april1, april30);
    try {
        process::ProcessRun().run(context);
        QFAIL("the run was not refused");
    } catch (const db::DbError& error) {
        const QStringList lines = error.databaseText().split('\n');
        // One heading, five named rows and the closing "and more". databaseText() lacks the
        // "Failed checking" line that message() puts in front.
        QCOMPARE(lines.size(), 1 + 5 + 1);
        // All five lines name TRN_MKTRATE although TRN_NETRATE is bad in the same rows, so the
        // list goes through one column before it starts on the next.
        QCOMPARE(lines.filter(QRegularExpression("^SYSADM\\.trnmast rowid \\d, TRN_MKTRATE: 'x'$")).size(),
                 5);
        QCOMPARE(lines.last(), "and more");
    }
}

// Each trade's weighted rate is finite, the day's sum of them is not: the run is refused naming the staged
// row, and the snapshot and the staging table stay as the finished run left them.
void TestTradeValues::refusesDaysThatSumBeyondTheLargestNumber() {
    test::TestDatabase database;
    buildTrades(database);
    process::RunContext first(database.connection(), april1, april30);
    process::ProcessRun().run(first);
    const QString stagedBefore = database.scalar(
        "SELECT group_concat(TRN_CLIENTCD || TRN_QTY || TRN_MKTRATE || JDFLAG1) FROM SYSADM.TRN_JDFLAG2");
    const QString snapshotBefore =
        database.scalar("SELECT group_concat(rowid || ':' || TRN_MKTRATE) FROM SYSADM.TRNMAST_GREEK");
    // Each trade weighs 1 * 1e308, which a double holds, so the check of single trades passes.
    // They share client, scrip, day and flag with the purchase of 10, and together they exceed
    // 2e308, which becomes infinity.
    test::addTrades(database,
                    {{"A1", "OS", "04-04-2022", 1, "DL", 1e308}, {"A1", "OS", "04-04-2022", 1, "DL", 1e308}});

    process::RunContext again(database.connection(), april1, april30);
    try {
        process::ProcessRun().run(again);
        QFAIL("the run was not refused");
    } catch (const db::DbError& error) {
        // The message names the building of the staging table, not the check of the trades,
        // because the overflow appears only once the day's trades are summed. With no single trade
        // to blame, it gives the group instead of a rowid.
        QCOMPARE(
            error.message(),
            "Failed building the staging table SYSADM.TRN_JDFLAG2:\nThe period's trades sum beyond the "
            "largest number the embedded database holds; nothing was changed:\nSYSADM.TRN_JDFLAG2 client "
            "A1, scrip OS, 2022-04-04, 'DL' buys: TRN_MKTRATE 'Inf'");
    }
    // The refusal has to close its transaction as well; the reads below would otherwise run inside
    // it and not show what was really kept.
    QVERIFY(!database.connection().inTransaction());
    QCOMPARE(
        database.scalar(
            "SELECT group_concat(TRN_CLIENTCD || TRN_QTY || TRN_MKTRATE || JDFLAG1) FROM SYSADM.TRN_JDFLAG2"),
        stagedBefore);
    QCOMPARE(database.scalar("SELECT group_concat(rowid || ':' || TRN_MKTRATE) FROM SYSADM.TRNMAST_GREEK"),
             snapshotBefore);
}

void TestTradeValues::theCommandEndsWithADatabaseFailure() {
    test::TestDatabase database;
    buildTrades(database);
    database.run({"UPDATE SYSADM.trnmast SET TRN_QTY = 'ten' WHERE rowid = 1"});
    const test::BrenvikResult run =
        test::runBrenvik({"process", "--data-source", database.path(), "--from", april1, "--to", april30});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("SYSADM.trnmast rowid 1, TRN_QTY: 'ten'"), qPrintable(run.err));
    // No run has finished on this database before, so the snapshot table must not exist at all:
    // the refused command has to undo its creation, not just its rows.
    QVERIFY(!process::TableExists(database.connection(), "TRNMAST_GREEK", "SYSADM"));
}

QTEST_GUILESS_MAIN(TestTradeValues)
#include "test_trade_values.moc"
