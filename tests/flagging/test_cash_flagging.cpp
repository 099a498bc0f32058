// The cash flagging of one client and scrip, and its split, on a real embedded staging table.

#include "flagging/CashTable.h"
#include "flagging/FlaggingFixture.h"

#include "db/DbError.h"
#include "db/Quoting.h"
#include "flagging/cash/CashFlagging.h"

#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;
using flagging::cash::cap_setBFlag2;

namespace {

// The bare name, without the schema: the statements put SYSADM. in front of it themselves.
const QString table = QStringLiteral("TRN_JDFLAG2");

// Begins at "from" so that callers can put any select list before it and further conditions after
// it. Both values are filled in by one arg call, so a percent sign in the first is not taken for a
// placeholder.
QString groupFilter(const QString& client, const QString& scrip) {
    return QStringLiteral(" from SYSADM.TRN_JDFLAG2 where TRN_CLIENTCD='%1' and TRN_SCRIP='%2'")
        .arg(db::quoted(client), db::quoted(scrip));
}

// The group's rows in the order they were written (remainder rows last): "qty flag".
QString groupRows(test::TestDatabase& db, const QString& client, const QString& scrip) {
    return rowsText(db.connection(), QStringLiteral("select trn_qty, jdflag1") + groupFilter(client, scrip) +
                                         " order by rowid");
}

// Summed as exact decimals, because a cut must not lose or gain anything: 50 cut into 20 and 30
// still adds up to 50.
db::Decimal groupQuantity(test::TestDatabase& db, const QString& client, const QString& scrip) {
    return exactSum(db.connection(), QStringLiteral("select trn_qty") + groupFilter(client, scrip));
}

// Takes in the rowid and every column, so an added row or a change in any column shows up in a
// comparison.
QString wholeTable(test::TestDatabase& db) {
    return rowsText(db.connection(),
                    QStringLiteral("select rowid, * from SYSADM.TRN_JDFLAG2 order by rowid"));
}

// The quantity has to belong to one row only, and the rowid has to be read before a call cuts that
// row.
QString rowIdOf(test::TestDatabase& db, const QString& quantity) {
    return db.scalar(QStringLiteral("select rowid from SYSADM.TRN_JDFLAG2 where trn_qty=") + quantity);
}

} // namespace

// Covers the resulting rows, the exact texts sent and what remains after a failure. Each test
// builds its own database and table, so none depends on another having run.
class CashFlaggingTest : public QObject {
    Q_OBJECT

private slots:
    void flagsTheGroup_data();
    void flagsTheGroup();
    void remainderRowCopiesTheCutRow();
    void sendsTheDocumentedTexts_data();
    void sendsTheDocumentedTexts();
    void splitTwinsDifferOnlyInTheFlag();
    void failedSplitLeavesTheGroupAsItWas();
    void failureInsideTheCallersTransactionUndoesOnlyTheCall();
    void refusesATableNameThatIsNoPlainIdentifier();
};

// The expected rows follow one scheme. The smaller side is flagged DL whole; the larger side is
// walked by trade date until it has matched that total, the leg that crosses it is cut, and what
// is left over gets SP. Equal totals give DL throughout, a single side SP throughout.
void CashFlaggingTest::flagsTheGroup_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("scrip");
    QTest::addColumn<QString>("rows");     // "day qty rate flag" in the order inserted
    QTest::addColumn<QString>("expected"); // "qty flag" in the same order, remainder rows last
    const QString c = QStringLiteral("C01"), s = QStringLiteral("INFY");

    // Buys of 150 meet sells of 120. The 100 fits whole, the 50 would bring 150, so 20 of it stays
    // DL and 30 goes into a new SP row.
    QTest::newRow("worked example: buys larger, second buy cut")
        << c << s << "1 100 10 -; 2 50 10 -; 3 -120 10 -"
        << "100 DL; 20 DL; -120 DL; 30 SP";
    // The target is 80: the -50 fits, the -60 would reach 110, so -30 is kept and -30 split off.
    // Both pieces keep the minus sign.
    QTest::newRow("mirror: sells larger, second sell cut") << c << s << "1 80 10 -; 2 -50 10 -; 3 -60 10 -"
                                                           << "80 DL; -50 DL; -30 DL; -30 SP";
    // 100 and 50 reach 150 exactly, so no remainder row may appear and the 30 is left over whole.
    QTest::newRow("exact meet: no cut, third buy open")
        << c << s << "1 100 10 -; 2 50 10 -; 3 30 10 -; 4 -150 10 -"
        << "100 DL; 50 DL; 30 SP; -150 DL";
    // Walked in row order, the 30 would be matched first and the 50 cut to 20; by date it comes
    // last and stays open.
    QTest::newRow("legs walked in trade-date order, not in row order")
        << c << s << "3 30 10 -; 1 100 10 -; 2 50 10 -; 4 -150 10 -"
        << "30 SP; 100 DL; 50 DL; -150 DL";
    // With one side only, a single update without a condition on the quantity flags the group,
    // which is why 0 and NULL rows get SP as well.
    QTest::newRow("only buys: every unflagged row SP, zero and NULL quantities too")
        << c << s << "1 100 10 -; 2 0 10 -; 3 - 10 -"
        << "100 SP; 0 SP; - SP";
    QTest::newRow("only sells: every unflagged row SP, zero and NULL quantities too")
        << c << s << "1 -100 10 -; 2 0 10 -; 3 - 10 -"
        << "-100 SP; 0 SP; - SP";
    // Both totals are 0 and so count as equal, which gives DL and not the SP of a one-sided group.
    QTest::newRow("no legs: zero and NULL quantity rows DL") << c << s << "1 0 10 -; 2 - 10 -"
                                                             << "0 DL; - DL";
    QTest::newRow("no rows at all") << c << s << ""
                                    << "";
    QTest::newRow("equal totals: every unflagged row DL")
        << c << s << "1 100 10 -; 2 -60 10 -; 3 -40 10 -; 4 0 10 -"
        << "100 DL; -60 DL; -40 DL; 0 DL";
    // The buy total leaves out rate 0, so it is 20 against 20. The update for equal totals has no
    // rate condition and flags the 100 too.
    QTest::newRow("buy at rate 0 counts in no total, so the totals are equal")
        << c << s << "1 100 0 -; 2 20 10 -; 3 -20 10 -"
        << "100 DL; 20 DL; -20 DL";
    // The buy total is 0, yet the buys are still in the leg list, so this is not the only-sells
    // case. The target for the sells is 0: the -30 crosses it at once, keeps 0 and gives a
    // remainder of -30.
    QTest::newRow("all buys at rate 0 or NULL: first sell cut to 0, rest SP")
        << c << s << "1 100 0 -; 2 50 - -; 3 -30 10 -; 4 -40 10 -"
        << "100 DL; 50 DL; 0 DL; -40 SP; -30 SP";
    // The target is 30, so the 100 is cut to 30 with 70 left over, and the 50 is never reached by
    // the walk.
    QTest::newRow("first leg alone crosses the target") << c << s << "1 100 10 -; 2 50 10 -; 3 -30 10 -"
                                                        << "30 DL; 50 SP; -30 DL; 70 SP";
    // The opening reset clears DL where the rate is not 0, so the 100 counts as an open leg again
    // and is cut at 40.
    QTest::newRow("DL row at a nonzero rate is matched again") << c << s << "1 100 10 DL; 2 -40 10 -"
                                                               << "40 DL; -40 DL; 60 SP";
    // A rate of 0 or NULL does not satisfy "<>0", so the reset passes these rows by. Still
    // flagged, they are in no leg list, and the sell stands alone.
    QTest::newRow("DL rows at rate 0 or NULL keep DL") << c << s << "1 100 0 DL; 2 70 - DL; 3 -40 10 -"
                                                       << "100 DL; 70 DL; -40 SP";
    // The reset clears only DL and all later statements ask for a NULL flag. That leaves -30
    // against 20: the sell is cut to -20 and -10 is split off.
    QTest::newRow("SP and NN rows never change") << c << s << "1 100 10 SP; 2 50 10 NN; 3 -30 10 -; 4 20 10 -"
                                                 << "100 SP; 50 NN; -20 DL; 20 DL; -10 SP";
    QTest::newRow("single quote in client and scrip") << "O'NEIL"
                                                      << "L'OREAL"
                                                      << "1 100 10 -; 2 50 10 -; 3 -120 10 -"
                                                      << "100 DL; 20 DL; -120 DL; 30 SP";
    // The 100.5 leaves 20.2 of the 120.7 to match, and 50.25 - 20.2 = 30.05. Binary floating point
    // cannot hold these values exactly, so rounding could show in the texts.
    QTest::newRow("fractional crossing leg cut into two exact pieces")
        << c << s << "1 100.5 10 -; 2 50.25 10 -; 3 -120.7 10 -"
        << "100.5 DL; 20.2 DL; -120.7 DL; 30.05 SP";
    // 6000000000 is above 4294967295, the largest unsigned 32-bit value, and so is the remainder
    // of 5000000000.
    QTest::newRow("quantities beyond 32 bits") << c << s << "1 6000000000 10 -; 2 -1000000000 10 -"
                                               << "1000000000 DL; -1000000000 DL; 5000000000 SP";
}

void CashFlaggingTest::flagsTheGroup() {
    QFETCH(QString, client);
    QFETCH(QString, scrip);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, client, scrip, rows);
    // Neighbours: the same client in another scrip, another client in the same scrip.
    insertRows(db, client, QStringLiteral("OTHER"), QStringLiteral("1 -5 10 -"));
    insertRows(db, QStringLiteral("C02"), scrip, QStringLiteral("1 7 10 -"));
    // Read before the call, since the cut changes the quantities that are added up here.
    const db::Decimal before = groupQuantity(db, client, scrip);
    Window window(db.connection());

    cap_setBFlag2(window.context, table, client, scrip);

    QCOMPARE(groupRows(db, client, scrip), expected);
    QCOMPARE(db::decimalText(groupQuantity(db, client, scrip)), db::decimalText(before));
    // Rows of 0 or NULL are left out on purpose: after a cut the closing update asks for trn_qty>0
    // or trn_qty<0, so such a row may keep its NULL flag.
    QCOMPARE(
        db.scalar("select count(*)" + groupFilter(client, scrip) + " and jdflag1 is null and trn_qty<>0"),
        QStringLiteral("0"));
    // Each neighbour shares one key column with the group, so a statement that lacked the client
    // or the scrip condition would have flagged one of them.
    QCOMPARE(groupRows(db, client, QStringLiteral("OTHER")), QStringLiteral("-5 -"));
    QCOMPARE(groupRows(db, QStringLiteral("C02"), scrip), QStringLiteral("7 -"));
}

void CashFlaggingTest::remainderRowCopiesTheCutRow() {
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, "C01", "INFY", "1 100 10 -; 2 50 10 -; 3 -120 10 -");
    // Gives the row that will be cut values found in no other row. The REPDATE of 'old' tells a
    // copied value from the window's tag, which the remainder row must carry.
    db.run({"update SYSADM.TRN_JDFLAG2 set TRN_MKTRATE=12.5, TRN_NETRATE=12.75, TRN_ORGCLIENTID='ORG7', "
            "REPDATE='old' where trn_qty=50"});
    Window window(db.connection());

    cap_setBFlag2(window.context, table, "C01", "INFY");

    const QString columns = QStringLiteral(
        "REPDATE, TRN_SCRIP, TRN_DATE, TRN_CLIENTCD, TRN_QTY, TRN_MKTRATE, TRN_NETRATE, TRN_ORGCLIENTID, "
        "JDFLAG1, "
        "TRN_SETTNO, TRN_BALQTY, TRN_DELVSETTNO, TRN_TRNTYPE, TRN_ORDNO, TRN_TRDNO, TRN_TIME, TRN_PUR, "
        "TRN_BALPUR, TRN_SALE, TRN_BALSALE");
    // insertRows writes TRN_SLNO as 0, so the condition finds just the row the split added. Its
    // first nine columns are filled by the insert; the other eleven are not named there and stay
    // NULL, shown as "-".
    QCOMPARE(
        rowsText(db.connection(), "select " + columns + " from SYSADM.TRN_JDFLAG2 where TRN_SLNO<>0"),
        QStringLiteral("01-04-2022-30-04-2022 INFY 2022-04-02 00:00:00 C01 30 12.5 12.75 ORG7 SP - - - - - - "
                       "- - - - -"));
    // The number comes from the sequence. Only its sign is checked, so the test does not depend on
    // where the sequence starts.
    QVERIFY(db.scalar("select TRN_SLNO from SYSADM.TRN_JDFLAG2 where JDFLAG1='SP'").toLongLong() > 0);
}

namespace {

// The texts of one client and scrip of TRN_JDFLAG2, each written out once as the documentation gives it:
// the client already quoted, "@qty@" in place of the rowid of the row of that quantity.
struct CashTexts {
    // Put into the texts as it stands, so a client with a quote must be given with the quote
    // doubled. The texts are compared character by character: runs of blanks and the mixed case of
    // column names have to stay.
    QString c;
    QString s = QStringLiteral("INFY");

    // Sent before the totals and leg lists are read; otherwise rows flagged DL by an earlier run
    // would be missing from them, as they ask for a NULL flag.
    QString reset() const {
        return " update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1=null where "
               " trn_clientcd='" +
               c + "' and trn_scrip='" + s + "' AND TRN_MKTRATE <>0 and jdflag1='DL'";
    }
    // The one query of the opening with a rate condition: buys at rate 0 or NULL are not counted
    // here, although the leg list still returns them.
    QString buyTotal() const {
        return "select NVL(sum(abs(trn_qty)),0) from SYSADM."
               "TRN_JDFLAG2"
               " where "
               " trn_qty>0 and trn_clientcd='" +
               c + "' and trn_scrip='" + s + "' AND TRN_MKTRATE <>0   and jdflag1 IS NULL   ";
    }
    // The QString around the first piece is needed because two plain character pointers cannot be
    // added. The order by date is what decides which leg gets cut.
    QString legs(const char* sign) const {
        return QString(" select rowid,trn_qty from SYSADM."
                       "TRN_JDFLAG2"
                       " where "
                       " trn_qty") +
               sign + "0 and trn_clientcd='" + c + "' and trn_scrip='" + s +
               "'   and jdflag1 IS NULL  "
               " order by TRn_DATE ";
    }
    QString sellTotal() const {
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM."
               "TRN_JDFLAG2"
               " where "
               " trn_qty<0 and trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'  and jdflag1 IS NULL  ";
    }
    // R and the four queries every call sends first.
    QStringList opening() const { return {reset(), buyTotal(), legs(">"), sellTotal(), legs("<")}; }

    QString buysOnly() const { // G1
        return " update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='SP' "
               " where  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  ";
    }
    QString sellsOnly() const { // G2
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='SP' where "
               "  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'    and jdflag1 IS NULL  ";
    }
    // Has no condition on the sign, so one update settles both sides and the rows of 0 or NULL.
    QString equalTotals() const { // G3
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL' where "
               " trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  ";
    }
    // The sign condition keeps the buys open, since they still have to be walked leg by leg.
    QString sellsWhole() const { // SS, buys larger
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL' where TRN_CLIENTCD='" +
               c +
               "'"
               "  and trn_scrip='" +
               s + "' and trn_qty<0     and jdflag1 IS NULL  ";
    }
    QString buysWhole() const { // SS, sells larger
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL' where "
               "  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  and trn_qty>0      ";
    }
    // Addresses the row by its rowid alone, so it needs neither client nor scrip and can be
    // static.
    static QString legWhole(const QString& rowId) { // M
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL' where rowid='" +
               rowId + "'";
    }
    // Sets the flag and the smaller quantity in one statement. It is sent before the split, so the
    // split cannot read the old quantity from the row and gets its remainder as a number.
    static QString cutBuy(const QString& part, const QString& rowId) { // CB
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL',trn_qty=" +
               part + "  where rowid='" + rowId + "'";
    }
    static QString cutSell(const QString& part, const QString& rowId) { // CS
        return " update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='DL',trn_qty=" +
               part + " where rowid='" + rowId + "'";
    }
    // CAP_SplitTrd2; CAP_SplitTrd with the flag piece " 'DL',TRN_orgclientid".
    static QString split(const QString& quantity, const QString& rowId,
                         const QString& flagPiece = QStringLiteral(" 'SP',TRN_orgclientid")) {
        // The new row copies scrip, date, client, rates and original client from the cut row, but
        // takes its tag, number, quantity and flag from the statement.
        return " insert into SYSADM."
               "TRN_JDFLAG2"
               "(REPDATE,TRN_SCRIP,trN_date,TRN_CLIENTCD ,trn_slno,trn_qty,"
               " TRN_MKTRATE,TRN_NETRATE,"
               "JDFLAG1,TRN_orgclientid)"
               " select '"
               "01-04-2022"
               "-"
               "30-04-2022"
               "' repdate,TRN_SCRIP,trN_date,TRN_CLIENTCD,SYSADM.sysdbsequence.nextval," +
               quantity +
               ","
               " TRN_MKTRATE,TRN_NETRATE," +
               flagPiece +
               " From SYSADM."
               "TRN_JDFLAG2"
               " where rowid='" +
               rowId + "'";
    }
    // Comes after the walk and flags the buys it did not reach. The remainder row already has its
    // flag from the insert, so the NULL condition passes it by.
    QString buysOpen() const { // FB
        return "update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='SP' where "
               "  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  and trn_qty>0  ";
    }
    QString sellsOpen() const { // FS
        return " update SYSADM."
               "TRN_JDFLAG2"
               " set jdflag1='SP' where TRN_CLIENTCD='" +
               c +
               "'"
               " and trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL   AND  trn_qty<0  ";
    }
};

} // namespace

void CashFlaggingTest::sendsTheDocumentedTexts_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("expected");

    const CashTexts c01{"C01"};
    // Ten statements in all: five to open, then the smaller side, the whole leg, the cut, the
    // split and the closing update. That last one is sent even though no buy is left open here.
    QTest::newRow("worked example: buys larger, second buy cut")
        << "C01"
        << "1 100 10 -; 2 50 10 -; 3 -120 10 -"
        << c01.opening() + QStringList{c01.sellsWhole(), CashTexts::legWhole("@100@"),
                                       CashTexts::cutBuy("20", "@50@"), CashTexts::split("30", "@50@"),
                                       c01.buysOpen()};
    QTest::newRow("mirror: sells larger, second sell cut")
        << "C01"
        << "1 80 10 -; 2 -50 10 -; 3 -60 10 -"
        << c01.opening() + QStringList{c01.buysWhole(), CashTexts::legWhole("@-50@"),
                                       CashTexts::cutSell("-30", "@-60@"), CashTexts::split("-30", "@-60@"),
                                       c01.sellsOpen()};
    // The texts hold the doubled quote while the call is given O'NEIL, so these cases also show
    // that the call does the quoting.
    const CashTexts oneil{"O''NEIL"};
    QTest::newRow("G1: buy legs only") << "O'NEIL"
                                       << "1 100 10 -" << oneil.opening() + QStringList{oneil.buysOnly()};
    QTest::newRow("G2: sell legs only") << "O'NEIL"
                                        << "1 -100 10 -" << oneil.opening() + QStringList{oneil.sellsOnly()};
    QTest::newRow("G3: equal totals")
        << "O'NEIL"
        << "1 100 10 -; 2 -100 10 -" << oneil.opening() + QStringList{oneil.equalTotals()};
    // Without any rows both totals are 0, and the update for equal totals is still sent though it
    // changes nothing.
    QTest::newRow("G3: no legs at all") << "O'NEIL"
                                        << "" << oneil.opening() + QStringList{oneil.equalTotals()};
}

// Every text sent, in order; the window's SqlText holds the split's insert, or nothing without a cut.
void CashFlaggingTest::sendsTheDocumentedTexts() {
    QFETCH(QString, client);
    QFETCH(QString, rows);
    QFETCH(QStringList, expected);
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, client, "INFY", rows);
    expected = withRowIds(db, table, expected);
    Window window(db.connection());
    // Created after the rowids have been looked up, or those queries would stand among the
    // recorded texts.
    Recorder recorder(db.connection());

    cap_setBFlag2(window.context, table, client, "INFY");

    QCOMPARE(recorder.sent, expected);
    QCOMPARE(window.sqlText, splitText(expected));
}

void CashFlaggingTest::splitTwinsDifferOnlyInTheFlag() {
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, "C01", "INFY", "1 -90 10 -");
    const QString s1 = rowIdOf(db, "-90");
    Window window(db.connection());
    Recorder recorder(db.connection());

    // The last two arguments have no effect on the text, which finds its row by rowid; the odd
    // values here prove it.
    flagging::cash::CAP_SplitTrd2(window.context, table, s1, db::Decimal(-30), "ignored", "ignored");
    flagging::cash::CAP_SplitTrd(window.context, table, s1, db::Decimal(-30), "C01", "INFY");

    QCOMPARE(recorder.sent, QStringList({CashTexts::split("-30", s1),
                                         CashTexts::split("-30", s1, " 'DL',TRN_orgclientid")}));
    // Each split overwrites the window's SqlText, so only the second text is left.
    QCOMPARE(window.sqlText, recorder.sent.last());
    // A split by itself only inserts. Reducing the source row is a separate statement of the
    // flagging call, so the two calls here add a row each.
    QCOMPARE(rowsText(db.connection(),
                      "select trn_qty, jdflag1 from SYSADM.TRN_JDFLAG2 where TRN_SLNO<>0 order by rowid"),
             QStringLiteral("-30 SP; -30 DL"));
}

void CashFlaggingTest::failedSplitLeavesTheGroupAsItWas() {
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, "C01", "INFY", "1 100 10 -; 2 50 10 -; 3 -120 10 -");
    // The split draws its number from this sequence, so the call fails halfway, after the reset,
    // the sells, the whole leg and the cut have already changed rows.
    db.run({"drop sequence SYSADM.sysdbsequence"});
    const QString before = wholeTable(db);
    Window window(db.connection());
    Recorder recorder(db.connection());

    try {
        cap_setBFlag2(window.context, table, "C01", "INFY");
        QFAIL("the split without its sequence must fail");
    } catch (const db::DbError& error) {
        // The message has to name the group that failed, while the database's own text is kept
        // apart and names the sequence.
        QVERIFY2(error.message().contains("client C01, scrip INFY"), qPrintable(error.message()));
        QVERIFY2(error.databaseText().contains("sysdbsequence"), qPrintable(error.databaseText()));
    }
    // The cut was sent and the split's insert was the statement that failed.
    QVERIFY(recorder.sent.size() >= 2 && recorder.sent.at(recorder.sent.size() - 2).contains("trn_qty=20"));
    QVERIFY(recorder.sent.last().startsWith(" insert into"));
    // The earlier updates must all be undone, the cut of the 50 included, and no transaction may
    // be left open on the connection.
    QCOMPARE(wholeTable(db), before);
    QVERIFY(!db.connection().inTransaction());
}

void CashFlaggingTest::failureInsideTheCallersTransactionUndoesOnlyTheCall() {
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, "C01", "INFY", "1 100 10 -; 2 50 10 -; 3 -120 10 -");
    insertRows(db, "C02", "INFY", "1 10 10 -");
    db.run({"drop sequence SYSADM.sysdbsequence"});
    const QString group = groupRows(db, "C01", "INFY");
    Window window(db.connection());

    db.connection().begin();
    // C02 has a single buy, so nothing is split and the missing sequence does not matter.
    cap_setBFlag2(window.context, table, "C02", "INFY");
    // The failing call may take back its own changes only; rolling back the whole transaction
    // would lose the flag just set for C02.
    QVERIFY_THROWS_EXCEPTION(db::DbError, cap_setBFlag2(window.context, table, "C01", "INFY"));
    QVERIFY(db.connection().inTransaction());
    db.connection().commit();

    // Read after the commit: the 10 has kept its SP, and the rows of C01 are as they were before
    // the transaction.
    QCOMPARE(groupRows(db, "C02", "INFY"), QStringLiteral("10 SP"));
    QCOMPARE(groupRows(db, "C01", "INFY"), group);
}

void CashFlaggingTest::refusesATableNameThatIsNoPlainIdentifier() {
    test::TestDatabase db;
    createStagingTable(db);
    insertRows(db, "C01", "INFY", "1 100 10 -");
    Window window(db.connection());
    Recorder recorder(db.connection());

    // The name becomes part of the statement text, where it cannot be bound as a value, so it has
    // to be checked before anything is sent.
    QVERIFY_THROWS_EXCEPTION(util::Refusal,
                             cap_setBFlag2(window.context, "TRN_JDFLAG2 set jdflag1='DL' --", "C01", "INFY"));
    // A name with the schema in front is refused as well: the dot makes it more than a plain
    // identifier.
    QVERIFY_THROWS_EXCEPTION(util::Refusal,
                             flagging::cash::CAP_SplitTrd2(window.context, "SYSADM.TRN_JDFLAG2", "1",
                                                           db::Decimal(1), "C01", "INFY"));
    // The empty list shows that both refusals came before the first statement, the reset included.
    QCOMPARE(recorder.sent, QStringList());
    QCOMPARE(groupRows(db, "C01", "INFY"), QStringLiteral("100 -"));
}

QTEST_GUILESS_MAIN(CashFlaggingTest)
#include "test_cash_flagging.moc"
