// The commodity flagging of one contract and its splits, on a real embedded commodity table.

#include "flagging/ContractTables.h"
#include "flagging/ContractTexts.h"

#include "db/DbError.h"
#include "flagging/commodity/CommodityFlagging.h"

#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;
namespace commodity = brenvik::flagging::commodity;

namespace {

// The name goes to the flagging calls without a schema, while the texts that read the rows back
// here spell it SYSADM.COMMTRADES.
const QString table = QStringLiteral("COMMTRADES");
// Trade dates 3, 4, 5, 7 and 9 of the month.
const QString workedRows = QStringLiteral("3 5 -; 4 -6 -; 5 8 -; 7 -5 -; 9 4 -");

} // namespace

// QTest runs each private slot as a test of its own. A slot ending in _data is not a test: it
// fills the table of cases for the slot of the same name, which then runs once per row. Each test
// builds its own TestDatabase, so no rows carry over from one to the next.
class CommodityFlaggingTest : public QObject {
    Q_OBJECT

private slots:
    void flagsTheContract_data();
    void flagsTheContract();
    void remainderRowCarriesTheCutRowsMultiplier();
    void sendsTheDocumentedTexts_data();
    void sendsTheDocumentedTexts();
    void splitTwinsDifferInTwoPieces();
    void failedSplitLeavesTheContractAsItWas();
    void aQuantityThatIsNoNumberEndsTheCallUntouched();
};

// In a rows entry the day comes first, then the quantity, then the flag. A dash stands for NULL in
// the quantity place and for no flag in the flag place, so "3 - -" is day 3 with neither.
void CommodityFlaggingTest::flagsTheContract_data() {
    QTest::addColumn<QString>("strike");
    QTest::addColumn<QString>("callScrip");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("rows");     // "day qty flag" in the order inserted
    QTest::addColumn<QString>("expected"); // "qty flag" in the same order, remainder rows last

    // Buys total 5 + 8 + 4 = 17 and sells 6 + 5 = 11, so the buys are walked up to 11. The 5 fits
    // whole and leaves 6, the 8 is cut to 6, and its remainder 2 becomes a new row flagged DL. The
    // 4 lies past the target and is DL too.
    QTest::newRow("worked example: buys larger, second buy cut")
        << "500"
        << "ABC" << 1 << workedRows << "5 NN; -6 NN; 6 NN; -5 NN; 4 DL; 2 DL";
    // Same rows and same result as the case above, with an extreme argument, so any use of the
    // argument in the matching would show.
    QTest::newRow("MULTIPLIER argument changes nothing")
        << "500"
        << "ABC" << -2147483647 << workedRows << "5 NN; -6 NN; 6 NN; -5 NN; 4 DL; 2 DL";
    // Sells total 6 against buys of 3. The -2 fits whole and leaves 1, so the -4 is cut to -1 with
    // a remainder of -3. Pieces of a sell keep the negative sign.
    QTest::newRow("mirror: sells larger, second sell cut") << "500"
                                                           << "ABC" << 1 << "1 3 -; 2 -2 -; 3 -4 -"
                                                           << "3 NN; -2 NN; -1 NN; -3 DL";
    // With no sell there is nothing to walk against, so the rows are flagged together. That is why
    // 0 and NULL get a flag here but none when a walk takes place.
    QTest::newRow("only buys: every unflagged row DL, zero and NULL quantities too")
        << "500"
        << "ABC" << 1 << "1 10 -; 2 0 -; 3 - -"
        << "10 DL; 0 DL; - DL";
    QTest::newRow("only sells: every unflagged row DL") << "500"
                                                        << "ABC" << 1 << "1 -10 -; 2 0 -"
                                                        << "-10 DL; 0 DL";
    // Both totals are 0 and therefore equal, which makes this the equal-totals outcome and not a
    // one-sided one.
    QTest::newRow("no legs: zero and NULL quantity rows NN") << "500"
                                                             << "ABC" << 1 << "1 0 -; 2 - -"
                                                             << "0 NN; - NN";
    QTest::newRow("equal totals: every unflagged row NN") << "500"
                                                          << "ABC" << 1 << "1 10 -; 2 -10 -; 3 - -"
                                                          << "10 NN; -10 NN; - NN";
    // Buys of 10 against sells of 4 need a walk, which cuts the 10 into 4 and 6. Rows without a
    // quantity are on neither side, so they keep their empty flag.
    QTest::newRow("a walk leaves zero and NULL quantity rows unflagged")
        << "500"
        << "ABC" << 1 << "1 10 -; 2 -4 -; 3 0 -; 4 - -"
        << "4 NN; -4 NN; 0 -; - -; 6 DL";
    // Buys total 15 and sells 10. The first two buys reach 4 + 6 = 10 exactly, so no remainder row
    // of quantity 0 may appear, and the 5 after them is DL.
    QTest::newRow("exact meet: no cut, later buy open") << "500"
                                                        << "ABC" << 1 << "1 4 -; 2 6 -; 3 5 -; 4 -10 -"
                                                        << "4 NN; 6 NN; 5 DL; -10 NN";
    // The target is 3 and the first buy is already 10, so the cut falls on the first leg: 3 stays,
    // 7 is the remainder, and the 5 is never reached.
    QTest::newRow("first leg alone crosses the target") << "500"
                                                        << "ABC" << 1 << "1 10 -; 2 5 -; 3 -3 -"
                                                        << "3 NN; 5 DL; -3 NN; 7 DL";
    // Only -3 and 2 count, so sells are larger and the -3 is cut to -2 and -1. Had the flagged 10
    // and 5 been counted, buys would have been larger and the result different.
    QTest::newRow("flagged rows neither counted nor changed")
        << "500"
        << "ABC" << 1 << "1 10 NN; 2 5 DL; 3 -3 -; 4 2 -"
        << "10 NN; 5 DL; -2 NN; 2 NN; -1 DL";
    QTest::newRow("empty security matches nothing") << "500"
                                                    << "" << 1 << "1 10 -; 2 -4 -"
                                                    << "10 -; -4 -";
    QTest::newRow("strike 262.5 compared as a number") << "262.5"
                                                       << "ABC" << 1 << "1 10 -; 2 -4 -"
                                                       << "4 NN; -4 NN; 6 DL";
    // Buys total 1.25 against 1. After the 0.5, another 0.5 is needed, so the 0.75 is cut into 0.5
    // and 0.25.
    QTest::newRow("fractional crossing leg cut into two exact pieces")
        << "500"
        << "ABC" << 1 << "1 0.5 -; 2 0.75 -; 3 -1 -"
        << "0.5 NN; 0.5 NN; -1 NN; 0.25 DL";
    // The sell of six thousand million is cut to the buy's one thousand million, leaving five.
    // Both the leg and its remainder exceed what a 32-bit integer holds.
    QTest::newRow("quantities beyond 32 bits") << "500"
                                               << "ABC" << 1 << "1 -6000000000 -; 2 1000000000 -"
                                               << "-1000000000 NN; 1000000000 NN; -5000000000 DL";
}

// The stored rows and the call get separate contracts that differ only in the security, so a case
// can ask for a security other than the one its rows carry.
void CommodityFlaggingTest::flagsTheContract() {
    QFETCH(QString, strike);
    QFETCH(QString, callScrip);
    QFETCH(int, multiplier);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    Contract contract;
    contract.strike = strike;
    Contract call = contract;
    call.scrip = callScrip;
    verifyContractCall(db, table, contract, call, rows, expected, QString(),
                       [multiplier](const brenvik::flagging::FlaggingContext& context, const Contract& c) {
                           commodity::CommsetBFlag2(context, table, c.client, c.scrip, c.optiontype, c.strike,
                                                    multiplier);
                       });
}

void CommodityFlaggingTest::remainderRowCarriesTheCutRowsMultiplier() {
    test::TestDatabase db;
    const Contract c;
    createContractTable(db, table);
    insertContractRows(db, table, c, workedRows);
    Window window(db.connection());

    // The argument 7 differs from the 30 stored in the cut row, so the comparison below tells a
    // copied multiplier from one taken from the argument.
    commodity::CommsetBFlag2(window.context, table, c.client, c.scrip, c.optiontype, c.strike, 7);

    // B2, the third row written, was cut; its remainder copies every column the insert names.
    const QString columns =
        QStringLiteral("REPDATE, securityname, trade_date, clientcode, trn_qty, tradeprice, "
                       "netprice, SYMBOL, EXPIRYDATE, INSTRUMENT_TYPE, ordERno, trADENO, JDFLAG1, "
                       "orgclientid, OPTIONTYPE, STRIKEPRICE, MULTIPLIER");
    // Only the remainder meets trn_slno<>0, as its number comes from the sequence. Its quantity is
    // 8 - 6 = 2 and its flag DL; the 103 values and the multiplier 30 are those of the third row.
    QCOMPARE(rowsText(db.connection(), "select " + columns + " from SYSADM.COMMTRADES where trn_slno<>0"),
             QStringLiteral(
                 "01-04-2022-30-04-2022 ABC 2022-04-05 00:00:00 C01 2 103 103.5 SYM103 2022-04-28 00:00:00 "
                 "OPTSTK O103 T103 DL ORG103 CE 500 30"));
}

namespace {

// The texts of COMMSplitTrd2 and COMMSplitTrd (the remainder flagged 'DL' and 'NN').
const QString columns =
    QStringLiteral(" ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)");
QString splitDL(const ContractTexts& texts, const QString& quantity, const QString& rowId) {
    return texts.split(columns, "' repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                       " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER", quantity,
                       rowId);
}
// Besides the flag, this text has no space after "repdate," and has one after the last MULTIPLIER.
// The texts are compared whole, so these spaces matter.
QString splitNN(const ContractTexts& texts, const QString& quantity, const QString& rowId) {
    return texts.split(columns, "' repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                       " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER ", quantity,
                       rowId);
}

} // namespace

// A quantity between @ signs stands for the id of the row holding that quantity. The ids exist
// only once the rows are inserted, so the test fills them in later.
void CommodityFlaggingTest::sendsTheDocumentedTexts_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("expected");

    const ContractTexts c01{table};
    // The order is part of the expectation: the queries, the smaller side as a whole, the larger
    // side leg by leg, the cut with the insert of its remainder, and last the legs left open.
    QTest::newRow("worked example: buys larger, second buy cut")
        << "C01" << workedRows
        << c01.queries() + QStringList{c01.sellsWhole(), c01.legWhole("@5@"), c01.cutBuy("6", "@8@"),
                                       splitDL(c01, "2", "@8@"), c01.buysOpen()};
    QTest::newRow("mirror: sells larger, second sell cut")
        << "C01"
        << "1 3 -; 2 -2 -; 3 -4 -"
        << c01.queries() + QStringList{c01.buysWhole(), c01.legWhole("@-2@"), c01.cutSell("-1", "@-4@"),
                                       splitDL(c01, "-3", "@-4@"), c01.sellsOpen()};
    // The expected texts carry the client with its quote doubled, as an SQL literal needs it,
    // while the call itself receives O'NEIL with a single quote.
    const ContractTexts oneil{table, "O''NEIL"};
    // One-sided and equal-total groups need a single update after the queries. With no cut there
    // is no insert, so the window's SqlText is expected to be empty.
    QTest::newRow("U1: buy legs only") << "O'NEIL"
                                       << "1 10 -" << oneil.queries() + QStringList{oneil.buysOnly()};
    QTest::newRow("U2: sell legs only") << "O'NEIL"
                                        << "1 -10 -" << oneil.queries() + QStringList{oneil.sellsOnly()};
    QTest::newRow("U3: equal totals")
        << "O'NEIL"
        << "1 10 -; 2 -10 -" << oneil.queries() + QStringList{oneil.equalTotals()};
}

// Every text sent, in order; the window's SqlText holds the split's insert, or nothing without a cut.
void CommodityFlaggingTest::sendsTheDocumentedTexts() {
    QFETCH(QString, client);
    QFETCH(QString, rows);
    QFETCH(QStringList, expected);
    test::TestDatabase db;
    Contract contract;
    contract.client = client;
    createContractTable(db, table);
    insertContractRows(db, table, contract, rows);
    // This must come before the call, which cuts the quantities the placeholders are looked up by:
    // the row of 8 holds 6 afterwards.
    expected = withRowIds(db, table, expected);
    Window window(db.connection());
    // The recorder starts after the table is filled and the row ids are read, so the comparison
    // covers just the statements of the call.
    Recorder recorder(db.connection());

    commodity::CommsetBFlag2(window.context, table, client, "ABC", "CE", "500", 1);

    QCOMPARE(recorder.sent, expected);
    QCOMPARE(window.sqlText, splitText(expected));
}

void CommodityFlaggingTest::splitTwinsDifferInTwoPieces() {
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, Contract(), "2 -5 -");
    const QString s2 = rowIdWhere(db, table, "trn_qty=-5");
    Window window(db.connection());
    Recorder recorder(db.connection());

    // Called directly, a split only inserts the remainder row; the row of -5 it copies from is not
    // updated by it.
    commodity::COMMSplitTrd2(window.context, table, s2, db::Decimal(-3), "C01", "ABC", "CE", "500", 99);
    // The contract arguments and the multiplier are deliberately unlike those above. The texts
    // still differ only as the two expected builders do, so these arguments do not reach the SQL.
    commodity::COMMSplitTrd(window.context, table, s2, db::Decimal(-3), "x", "y", "z", "w", 0);

    const ContractTexts texts{table};
    QCOMPARE(recorder.sent, QStringList({splitDL(texts, "-3", s2), splitNN(texts, "-3", s2)}));
    QCOMPARE(window.sqlText, recorder.sent.last());
    // Both new rows carry the multiplier 10 of the copied row, not the 99 or 0 passed in.
    QCOMPARE(
        rowsText(
            db.connection(),
            "select trn_qty, jdflag1, MULTIPLIER from SYSADM.COMMTRADES where trn_slno<>0 order by rowid"),
        QStringLiteral("-3 DL 10; -3 NN 10"));
    // Each insert draws its own sequence value, so two remainders of the same row stay
    // distinguishable.
    QVERIFY(db.scalar("select count(distinct trn_slno) from SYSADM.COMMTRADES where trn_slno<>0") == "2");
}

void CommodityFlaggingTest::failedSplitLeavesTheContractAsItWas() {
    test::TestDatabase db;
    const Contract c;
    createContractTable(db, table);
    insertContractRows(db, table, c, workedRows);
    // The split's insert takes trn_slno from this sequence, so without it the insert fails. By
    // then the sells, the first buy and the cut have already been written, which makes this a test
    // of undoing them.
    db.run({"drop sequence SYSADM.sysdbsequence"});
    // The row id is selected with the columns, so a row deleted and inserted again would also
    // count as a change.
    const QString before = rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid");
    Window window(db.connection());

    QVERIFY_THROWS_EXCEPTION(db::DbError, commodity::CommsetBFlag2(window.context, table, c.client, c.scrip,
                                                                   c.optiontype, c.strike, 1));

    QCOMPARE(rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid"), before);
    // SqlText is set before the insert runs and survives its failure, so the caller can still see
    // the statement that failed.
    QCOMPARE(window.sqlText.left(33), QStringLiteral(" insert into SYSADM.COMMTRADES(RE"));
}

// An embedded table is not typed: a text in trn_qty is an error naming the row, never a quantity of 0.
void CommodityFlaggingTest::aQuantityThatIsNoNumberEndsTheCallUntouched() {
    test::TestDatabase db;
    const Contract c;
    createContractTable(db, table);
    insertContractRows(db, table, c, workedRows);
    // The id has to be read before the update, since the row is found by the quantity that the
    // update replaces.
    const QString rowId = rowIdWhere(db, table, "trn_qty = 8");
    db.run({"update SYSADM.COMMTRADES set trn_qty = '8 lots' where rowid = " + rowId});
    const QString before = rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid");
    Window window(db.connection());

    // The exception is caught by hand because its contents are checked, not just its type. The
    // message names the row and the database text holds the cause.
    try {
        commodity::CommsetBFlag2(window.context, table, c.client, c.scrip, c.optiontype, c.strike, 1);
        // Reached only if the call returns normally; QFAIL then records the failure and leaves the
        // test.
        QFAIL("a quantity '8 lots' was taken for a number");
    } catch (const db::DbError& error) {
        QVERIFY2(error.message().contains("reading the quantity of row " + rowId),
                 qPrintable(error.message()));
        QCOMPARE(error.databaseText(), "'8 lots' is not a number");
    }
    QCOMPARE(rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid"), before);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CommodityFlaggingTest)
#include "test_commodity_flagging.moc"
