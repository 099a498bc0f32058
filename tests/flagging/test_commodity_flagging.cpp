// The commodity flagging of one contract and its splits, on a real embedded commodity table.

#include "flagging/ContractTables.h"

#include "db/DbError.h"
#include "flagging/commodity/CommodityFlagging.h"

#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;
namespace commodity = brenvik::flagging::commodity;

namespace {

const QString table = QStringLiteral("COMMTRADES");
// Trade dates 3, 4, 5, 7 and 9 of the month.
const QString workedRows = QStringLiteral("3 5 -; 4 -6 -; 5 8 -; 7 -5 -; 9 4 -");

} // namespace

class CommodityFlaggingTest : public QObject {
    Q_OBJECT

private slots:
    void flagsTheContract_data();
    void flagsTheContract();
    void remainderRowCarriesTheCutRowsMultiplier();
    void sendsTheTextsOfTheWorkedExample();
    void sendsTheTextsOfTheMirroredExample();
    void sendsTheTextOfEachWholeContractRule_data();
    void sendsTheTextOfEachWholeContractRule();
    void splitTwinsDifferInTwoPieces();
    void failedSplitLeavesTheContractAsItWas();
};

void CommodityFlaggingTest::flagsTheContract_data() {
    QTest::addColumn<QString>("strike");
    QTest::addColumn<QString>("callScrip");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("rows");     // "day qty flag" in the order inserted
    QTest::addColumn<QString>("expected"); // "qty flag" in the same order, remainder rows last

    QTest::newRow("worked example: buys larger, second buy cut")
        << "500"
        << "ABC" << 1 << workedRows << "5 NN; -6 NN; 6 NN; -5 NN; 4 DL; 2 DL";
    QTest::newRow("MULTIPLIER argument changes nothing")
        << "500"
        << "ABC" << -2147483647 << workedRows << "5 NN; -6 NN; 6 NN; -5 NN; 4 DL; 2 DL";
    QTest::newRow("mirror: sells larger, second sell cut") << "500"
                                                           << "ABC" << 1 << "1 3 -; 2 -2 -; 3 -4 -"
                                                           << "3 NN; -2 NN; -1 NN; -3 DL";
    QTest::newRow("only buys: every unflagged row DL, zero and NULL quantities too")
        << "500"
        << "ABC" << 1 << "1 10 -; 2 0 -; 3 - -"
        << "10 DL; 0 DL; - DL";
    QTest::newRow("only sells: every unflagged row DL") << "500"
                                                        << "ABC" << 1 << "1 -10 -; 2 0 -"
                                                        << "-10 DL; 0 DL";
    QTest::newRow("no legs: zero and NULL quantity rows NN") << "500"
                                                             << "ABC" << 1 << "1 0 -; 2 - -"
                                                             << "0 NN; - NN";
    QTest::newRow("equal totals: every unflagged row NN") << "500"
                                                          << "ABC" << 1 << "1 10 -; 2 -10 -; 3 - -"
                                                          << "10 NN; -10 NN; - NN";
    QTest::newRow("a walk leaves zero and NULL quantity rows unflagged")
        << "500"
        << "ABC" << 1 << "1 10 -; 2 -4 -; 3 0 -; 4 - -"
        << "4 NN; -4 NN; 0 -; - -; 6 DL";
    QTest::newRow("exact meet: no cut, later buy open") << "500"
                                                        << "ABC" << 1 << "1 4 -; 2 6 -; 3 5 -; 4 -10 -"
                                                        << "4 NN; 6 NN; 5 DL; -10 NN";
    QTest::newRow("first leg alone crosses the target") << "500"
                                                        << "ABC" << 1 << "1 10 -; 2 5 -; 3 -3 -"
                                                        << "3 NN; 5 DL; -3 NN; 7 DL";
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
    QTest::newRow("fractional crossing leg cut into two exact pieces")
        << "500"
        << "ABC" << 1 << "1 0.5 -; 2 0.75 -; 3 -1 -"
        << "0.5 NN; 0.5 NN; -1 NN; 0.25 DL";
    QTest::newRow("quantities beyond 32 bits") << "500"
                                               << "ABC" << 1 << "1 -6000000000 -; 2 1000000000 -"
                                               << "-1000000000 NN; 1000000000 NN; -5000000000 DL";
}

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

    commodity::CommsetBFlag2(window.context, table, c.client, c.scrip, c.optiontype, c.strike, 7);

    // B2, the third row written, was cut; its remainder copies every column the insert names.
    const QString columns =
        QStringLiteral("REPDATE, securityname, trade_date, clientcode, trn_qty, tradeprice, "
                       "netprice, SYMBOL, EXPIRYDATE, INSTRUMENT_TYPE, ordERno, trADENO, JDFLAG1, "
                       "orgclientid, OPTIONTYPE, STRIKEPRICE, MULTIPLIER");
    QCOMPARE(rowsText(db.connection(), "select " + columns + " from SYSADM.COMMTRADES where trn_slno<>0"),
             QStringLiteral(
                 "01-04-2022-30-04-2022 ABC 2022-04-05 00:00:00 C01 2 103 103.5 SYM103 2022-04-28 00:00:00 "
                 "OPTSTK O103 T103 DL ORG103 CE 500 30"));
}

void CommodityFlaggingTest::sendsTheTextsOfTheWorkedExample() {
    test::TestDatabase db;
    const Contract c;
    createContractTable(db, table);
    insertContractRows(db, table, c, workedRows);
    const QString b1 = rowIdWhere(db, table, "trn_qty=5"), b2 = rowIdWhere(db, table, "trn_qty=8");
    Window window(db.connection());
    Recorder recorder(db.connection());

    commodity::CommsetBFlag2(window.context, table, "C01", "ABC", "CE", "500", 1);

    const QString split =
        QString(" insert into SYSADM."
                "COMMTRADES"
                "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty,"
                " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,"
                " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)"
                " select '"
                "01-04-2022"
                "-"
                "30-04-2022"
                "' repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,"
                "2"
                ","
                " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,"
                " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER"
                " From SYSADM."
                "COMMTRADES"
                " where rowid='") +
        b2 + "'";
    const QStringList expected = {
        "select NVL(sum(abs(trn_qty)),0) from SYSADM."
        "COMMTRADES"
        " where "
        " trn_qty>0 and clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "'   and jdflag1 IS NULL   ",
        " select rowid,trn_qty from SYSADM."
        "COMMTRADES"
        " where "
        " trn_qty>0 and clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "'  and jdflag1 IS NULL "
        " order by TRade_DATE ",
        " select NVL(sum(abs(trn_qty)),0) from SYSADM."
        "COMMTRADES"
        " where "
        " trn_qty<0 and clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "'   and jdflag1 IS NULL ",
        " select rowid,trn_qty from SYSADM."
        "COMMTRADES"
        " where "
        " trn_qty<0 and clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "'  and jdflag1 IS NULL "
        " order by TRade_DATE ",
        "update SYSADM."
        "COMMTRADES"
        " set jdflag1='NN' where clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "' and trn_qty<0     and jdflag1 IS NULL ",
        QString("update SYSADM."
                "COMMTRADES"
                " set jdflag1='NN' where rowid='") +
            b1 + "'",
        QString("update SYSADM."
                "COMMTRADES"
                " set jdflag1='NN',trn_qty="
                "6"
                "  where rowid='") +
            b2 + "'",
        split,
        "update SYSADM."
        "COMMTRADES"
        " set jdflag1='DL' where clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "' and trn_qty>0 and jdflag1 is null   and jdflag1 IS NULL ",
    };
    QCOMPARE(recorder.sent, expected);
    QCOMPARE(window.sqlText, split);
}

void CommodityFlaggingTest::sendsTheTextsOfTheMirroredExample() {
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, Contract(), "1 3 -; 2 -2 -; 3 -4 -");
    const QString s1 = rowIdWhere(db, table, "trn_qty=-2"), s2 = rowIdWhere(db, table, "trn_qty=-4");
    Window window(db.connection());
    Recorder recorder(db.connection());

    commodity::CommsetBFlag2(window.context, table, "C01", "ABC", "CE", "500", 1);

    // After the four queries of the worked example: U5, W1, W3, the split, R2.
    const QStringList expected = {
        "update SYSADM."
        "COMMTRADES"
        " set jdflag1='NN' where clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "' and trn_qty>0     and jdflag1 IS NULL ",
        QString("update SYSADM."
                "COMMTRADES"
                " set jdflag1='NN' where rowid='") +
            s1 + "'",
        QString(" update SYSADM."
                "COMMTRADES"
                " set jdflag1='NN',trn_qty="
                "-1"
                " where rowid='") +
            s2 + "'",
        QString(" insert into SYSADM."
                "COMMTRADES"
                "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty,"
                " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,"
                " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)"
                " select '"
                "01-04-2022"
                "-"
                "30-04-2022"
                "' repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,"
                "-3"
                ","
                " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,"
                " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER"
                " From SYSADM."
                "COMMTRADES"
                " where rowid='") +
            s2 + "'",
        " update SYSADM."
        "COMMTRADES"
        " set jdflag1='DL' where clientcode='"
        "C01"
        "' and securityname='"
        "ABC"
        "' and OPTIONTYPE='"
        "CE"
        "' AND STRIKEPRICE='"
        "500"
        "' and trn_qty<0 and jdflag1 is null     and jdflag1 IS NULL ",
    };
    QCOMPARE(recorder.sent.size(), 4 + expected.size());
    QCOMPARE(recorder.sent.mid(4), expected);
}

void CommodityFlaggingTest::sendsTheTextOfEachWholeContractRule_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("expected"); // the one statement after the four queries

    QTest::newRow("U1: buy legs only") << "1 10 -"
                                       << " update SYSADM."
                                          "COMMTRADES"
                                          " set jdflag1='DL' where clientcode='"
                                          "O''NEIL"
                                          "' and securityname='"
                                          "ABC"
                                          "' and OPTIONTYPE='"
                                          "CE"
                                          "' AND STRIKEPRICE='"
                                          "500"
                                          "'   and jdflag1 IS NULL ";
    QTest::newRow("U2: sell legs only") << "1 -10 -"
                                        << "update SYSADM."
                                           "COMMTRADES"
                                           " set jdflag1='DL' where clientcode='"
                                           "O''NEIL"
                                           "' and securityname='"
                                           "ABC"
                                           "' and OPTIONTYPE='"
                                           "CE"
                                           "' AND STRIKEPRICE='"
                                           "500"
                                           "'    and jdflag1 IS NULL ";
    QTest::newRow("U3: equal totals") << "1 10 -; 2 -10 -"
                                      << "update SYSADM."
                                         "COMMTRADES"
                                         " set jdflag1='NN' where clientcode='"
                                         "O''NEIL"
                                         "' and securityname='"
                                         "ABC"
                                         "' and OPTIONTYPE='"
                                         "CE"
                                         "' AND STRIKEPRICE='"
                                         "500"
                                         "'   and jdflag1 IS NULL ";
}

void CommodityFlaggingTest::sendsTheTextOfEachWholeContractRule() {
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    Contract contract;
    contract.client = QStringLiteral("O'NEIL");
    createContractTable(db, table);
    insertContractRows(db, table, contract, rows);
    Window window(db.connection());
    Recorder recorder(db.connection());

    commodity::CommsetBFlag2(window.context, table, "O'NEIL", "ABC", "CE", "500", 1);

    QCOMPARE(recorder.sent.size(), 5);
    QCOMPARE(recorder.sent.last(), expected);
}

void CommodityFlaggingTest::splitTwinsDifferInTwoPieces() {
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, Contract(), "2 -5 -");
    const QString s2 = rowIdWhere(db, table, "trn_qty=-5");
    Window window(db.connection());
    Recorder recorder(db.connection());

    commodity::COMMSplitTrd2(window.context, table, s2, db::Decimal(-3), "C01", "ABC", "CE", "500", 99);
    commodity::COMMSplitTrd(window.context, table, s2, db::Decimal(-3), "x", "y", "z", "w", 0);

    const QString head = " insert into SYSADM."
                         "COMMTRADES"
                         "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty,"
                         " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,"
                         " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)"
                         " select '"
                         "01-04-2022"
                         "-"
                         "30-04-2022";
    const QString middle = "-3"
                           ","
                           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE,";
    const QString tail = " From SYSADM."
                         "COMMTRADES"
                         " where rowid='" +
                         s2 + "'";
    QCOMPARE(
        recorder.sent,
        QStringList(
            {head + "' repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval," + middle +
                 " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER" + tail,
             head + "' repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval," + middle +
                 " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER " + tail}));
    QCOMPARE(window.sqlText, recorder.sent.last());
    QCOMPARE(
        rowsText(
            db.connection(),
            "select trn_qty, jdflag1, MULTIPLIER from SYSADM.COMMTRADES where trn_slno<>0 order by rowid"),
        QStringLiteral("-3 DL 10; -3 NN 10"));
    QVERIFY(db.scalar("select count(distinct trn_slno) from SYSADM.COMMTRADES where trn_slno<>0") == "2");
}

void CommodityFlaggingTest::failedSplitLeavesTheContractAsItWas() {
    test::TestDatabase db;
    const Contract c;
    createContractTable(db, table);
    insertContractRows(db, table, c, workedRows);
    db.run({"drop sequence SYSADM.sysdbsequence"});
    const QString before = rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid");
    Window window(db.connection());

    QVERIFY_THROWS_EXCEPTION(db::DbError, commodity::CommsetBFlag2(window.context, table, c.client, c.scrip,
                                                                   c.optiontype, c.strike, 1));

    QCOMPARE(rowsText(db.connection(), "select rowid, * from SYSADM.COMMTRADES order by rowid"), before);
    QCOMPARE(window.sqlText.left(33), QStringLiteral(" insert into SYSADM.COMMTRADES(RE"));
}

QTEST_GUILESS_MAIN(CommodityFlaggingTest)
#include "test_commodity_flagging.moc"
