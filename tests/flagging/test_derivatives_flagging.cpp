// The derivatives flagging of one contract, over the whole table and for one trade date, and its splits,
// on a real embedded segment table.

#include "flagging/ContractTables.h"
#include "flagging/ContractTexts.h"

#include "db/DbError.h"
#include "flagging/MatchingWalk.h"
#include "flagging/derivatives/DerivativesFlagging.h"

#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;
namespace derivatives = brenvik::flagging::derivatives;

namespace {

const QString table = QStringLiteral("DERIV");
const QString onTheDate = QStringLiteral(" and trade_date='2022-04-02 00:00:00'");

// "client|security|option type|strike"
Contract contractOf(const QString& key) {
    const QStringList f = key.split(QLatin1Char('|'));
    return {f[0], f[1], f[2], f[3]};
}

// The contract that most cases store and call with. Its strike is the text "500", which the
// statements compare in quotes.
const QString worked = QStringLiteral("C01|ABC|CE|500");

} // namespace

// The slots check the flagging from three sides: the rows it leaves, the exact texts it sends, and
// what remains after a failure halfway. Each slot makes its own database, so no case sees rows cut
// by another.
class DerivativesFlaggingTest : public QObject {
    Q_OBJECT

private slots:
    void flagsTheContract_data();
    void flagsTheContract();
    void flagsOneTradeDate_data();
    void flagsOneTradeDate();
    void secondRunOnTheSameDateRecomputesIt();
    void remainderRowCopiesTheCutRow();
    void sendsTheDocumentedTexts_data();
    void sendsTheDocumentedTexts();
    void sendsWhatTheFatesSay_data();
    void sendsWhatTheFatesSay();
    void splitTwinsDifferInTwoPieces();
    void failedSplitLeavesTheDateAsItWas();
};

// rowsKey is the contract the rows are stored under and callKey the one the call asks for; they
// differ where a case must match nothing. In a row, the first number is the day of April 2022, and
// "-" stands for NULL as a quantity or a flag.
void DerivativesFlaggingTest::flagsTheContract_data() {
    QTest::addColumn<QString>("rowsKey");
    QTest::addColumn<QString>("callKey");
    QTest::addColumn<QString>("rows");     // "day qty flag" in the order inserted
    QTest::addColumn<QString>("expected"); // "qty flag" in the same order, remainder rows last

    // Buys total 22 and sells 12, so both sells are NN whole and the buys are walked up to 12. The
    // 10 fits, the 5 would reach 15 and is cut to 2, its remaining 3 becomes a new row, and the 7
    // stays open.
    QTest::newRow("worked example: buys larger, second buy cut")
        << worked << worked << "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -"
        << "10 NN; 2 NN; 7 DL; -8 NN; -4 NN; 3 DL";
    // Sells total 9 against buys of 6. The -4 fits, and the -5 is cut to -2 to reach 6, with -3 as
    // the remainder. Pieces of a sell keep their minus sign.
    QTest::newRow("mirror: sells larger, second sell cut") << worked << worked << "1 6 -; 1 -4 -; 2 -5 -"
                                                           << "6 NN; -4 NN; -2 NN; -3 DL";
    // With one side empty nothing is walked: a single update flags the contract without looking at
    // the quantity, which is why the zero and NULL rows get DL as well.
    QTest::newRow("only buys: every unflagged row DL, zero and NULL quantities too")
        << worked << worked << "1 10 -; 2 0 -; 3 - -"
        << "10 DL; 0 DL; - DL";
    QTest::newRow("only sells: every unflagged row DL, zero and NULL quantities too")
        << worked << worked << "1 -10 -; 2 0 -; 3 - -"
        << "-10 DL; 0 DL; - DL";
    // Both totals are 0, so they count as equal and the rows get NN, not DL.
    QTest::newRow("no legs: zero and NULL quantity rows NN") << worked << worked << "1 0 -; 2 - -"
                                                             << "0 NN; - NN";
    QTest::newRow("equal totals: every unflagged row NN")
        << worked << worked << "1 10 -; 2 -6 -; 3 -4 -; 4 0 -"
        << "10 NN; -6 NN; -4 NN; 0 NN";
    // Here 10 meets 4, so the contract is walked. The walk's updates go by sign or by single row,
    // and a quantity of zero or NULL falls under neither, so those rows keep a NULL flag.
    QTest::newRow("a walk leaves zero and NULL quantity rows unflagged")
        << worked << worked << "1 10 -; 2 -4 -; 3 0 -; 4 - -"
        << "4 NN; -4 NN; 0 -; - -; 6 DL";
    // 4 + 6 reaches the sell total of 10 exactly, so no row is cut and no remainder is inserted.
    // The 5 after that point is wholly open.
    QTest::newRow("exact meet: no cut, later buy open") << worked << worked << "1 4 -; 2 6 -; 3 5 -; 4 -10 -"
                                                        << "4 NN; 6 NN; 5 DL; -10 NN";
    // The very first buy exceeds the target of 3, so no leg is offset whole before the cut: 10
    // becomes 3 and 7.
    QTest::newRow("first leg alone crosses the target") << worked << worked << "1 10 -; 2 5 -; 3 -3 -"
                                                        << "3 NN; 5 DL; -3 NN; 7 DL";
    // Only -3 and 2 are counted, which makes sells the larger side and cuts the -3 into -2 and -1.
    // Had the flagged 10 and 5 been counted, buys would have been larger.
    QTest::newRow("flagged rows neither counted nor changed")
        << worked << worked << "1 10 NN; 2 5 DL; 3 -3 -; 4 2 -"
        << "10 NN; 5 DL; -2 NN; 2 NN; -1 DL";
    // The flagged 10 and -10 are left out of the totals, so this is 0 against 0 and the zero row
    // gets NN by the equal-totals rule.
    QTest::newRow("second call finds only unflagged zero rows")
        << worked << worked << "1 10 NN; 2 -10 NN; 3 0 -"
        << "10 NN; -10 NN; 0 NN";
    // An empty part of the key is no wildcard. In this case and the next three the stored rows
    // carry the full key, so they must keep their NULL flags.
    QTest::newRow("empty client matches nothing") << worked << "|ABC|CE|500"
                                                  << "1 10 -; 2 -4 -"
                                                  << "10 -; -4 -";
    QTest::newRow("empty security matches nothing") << worked << "C01||CE|500"
                                                    << "1 10 -; 2 -4 -"
                                                    << "10 -; -4 -";
    QTest::newRow("empty option type matches nothing") << worked << "C01|ABC||500"
                                                       << "1 10 -; 2 -4 -"
                                                       << "10 -; -4 -";
    QTest::newRow("empty strike matches nothing") << worked << "C01|ABC|CE|"
                                                  << "1 10 -; 2 -4 -"
                                                  << "10 -; -4 -";
    QTest::newRow("strike 262.5 compared as a number") << "C01|ABC|CE|262.5"
                                                       << "C01|ABC|CE|262.5"
                                                       << "1 10 -; 2 -4 -"
                                                       << "4 NN; -4 NN; 6 DL";
    // The quote must reach the database as part of the value and not end the SQL literal, both in
    // the queries and in the updates.
    QTest::newRow("single quote in client and security") << "O'NEIL|L'ABC|CE|500"
                                                         << "O'NEIL|L'ABC|CE|500"
                                                         << "1 10 -; 2 -4 -"
                                                         << "4 NN; -4 NN; 6 DL";
    // 10.5 is cut at 4.25 and leaves 6.25. The two pieces must add up to the old quantity without
    // rounding.
    QTest::newRow("fractional crossing leg cut into two exact pieces")
        << worked << worked << "1 10.5 -; 2 -4.25 -"
        << "4.25 NN; -4.25 NN; 6.25 DL";
    // Both the leg read, 6000000000, and the remainder written, 5000000000, exceed 4294967295, so
    // a 32-bit step on either path would show.
    QTest::newRow("quantities beyond 32 bits") << worked << worked << "1 6000000000 -; 2 -1000000000 -"
                                               << "1000000000 NN; -1000000000 NN; 5000000000 DL";
}

void DerivativesFlaggingTest::flagsTheContract() {
    QFETCH(QString, rowsKey);
    QFETCH(QString, callKey);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    // The lambda brings the call into the form the shared check takes, so this test and the dated
    // one compare rows in the same way. The empty text adds no date condition.
    verifyContractCall(db, table, contractOf(rowsKey), contractOf(callKey), rows, expected, QString(),
                       [](const brenvik::flagging::FlaggingContext& context, const Contract& c) {
                           derivatives::setBFlag2(context, table, c.client, c.scrip, c.optiontype, c.strike);
                       });
}

// The dated call differs from the other in two ways that these rows show: it first clears the
// flags of the date, and the remainder of a cut gets NN instead of DL.
void DerivativesFlaggingTest::flagsOneTradeDate_data() {
    QTest::addColumn<QString>("rows");     // "day qty flag"; the call is for 2 April 2022
    QTest::addColumn<QString>("expected"); // every row of the contract, remainder rows last

    // The old DL on the 10 and on the -4 must not survive. The cut is the same as without a date,
    // 5 into 2 and 3, but the 3 is NN.
    QTest::newRow("worked example: earlier flags overwritten, remainder row NN")
        << "2 10 DL; 2 5 NN; 2 7 -; 2 -8 NN; 2 -4 DL"
        << "10 NN; 2 NN; 7 DL; -8 NN; -4 NN; 3 NN";
    // Only 6 and -4 lie on 2 April, so the 6 is cut into 4 and 2. The -3 and -2 of other days stay
    // unflagged, and the flags on 10 and 5 stay as they were.
    QTest::newRow("rows of other dates neither reset, counted nor flagged")
        << "1 10 NN; 1 -3 -; 2 6 -; 2 -4 -; 3 5 DL; 3 -2 -"
        << "10 NN; -3 -; 4 NN; -4 NN; 5 DL; -2 -; 2 NN";
    // The statements compare trade_date for equality with a bare date, which means midnight. The
    // buy at 10:30 therefore stays unflagged, where a counted open buy would have got DL.
    QTest::newRow("a row at a time of day takes no part") << "2 6 -; 2 -4 -; 2@10:30:00 5 -"
                                                          << "4 NN; -4 NN; 5 -; 2 NN";
    QTest::newRow("sells larger: cut sell leg and its remainder NN") << "2 6 -; 2 -4 -; 2 -5 -"
                                                                     << "6 NN; -4 NN; -2 NN; -3 NN";
    QTest::newRow("exact meet: no cut, later buy open") << "2 4 -; 2 6 -; 2 5 -; 2 -10 -"
                                                        << "4 NN; 6 NN; 5 DL; -10 NN";
    // Without the reset the old NN on the 10 and on the NULL row would remain; all three rows end
    // as DL because the one-sided update ignores the quantity.
    QTest::newRow("only buys: flagged zero and NULL rows reset, then DL") << "2 10 NN; 2 0 DL; 2 - NN"
                                                                          << "10 DL; 0 DL; - DL";
    QTest::newRow("only sells: every row of the date DL") << "2 -10 -; 2 0 NN"
                                                          << "-10 DL; 0 DL";
    QTest::newRow("equal totals: every row of the date NN") << "2 10 DL; 2 -10 DL; 2 0 -"
                                                            << "10 NN; -10 NN; 0 NN";
    // The reset clears the NN and DL of the zero and NULL rows, and the walk gives them no new
    // flag. A dated run can thus end with fewer flagged rows than it began with.
    QTest::newRow("a walk leaves reset zero and NULL rows unflagged") << "2 10 -; 2 -4 -; 2 0 NN; 2 - DL"
                                                                      << "4 NN; -4 NN; 0 -; - -; 6 NN";
    // Both totals are 0, which selects the equal-totals update, but that update is limited to the
    // date and finds no row.
    QTest::newRow("a date without rows changes nothing") << "1 10 -; 3 -4 DL"
                                                         << "10 -; -4 DL";
}

void DerivativesFlaggingTest::flagsOneTradeDate() {
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    const Contract contract = contractOf(worked);
    // The call takes the day as dd-mm-yyyy, while the filter for reading the table is written year
    // first. Both must name 2 April.
    verifyContractCall(db, table, contract, contract, rows, expected, onTheDate,
                       [](const brenvik::flagging::FlaggingContext& context, const Contract& c) {
                           derivatives::setBFlag(context, table, "02-04-2022", c.client, c.scrip,
                                                 c.optiontype, c.strike);
                       });
}

// The first run leaves the buys 10, 2, 7 and 3, all on one date. Ordering by trade_date does not
// rank them, so the test checks sums and not which row was cut.
void DerivativesFlaggingTest::secondRunOnTheSameDateRecomputesIt() {
    test::TestDatabase db;
    const Contract c = contractOf(worked);
    createContractTable(db, table);
    insertContractRows(db, table, c, "2 10 -; 2 5 -; 2 7 -; 2 -8 -; 2 -4 -");
    Window window(db.connection());

    derivatives::setBFlag(window.context, table, "02-04-2022", c.client, c.scrip, c.optiontype, c.strike);
    derivatives::setBFlag(window.context, table, "02-04-2022", c.client, c.scrip, c.optiontype, c.strike);

    // Whichever buy the second run cuts, the date is recomputed: the sells offset whole, the buys NN up to
    // the target and past it by the cut's excess, the rest DL, and the quantity unchanged.
    const QString buys = QStringLiteral(" and trn_qty>0");
    // The net quantity is 22 - 12 = 10. A cut that lost its remainder, or inserted it twice, would
    // change it.
    QCOMPARE(db::decimalText(contractQuantity(db, table, c)), QStringLiteral("10"));
    QCOMPARE(contractRows(db, table, c, " and trn_qty<0"), QStringLiteral("-8 NN; -4 NN"));
    // No row here has a zero or NULL quantity, so after the walk every row of the contract must
    // carry a flag.
    QCOMPARE(db.scalar("select count(*)" + contractFilter(table, c) + " and jdflag1 is null"),
             QStringLiteral("0"));
    const db::Decimal offsetBuys =
        exactSum(db.connection(), "select trn_qty" + contractFilter(table, c) + buys + " and jdflag1='NN'");
    const db::Decimal openBuys =
        exactSum(db.connection(), "select trn_qty" + contractFilter(table, c) + buys + " and jdflag1='DL'");
    // If the second run takes 10 and then 2, it meets 12 exactly and NN holds 12. If it takes 10
    // and then 7, the 7 is cut to 2 and its remainder 5 is NN too, which gives 17. Hence a lower
    // bound for NN, and an exact total of 22.
    QVERIFY2(offsetBuys >= 12 && offsetBuys + openBuys == 22, qPrintable(contractRows(db, table, c)));
}

void DerivativesFlaggingTest::remainderRowCopiesTheCutRow() {
    test::TestDatabase db;
    const Contract c = contractOf(worked);
    createContractTable(db, table);
    insertContractRows(db, table, c, "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -");
    Window window(db.connection());

    derivatives::setBFlag2(window.context, table, c.client, c.scrip, c.optiontype, c.strike);

    // The second row (B2) was cut; its remainder copies every column the insert names.
    const QString columns =
        QStringLiteral("REPDATE, securityname, trade_date, clientcode, trn_qty, tradeprice, "
                       "netprice, SYMBOL, EXPIRYDATE, INSTRUMENT_TYPE, ordERno, trADENO, JDFLAG1, "
                       "orgclientid, OPTIONTYPE, STRIKEPRICE");
    // The remainder takes its trn_slno from the sequence, so the condition <>0 picks it out from
    // the inserted rows. Its quantity 3, flag DL and REPDATE are set by the split; the values
    // ending in 102 show that the rest came from the second row and not from a neighbour.
    QCOMPARE(rowsText(db.connection(), "select " + columns + " from SYSADM.DERIV where trn_slno<>0"),
             QStringLiteral(
                 "01-04-2022-30-04-2022 ABC 2022-04-02 00:00:00 C01 3 102 102.5 SYM102 2022-04-28 00:00:00 "
                 "OPTSTK O102 T102 DL ORG102 CE 500"));
}

namespace {

// The end of the insert's column list, with its closing bracket. The odd letter case matters,
// since sent texts are compared character by character.
const QString columns = QStringLiteral(" ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE)");

// The texts of one contract of DERIV: over every trade date, or (with a date) those for one trade date,
// each written out once as the documentation gives it.
struct DerivativeTexts : ContractTexts {
    // Written as the SQL needs it, dd-mm-yyyy, because it is pasted into to_date. It has to equal
    // the date the data rows pass to the call.
    QString d = QStringLiteral("02-04-2022");

    // SplitTrd2 and SplitTrd: the remainder flagged 'DL' and 'NN'.
    QString splitDL(const QString& quantity, const QString& rowId) const {
        return split(columns, "' repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                     " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE", quantity, rowId);
    }
    // Besides the flag, this differs from the text above by one space before the first comma.
    // Merging the two would break the exact comparison.
    QString splitNN(const QString& quantity, const QString& rowId) const {
        return split(columns, "' repdate ,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                     " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE", quantity, rowId);
    }

    // The two spaces before OPTIONTYPE set this key apart from the plain key(). The text ends
    // inside the quotes of the strike, so the caller has to close them.
    QString datedKey() const { return key("'  and OPTIONTYPE='"); }
    QString onDate() const { return " where trade_date=to_date('" + d + "','dd-mm-yyyy') "; }
    // Starts with the quote that closes the strike left open by datedKey(), so it can only follow
    // a key.
    QString andDate() const { return "' and trade_date=to_date('" + d + "','dd-mm-yyyy')"; }

    // The reset names no quantity and no old flag, so it clears every row of the contract on the
    // date. The closing updates look for jdflag1 is null; without the reset, an open buy that was
    // NN from an earlier run would keep its NN.
    QString reset() const { // D0
        return " update SYSADM." + T + " set jdflag1=null where trade_date=to_date('" + d +
               "','dd-mm-yyyy')" + " and clientcode='" + key() + "'  ";
    }
    // The row id is read with each quantity so that a single leg can be updated later. Both sort
    // keys are trade_date, which is equal for all rows of one date, so the statement itself fixes
    // no order among the legs.
    QString datedLegs(const char* sign) const {
        return " select rowid,trn_qty from SYSADM." + T + onDate() + " and trn_qty" + sign +
               "0 and clientcode='" + datedKey() +
               "' "
               " order by trade_date,trade_date ";
    }
    // D0 and the four queries.
    QStringList datedOpening() const {
        return {reset(),
                "select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + onDate() +
                    " and trn_qty>0 and clientcode='" + datedKey() + "'   ",
                datedLegs(">"),
                " select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + onDate() +
                    " and trn_qty<0 and clientcode='" + datedKey() + "' ",
                datedLegs("<")};
    }
    // The update is left open after the date so that callers can add a condition on sign or flag.
    // The start is passed in whole because some of the texts begin with a space and others do not.
    QString datedUpdate(const char* start, const char* flag) const {
        return start + T + " set jdflag1='" + flag + "' where clientcode='" + datedKey() + andDate();
    }
    QString datedBuysOnly() const { return datedUpdate(" update SYSADM.", "DL") + "  "; }
    QString datedSellsOnly() const { return datedUpdate("update SYSADM.", "DL") + "  "; }
    QString datedEqualTotals() const { return datedUpdate("update SYSADM.", "NN") + "   "; }
    // The smaller side is offset in full, so one update by sign is enough and its legs are not
    // walked.
    QString datedSellsWhole() const { return datedUpdate("update SYSADM.", "NN") + " and trn_qty<0   "; }
    QString datedBuysWhole() const {
        return datedUpdate("update SYSADM.", "NN") + " "
                                                     " and trn_qty>0    ";
    }
    // Flag and reduced quantity are set in one statement, on one row id. Only the buy has its own
    // dated text: the mirror case for one date expects the same cutSell as the undated call.
    QString datedCutBuy(const QString& part, const QString& rowId) const {
        return "update SYSADM." + T + " set jdflag1='NN',trn_qty=" + part + " where rowid='" + rowId + "'";
    }
    // Runs after the walk. The NULL condition leaves out the legs already marked NN, so only those
    // behind the target get DL.
    QString datedBuysOpen() const {
        return datedUpdate("update SYSADM.", "DL") + " "
                                                     " and trn_qty>0 and jdflag1 is null   ";
    }
    QString datedSellsOpen() const {
        return datedUpdate(" update SYSADM.", "DL") + " "
                                                      " and trn_qty<0 and jdflag1 is null   ";
    }
};

} // namespace

// A piece such as "@5@" stands for the row id of the row with quantity 5. Row ids exist only after
// the insert, so the test fills them in before it compares.
void DerivativesFlaggingTest::sendsTheDocumentedTexts_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("date"); // empty: setBFlag2, over every trade date
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("expected");

    // The inner braces fill the base ContractTexts; the date keeps its default.
    const DerivativeTexts c01{{table}};
    QTest::newRow("worked example: buys larger, second buy cut")
        << "C01"
        << ""
        << "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -"
        << c01.queries() + QStringList{c01.sellsWhole(), c01.legWhole("@10@"), c01.cutBuy("2", "@5@"),
                                       c01.splitDL("3", "@5@"), c01.buysOpen()};
    // The rows start with old flags, yet the texts after the reset are those of a fresh walk: 10
    // whole, 5 cut to 2, 3 split off as NN, then the open buys.
    QTest::newRow("worked example for one date")
        << "C01"
        << "02-04-2022"
        << "2 10 DL; 2 5 NN; 2 7 -; 2 -8 -; 2 -4 -"
        << c01.datedOpening() + QStringList{c01.datedSellsWhole(), c01.legWhole("@10@"),
                                            c01.datedCutBuy("2", "@5@"), c01.splitNN("3", "@5@"),
                                            c01.datedBuysOpen()};
    QTest::newRow("mirror: sells larger, second sell cut")
        << "C01"
        << ""
        << "1 6 -; 1 -4 -; 2 -5 -"
        << c01.queries() + QStringList{c01.buysWhole(), c01.legWhole("@-4@"), c01.cutSell("-2", "@-5@"),
                                       c01.splitDL("-3", "@-5@"), c01.sellsOpen()};
    QTest::newRow("mirror for one date")
        << "C01"
        << "02-04-2022"
        << "2 6 -; 2 -4 -; 2 -5 -"
        << c01.datedOpening() + QStringList{c01.datedBuysWhole(), c01.legWhole("@-4@"),
                                            c01.cutSell("-2", "@-5@"), c01.splitNN("-3", "@-5@"),
                                            c01.datedSellsOpen()};
    // The call gets the name with one quote, and the expected texts carry it doubled, as an SQL
    // literal needs it. The whole-contract cases below thus also check the quoting.
    const DerivativeTexts oneil{{table, "O''NEIL"}};
    QTest::newRow("U1: buy legs only") << "O'NEIL"
                                       << ""
                                       << "1 10 -" << oneil.queries() + QStringList{oneil.buysOnly()};
    QTest::newRow("U2: sell legs only") << "O'NEIL"
                                        << ""
                                        << "1 -10 -" << oneil.queries() + QStringList{oneil.sellsOnly()};
    QTest::newRow("U3: equal totals")
        << "O'NEIL"
        << ""
        << "1 10 -; 2 -10 -" << oneil.queries() + QStringList{oneil.equalTotals()};
    QTest::newRow("one date, U1: buy legs only")
        << "O'NEIL"
        << "02-04-2022"
        << "2 10 -" << oneil.datedOpening() + QStringList{oneil.datedBuysOnly()};
    QTest::newRow("one date, U2: sell legs only")
        << "O'NEIL"
        << "02-04-2022"
        << "2 -10 -" << oneil.datedOpening() + QStringList{oneil.datedSellsOnly()};
    // The only row lies on 1 April, so both totals for 2 April are 0. The equal-totals update is
    // still sent, although it has nothing to change.
    QTest::newRow("one date, U3: no rows on the date")
        << "O'NEIL"
        << "02-04-2022"
        << "1 10 -" << oneil.datedOpening() + QStringList{oneil.datedEqualTotals()};
}

// Every text sent, in order; the window's SqlText holds the split's insert, or nothing without a cut.
void DerivativesFlaggingTest::sendsTheDocumentedTexts() {
    QFETCH(QString, client);
    QFETCH(QString, date);
    QFETCH(QString, rows);
    QFETCH(QStringList, expected);
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, contractOf(client + "|ABC|CE|500"), rows);
    // This must come before the call: a cut lowers the 5 to 2, and a row could then no longer be
    // found by its old quantity. It also comes before the recorder, so its own queries are not
    // among the texts compared.
    expected = withRowIds(db, table, expected);
    Window window(db.connection());
    Recorder recorder(db.connection());

    if (date.isEmpty())
        derivatives::setBFlag2(window.context, table, client, "ABC", "CE", "500");
    else
        derivatives::setBFlag(window.context, table, date, client, "ABC", "CE", "500");

    QCOMPARE(recorder.sent, expected);
    QCOMPARE(window.sqlText, splitText(expected));
}

// Between them the rows reach each of the five match rules, with cuts on both sides and walks that
// end without one.
void DerivativesFlaggingTest::sendsWhatTheFatesSay_data() {
    QTest::addColumn<QString>("rows"); // "day qty flag"
    QTest::newRow("buys larger, a buy cut") << "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -";
    QTest::newRow("sells larger, a sell cut") << "1 6 -; 1 -4 -; 2 -5 -";
    QTest::newRow("exact meet") << "1 4 -; 2 6 -; 3 5 -; 4 -10 -";
    QTest::newRow("the first leg crosses") << "1 10 -; 2 5 -; 3 -3 -";
    QTest::newRow("a walk beside a row of no quantity") << "1 10 -; 2 -4 -; 3 0 -";
    QTest::newRow("only buys") << "1 10 -; 2 3 -";
    QTest::newRow("only sells") << "1 -10 -";
    QTest::newRow("equal totals") << "1 10 -; 2 -6 -; 3 -4 -";
    QTest::newRow("no legs") << "1 0 -";
}

// The statements after the four queries follow from the fates of the legs the call read: the whole-group
// rule, or the smaller side whole and each walked leg as its fate has it, in the walk's order.
void DerivativesFlaggingTest::sendsWhatTheFatesSay() {
    QFETCH(QString, rows);
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, contractOf(worked), rows);
    Window window(db.connection());
    std::optional<brenvik::flagging::GroupFates> fates;
    std::optional<brenvik::flagging::MatchPlan> plan;
    std::vector<QString> buyRows, sellRows;
    // The decision is copied out piece by piece, since the reference is only sure to be valid
    // while the callback runs. The row ids are needed too, because the fates alone do not say
    // which row a statement must name.
    window.context.decided = [&](const brenvik::flagging::GroupDecision& decision) {
        plan = decision.plan;
        fates = brenvik::flagging::fatesOf(decision.inputs, decision.plan);
        buyRows = decision.buyRows;
        sellRows = decision.sellRows;
    };
    Recorder recorder(db.connection());

    derivatives::setBFlag2(window.context, table, "C01", "ABC", "CE", "500");

    // Guards the dereferences below: if the call never reported a decision, the test stops here.
    QVERIFY(fates && plan);
    const DerivativeTexts texts{{table}};
    QStringList expected = texts.queries();
    using brenvik::flagging::Fate;
    using brenvik::flagging::MatchRule;
    switch (plan->rule) {
    case MatchRule::OnlyBuys:
        expected << texts.buysOnly();
        break;
    case MatchRule::OnlySells:
        expected << texts.sellsOnly();
        break;
    case MatchRule::EqualTotals:
        expected << texts.equalTotals();
        break;
    case MatchRule::BuysLarger:
    case MatchRule::SellsLarger: {
        const bool buysLarger = plan->rule == MatchRule::BuysLarger;
        // The smaller side comes first and in one statement; the larger side is the one walked leg
        // by leg.
        expected << (buysLarger ? texts.sellsWhole() : texts.buysWhole());
        const auto& walked = buysLarger ? fates->buys : fates->sells;
        const std::vector<QString>& ids = buysLarger ? buyRows : sellRows;
        // Fates and row ids are matched by index, so the two lists must be equally long.
        QCOMPARE(walked.size(), ids.size());
        // A leg that is neither Offset nor Cut gets no statement of its own; the closing update
        // covers it.
        for (std::size_t i = 0; i < walked.size(); ++i) {
            if (walked[i].fate == Fate::Offset) {
                expected << texts.legWhole(ids[i]);
            } else if (walked[i].fate == Fate::Cut) {
                // Both parts carry the sign of their leg. For the -5 of the mirror case they are
                // -2 for the update and -3 for the split, and the update precedes the split.
                const QString part = db::decimalText(fates->cut->matchedPart);
                expected << (buysLarger ? texts.cutBuy(part, ids[i]) : texts.cutSell(part, ids[i]))
                         << texts.splitDL(db::decimalText(fates->cut->excess), ids[i]);
            }
        }
        // The open legs are found by what is still unflagged, so this text has to come after those
        // of the walked legs.
        if (plan->resolved)
            expected << (buysLarger ? texts.buysOpen() : texts.sellsOpen());
        break;
    }
    }
    QCOMPARE(recorder.sent, expected);
}

// Calls the two splits directly, without a walk. They only insert a remainder; lowering the
// quantity of the cut row is a separate update that the flagging sends before them.
void DerivativesFlaggingTest::splitTwinsDifferInTwoPieces() {
    test::TestDatabase db;
    createContractTable(db, table);
    insertContractRows(db, table, contractOf(worked), "2 -5 -");
    const QString s2 = rowIdWhere(db, table, "trn_qty=-5");
    Window window(db.connection());
    window.tag = QStringLiteral("-");
    Recorder recorder(db.connection());

    derivatives::SplitTrd2(window.context, table, s2, db::Decimal(-3), "C01", "ABC", "CE", "500");
    // The contract passed here is deliberately none that exists: the expected text finds the row
    // by its row id alone, so these four values must leave no trace in it.
    derivatives::SplitTrd(window.context, table, s2, db::Decimal(-3), "x", "y", "z", "w");

    DerivativeTexts texts{{table}};
    texts.tag = ""
                "-"
                "";
    QCOMPARE(recorder.sent, QStringList({texts.splitDL("-3", s2), texts.splitNN("-3", s2)}));
    // The window keeps the text of the last split only, so the first one has been replaced.
    QCOMPARE(window.sqlText, recorder.sent.last());
    QCOMPARE(rowsText(db.connection(),
                      "select REPDATE, trn_qty, jdflag1 from SYSADM.DERIV where trn_slno<>0 order by rowid"),
             QStringLiteral("- -3 DL; - -3 NN"));
}

void DerivativesFlaggingTest::failedSplitLeavesTheDateAsItWas() {
    test::TestDatabase db;
    const Contract c = contractOf(worked);
    createContractTable(db, table);
    insertContractRows(db, table, c, "2 10 DL; 2 5 NN; 2 7 -; 2 -8 -; 2 -4 -");
    // The split draws its number from this sequence, so the insert fails at a point where the
    // reset, the flags of the whole legs and the cut have already been sent.
    db.run({"drop sequence SYSADM.sysdbsequence"});
    // The row ids are read along with all columns, so that a row deleted and inserted again would
    // also show as a change.
    const QString before = rowsText(db.connection(), "select rowid, * from SYSADM.DERIV order by rowid");
    Window window(db.connection());
    Recorder recorder(db.connection());

    try {
        derivatives::setBFlag(window.context, table, "02-04-2022", c.client, c.scrip, c.optiontype, c.strike);
        QFAIL("the split without its sequence must fail");
    } catch (const db::DbError& error) {
        // The error must name the contract, since a run over many contracts would otherwise not
        // tell which one failed.
        QVERIFY2(error.message().contains("client C01, security ABC, option type CE, strike 500"),
                 qPrintable(error.message()));
    }
    // The statement before the failing insert is the cut of the 5 to 2. This proves that there
    // were changes to take back; the space after the 2 keeps longer numbers from matching.
    QVERIFY(recorder.sent.size() >= 2 && recorder.sent.at(recorder.sent.size() - 2).contains("trn_qty=2 "));
    QVERIFY(recorder.sent.last().startsWith(" insert into"));
    // Even the old DL and NN, which the reset had cleared, must be back.
    QCOMPARE(rowsText(db.connection(), "select rowid, * from SYSADM.DERIV order by rowid"), before);
}

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
QTEST_GUILESS_MAIN(DerivativesFlaggingTest)
#include "test_derivatives_flagging.moc"
