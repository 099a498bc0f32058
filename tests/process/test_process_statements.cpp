/*
 * Carries out the whole Process run over one client's trades on an embedded database and compares
 * the SQL it sends, text by text and in order, with lists written out beforehand. The data
 * function supplies two lists: one for a database without output tables, one for a second run that
 * finds the first run's tables. A trace hook, set just before the measured run, collects what is
 * sent. The expected texts are constants built from one another, so their order of definition
 * matters. The summary and the archived rows are checked last, so right texts with a wrong outcome
 * fail too.
 */
#include "process/ProcessRun.h"
#include "process/TradeMaster.h"

#include <QTest>

using namespace brenvik;

// The texts a Process run sends are its contract with the Oracle server: every blank and letter counts.
// They are written out here piece by piece, as the run's documentation gives them.
class TestProcessStatements : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row added here.
    void sendsTheDocumentedTexts_data();
    void sendsTheDocumentedTexts();
};

namespace {

// Both dates are built into texts below, so they must stay defined above them. Other texts hold
// the period written out: fundFlagNotY has both dates, and the archive's name ends in 30042022,
// the to-date without its dashes. A change of period has to reach those as well.
const QString from = QStringLiteral("01-04-2022");
const QString to = QStringLiteral("30-04-2022");

// The name goes in as given, because upper() folds it in the database. Two blanks stand before
// "and owner", and one after the last bracket.
QString probe(const QString& table) {
    return "select table_name from dba_tab_columns where table_name=upper('" + table + "')" +
           "  and owner=upper('" + "SYSADM" + "') ";
}

// Both ends of the period are included, and only trades with fund_flag 'Y' are copied.
const QString snapshot =
    QStringLiteral(
        " create  TABLE SYSADM.TRNMAST_GREEK  as select * from sysadm.trnmast where  fund_flag ='Y' and"
        "  TRN_DATE >=  TO_DATE('") +
    from + "','DD-MM-YYYY')AND TRN_DATE <=TO_DATE('" + to + "','DD-MM-YYYY')  ";

// The staging statement's pieces, as the table of its four branches gives them.
const QString headA = "' repdate,  TRN_SCRIP,TRN_DATE,'NN' TRN_SETTNO,TRN_CLIENTCD,0 TRN_SLNO,SUM(TRN_QTY) "
                      "TRN_QTY,SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE "
                      ",SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";
// Unlike headA, this gives SUM(TRN_QTY) no alias. A union takes its column names from its first
// branch, so the alias in headA is what names the staging table's TRN_QTY column.
const QString headB = "' repdate, TRN_SCRIP,TRN_DATE,'NN' TRN_SETTNO,TRN_CLIENTCD,0 "
                      "TRN_SLNO,SUM(TRN_QTY),SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE "
                      ",SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";
// The same as headB except for 'DL' instead of 'NN' as TRN_SETTNO.
const QString headC = "' repdate, TRN_SCRIP,TRN_DATE,'DL' TRN_SETTNO,TRN_CLIENTCD,0 "
                      "TRN_SLNO,SUM(TRN_QTY),SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE "
                      ",SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";
// Rows of the two 'NN' branches start out flagged 'NN', while the 'DL' branches start at NULL.
// That is why pairList, which looks for NULL, never lists a pair for its 'NN' rows alone.
const QString tailA =
    " 'NORMAL' TRN_DELVSETTNO, 'NN' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,0 TRN_BALPUR,0 "
    "TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID,'NN' AS JDFLAG1 FROM SYSADM.TRNMAST_GREEK "
    "T,SYSADM.partymst p ";
const QString tailB =
    " 'NORMAL' TRN_DELVSETTNO, 'DL' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,0 TRN_BALPUR,0 "
    "TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID,NULL AS JDFLAG1 FROM SYSADM.TRNMAST_GREEK "
    "T,SYSADM.partymst p ";
// Differs from tailB by one blank, before NULL. Merging the two would break the match for one of
// the 'DL' branches.
const QString tailC =
    " 'NORMAL' TRN_DELVSETTNO, 'DL' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,0 TRN_BALPUR,0 "
    "TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID, NULL AS JDFLAG1 FROM SYSADM.TRNMAST_GREEK "
    "T,SYSADM.partymst p ";
const QString rangeA = "','DD-MM-YYYY')AND TRN_DATE <=TO_DATE('";
// rangeA with a blank before AND; only the second branch uses it.
const QString rangeB = "','DD-MM-YYYY') AND TRN_DATE <=TO_DATE('";
const QString endA =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='NN' AND TRN_QTY <0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE";
// The trailing blank meets the one that opens " Union All ", so two blanks stand there. endA and
// endD stop right after TRN_DATE.
const QString endB =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='NN' AND TRN_QTY >0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE ";
// The only end with a blank before its AND TRN_BROKTYPE.
const QString endC =
    "','DD-MM-YYYY') AND TRN_BROKTYPE ='DL' AND TRN_QTY <0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE ";
const QString endD =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='DL' AND TRN_QTY >0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE";

// The pieces fit only in this order: head begins with the quote that closes the period tag, and
// range with the quote that closes the from-date. With the dates above, a branch starts with
// SELECT '01-04-2022-30-04-2022' repdate.
QString branch(const QString& head, const QString& tail, const QString& range, const QString& end) {
    return " SELECT '" + from + "-" + to + head + tail +
           " WHERE trn_clientcd=par_code    AND   TRN_DATE >=TO_DATE('" + from + range + to + end;
}

// The branches come as 'NN' sells, 'NN' buys, 'DL' sells, 'DL' buys. Each gives one row per
// client, scrip and day, so a day's sells and buys stay in separate rows instead of being netted.
const QString staging =
    QStringLiteral(" CREATE TABLE SYSADM.TRN_JDFLAG2   AS ") + branch(headA, tailA, rangeA, endA) +
    " Union All " + branch(headB, tailA, rangeB, endB) + " Union All " + branch(headC, tailB, rangeA, endC) +
    " Union All " + branch(headC, tailC, rangeA, endD);

// This check reads DBA_TABLES with the names already in capitals, so probe(), which reads
// dba_tab_columns, cannot stand in for it.
const QString stagingProbe =
    " SELECT TABLE_NAME FROM DBA_TABLES WHERE TABLE_NAME='TRN_JDFLAG2' AND OWNER='SYSADM' ";
const QString stagingIndex =
    " CREATE INDEX SYSADM.TRN_JDFLAG2_IDX  ON SYSADM.TRN_JDFLAG2(TRN_CLIENTCD,TRN_SCRIP,TRN_DATE) ";
// There is no filter on JDFLAG1, so 'NN' rows count towards the sum as well.
const QString zeroSum =
    QStringLiteral("select sum(trn_qty),trn_clientcd ,trn_scrip from SYSADM.TRN_JDFLAG2  group by "
                   "trn_clientcd ,trn_scrip ") +
    " HAVING SUM(TRN_QTY) = 0 ";
// The quote in O'NEIL is doubled to stay inside the SQL literal. The update does not look at the
// present flag, so it turns the pair's 'NN' rows to 'DL' too.
const QString markPair = QStringLiteral("UPDATE SYSADM.TRN_JDFLAG2  SET JDFLAG1 ='DL' WHERE trn_clientcd='") +
                         "O''NEIL" + "' AND trn_scrip='" + "ZS" + "' ";
// Sent after the marking: a pair marked whole has no NULL flag left and drops out of this list.
const QString pairList =
    "select distinct trn_clientcd,trn_scrip from SYSADM.TRN_JDFLAG2  WHERE JDFLAG1 IS NULL ";
const QString dropArchive = QStringLiteral(" DROP TABLE  SYSADM.TRN_JDFLAG2_") + "30042022" + " ";
// Not one of the run's own texts: the rows of the archive about to be replaced, for its summary.
const QString archiveRows = "select count(*) from SYSADM.TRN_JDFLAG2_30042022";
const QString archive = QStringLiteral(" CREATE TABLE  SYSADM.TRN_JDFLAG2_") + "30042022" +
                        "  AS  SELECT * FROM  SYSADM.TRN_JDFLAG2   ";

// On the embedded database, before the staging table commits: no day summed beyond the largest number.
const QString stagedSums =
    "select TRN_CLIENTCD || '', TRN_SCRIP || '', substr(TRN_DATE, 1, 10), TRN_SETTNO, case when TRN_QTY < 0 "
    "then 'sells' else 'buys' end, col, (case col when 'TRN_QTY' then TRN_QTY when 'TRN_MKTRATE' then "
    "TRN_MKTRATE else TRN_NETRATE end) || '' from (select *, case when TRN_QTY not between "
    "-1.7976931348623157e308 and 1.7976931348623157e308 then 'TRN_QTY' when TRN_MKTRATE not between "
    "-1.7976931348623157e308 and 1.7976931348623157e308 then 'TRN_MKTRATE' when TRN_NETRATE not between "
    "-1.7976931348623157e308 and 1.7976931348623157e308 then 'TRN_NETRATE' end col from SYSADM.TRN_JDFLAG2) "
    "where col is not null limit 6";

// The report's reads, asked for on the embedded database as soon as their data is final (read beside the
// later steps): the trades not taken once the snapshot is committed, the flags before the archive.
const QString clientsMissing =
    "SELECT (SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK) - (SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK T WHERE "
    "T.TRN_CLIENTCD IN (SELECT p.par_code FROM SYSADM.partymst p)) FROM DUAL";
// NULL is tested by itself because NULL <> 'Y' is not true in SQL, and those trades would go
// uncounted. The count reads trnmast, since the snapshot holds only 'Y' trades.
const QString fundFlagNotY = "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE >= "
                             "TO_DATE('01-04-2022','DD-MM-YYYY') AND TRN_DATE <= "
                             "TO_DATE('30-04-2022','DD-MM-YYYY') AND (fund_flag IS NULL OR fund_flag <> 'Y')";
// GROUP BY gathers NULL flags into a group of their own, so rows left without a flag are counted
// too.
const QString flagCounts = "select JDFLAG1, count(*) from SYSADM.TRN_JDFLAG2 group by JDFLAG1";
const QString groupCount =
    "select count(*) from (select distinct TRN_CLIENTCD, TRN_SCRIP from SYSADM.TRN_JDFLAG2)";

} // namespace

void TestProcessStatements::sendsTheDocumentedTexts_data() {
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<QStringList>("expected");

    // The snapshot's name is probed twice even when there is nothing to drop: once before the drop
    // would go, once before the create.
    QTest::newRow("fresh database: nothing to drop") << false
                                                     << QStringList{probe("TRNMAST_GREEK"),
                                                                    probe("TRNMAST_GREEK"),
                                                                    snapshot,
                                                                    stagingProbe,
                                                                    staging,
                                                                    stagingIndex,
                                                                    stagedSums,
                                                                    clientsMissing,
                                                                    fundFlagNotY,
                                                                    zeroSum,
                                                                    markPair,
                                                                    pairList,
                                                                    flagCounts,
                                                                    groupCount,
                                                                    probe("TRN_JDFLAG2_30042022"),
                                                                    archive};
    // Four texts more than the fresh run: a drop for each of the three tables, and archiveRows,
    // which has to go before dropArchive while there are still rows to count.
    QTest::newRow("after an earlier run: every table replaced")
        << true
        << QStringList{probe("TRNMAST_GREEK"),
                       QStringLiteral(" drop  TABLE SYSADM.TRNMAST_GREEK "),
                       probe("TRNMAST_GREEK"),
                       snapshot,
                       stagingProbe,
                       QStringLiteral("DROP TABLE SYSADM.TRN_JDFLAG2"),
                       staging,
                       stagingIndex,
                       stagedSums,
                       clientsMissing,
                       fundFlagNotY,
                       zeroSum,
                       markPair,
                       pairList,
                       flagCounts,
                       groupCount,
                       probe("TRN_JDFLAG2_30042022"),
                       archiveRows,
                       dropArchive,
                       archive};
}

void TestProcessStatements::sendsTheDocumentedTexts() {
    QFETCH(bool, earlierRun);
    QFETCH(QStringList, expected);

    // One pair that sums to zero over the period, its 'NN' sell included: the run flags it whole and has no
    // pair left for the cash flagging, so every text below is the run's own.
    test::TestDatabase database;
    test::createTradeTables(database, {QStringLiteral("O'NEIL")});
    // These stage three rows, 100 and -60 under 'DL' and -40 under 'NN', and 100 - 60 - 40 = 0.
    test::addTrades(database, {{QStringLiteral("O'NEIL"), QStringLiteral("ZS"), "04-04-2022", 100, "DL"},
                               {QStringLiteral("O'NEIL"), QStringLiteral("ZS"), "05-04-2022", -60, "DL"},
                               {QStringLiteral("O'NEIL"), QStringLiteral("ZS"), "06-04-2022", -40, "NN"}});
    // The window's SqlText: the sink keeps the last text the run built.
    QString sqlText;
    process::RunContext context(database.connection(), from, to);
    context.flagging.statementBuilt = [&sqlText](const QString& sql) { sqlText = sql; };
    process::ProcessRun run;
    // This run comes before the trace hook is set, so its statements stay out of the list; only
    // the tables it leaves matter.
    if (earlierRun)
        run.run(context);

    QStringList sent;
    database.connection().setTraceHook([&sent](const QString& sql) { sent.append(sql); });
    const process::ProcessSummary summary = run.run(context);

    // On the embedded database the check of the trades' values comes first; the run's texts follow it.
    QVERIFY2(!sent.isEmpty() && sent.takeFirst().startsWith("select rid, col, case col when 'TRN_DATE'"),
             "the check of the trades' values comes first");
    // QCOMPARE leaves the test on a mismatch, so the loop below cannot index past the end of the
    // expected list.
    QCOMPARE(sent.size(), expected.size());
    for (qsizetype i = 0; i < sent.size(); ++i)
        QCOMPARE(sent[i], expected[i]);
    QCOMPARE(summary.groupsMarked, std::size_t(1));
    QCOMPARE(summary.pairs.listed, std::size_t(0));
    // The sink last heard of the marking update: pairList and the archive's statements are sent
    // later without passing through it.
    QCOMPARE(sqlText, markPair);
    // All three staged rows reach the archive as 'DL', the one that began as 'NN' included.
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022 WHERE JDFLAG1 = 'DL'"), "3");
}

QTEST_GUILESS_MAIN(TestProcessStatements)
#include "test_process_statements.moc"
