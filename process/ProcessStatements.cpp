/*
 * Builds the SQL texts of the Process run without sending them. They depend on one another in
 * order: the snapshot is taken from trnmast, the staging table is built from the snapshot and
 * partymst, the marking and the pair list work on the staging table's JDFLAG1, and the archive
 * copies that table. Dates and codes go through db::quoted before they enter a literal. The
 * constants at the top are fragments that createStaging joins, so their quotes and spaces must fit
 * together.
 */
#include "process/ProcessStatements.h"

#include "db/Quoting.h"
#include "flagging/Names.h"

#include <array>

namespace brenvik::process::statements {

namespace {

// Starts by closing the literal that holds the period. The rates are averages weighted by
// quantity: -10 at 100 and -30 at 200 give (1000 + 6000) / 40 = 175.
const char headA[] =
    "' repdate,  TRN_SCRIP,TRN_DATE,'NN' TRN_SETTNO,TRN_CLIENTCD,0 TRN_SLNO,SUM(TRN_QTY) TRN_QTY,"
    "SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE ,"
    "SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";
// SUM(TRN_QTY) needs no alias here: a UNION ALL takes its column names from its first branch,
// which uses headA.
const char headB[] = "' repdate, TRN_SCRIP,TRN_DATE,'NN' TRN_SETTNO,TRN_CLIENTCD,0 TRN_SLNO,SUM(TRN_QTY),"
                     "SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE ,"
                     "SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";
const char headC[] = "' repdate, TRN_SCRIP,TRN_DATE,'DL' TRN_SETTNO,TRN_CLIENTCD,0 TRN_SLNO,SUM(TRN_QTY),"
                     "SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE ,"
                     "SUM(ABS(TRN_QTY)*TRN_NETRATE)/SUM(ABS(TRN_QTY)) TRN_NETRATE ,0 TRN_BALQTY,";

// JDFLAG1 starts as 'NN' here, which keeps these rows out of unflaggedPairs; tailB and tailC start
// it as NULL.
const char tailA[] =
    " 'NORMAL' TRN_DELVSETTNO, 'NN' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,"
    "0 TRN_BALPUR,0 TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID,'NN' AS JDFLAG1 "
    "FROM SYSADM.TRNMAST_GREEK T,SYSADM.partymst p ";
const char tailB[] =
    " 'NORMAL' TRN_DELVSETTNO, 'DL' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,"
    "0 TRN_BALPUR,0 TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID,NULL AS JDFLAG1 "
    "FROM SYSADM.TRNMAST_GREEK T,SYSADM.partymst p ";
const char tailC[] =
    " 'NORMAL' TRN_DELVSETTNO, 'DL' TRN_TRNTYPE, 0 TRN_ORDNO,0 TRN_TRDNO,0 TRN_TIME,0 TRN_PUR,"
    "0 TRN_BALPUR,0 TRN_SALE, 0 TRN_BALSALE, 'NORMAL' TRN_ORGCLIENTID, NULL AS JDFLAG1 "
    "FROM SYSADM.TRNMAST_GREEK T,SYSADM.partymst p ";

// Closes the from-date and opens the to-date; both comparisons include the date itself.
const char rangeA[] = "','DD-MM-YYYY')AND TRN_DATE <=TO_DATE('";
const char rangeB[] = "','DD-MM-YYYY') AND TRN_DATE <=TO_DATE('";

// The strict signs here and in the other ends keep sells and buys apart and leave out rows of
// quantity 0, so SUM(ABS(TRN_QTY)), the divisor of the rates, does not come to 0.
const char endA[] =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='NN' AND TRN_QTY <0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE";
const char endB[] =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='NN' AND TRN_QTY >0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE ";
const char endC[] =
    "','DD-MM-YYYY') AND TRN_BROKTYPE ='DL' AND TRN_QTY <0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE ";
const char endD[] =
    "','DD-MM-YYYY')AND TRN_BROKTYPE ='DL' AND TRN_QTY >0  GROUP BY T.TRN_SCRIP  ,TRN_CLIENTCD,TRN_DATE";

// One branch per brokerage type and side: 'NN' sells, 'NN' buys, 'DL' sells, 'DL' buys.
struct Branch {
    const char* head;
    const char* tail;
    const char* range;
    const char* end;
};
// The headA branch must stay first, since it names the quantity column for the whole table. The
// type in a branch's end must agree with the one in its head and tail.
const std::array<Branch, 4> branches{{
    {headA, tailA, rangeA, endA},
    {headB, tailA, rangeB, endB},
    {headC, tailB, rangeA, endC},
    {headC, tailC, rangeA, endD},
}};

// The name stands in the SQL as an identifier, where quoting for a literal does not apply, so it
// goes through requireTableName instead.
QString archiveTable(const QString& digits) {
    return db::requireTableName(QString::fromLatin1(flagging::names::archivePrefix) + digits);
}

} // namespace

QString periodTrades(const QString& fromDate, const QString& toDate) {
    return QStringLiteral("select * from sysadm.trnmast where TRN_DATE >= TO_DATE('%1','DD-MM-YYYY') AND "
                          "TRN_DATE <= TO_DATE('%2','DD-MM-YYYY')")
        .arg(db::quoted(fromDate), db::quoted(toDate));
}

QString clientCodes() {
    return QStringLiteral("select par_code from SYSADM.partymst");
}

QString dropSnapshot() {
    return QStringLiteral(" drop  TABLE SYSADM.TRNMAST_GREEK ");
}

// Takes just the trades with fund_flag 'Y', unlike periodTrades, which reads the period's trades
// whatever their flag.
QString createSnapshot(const QString& fromDate, const QString& toDate) {
    return QStringLiteral(
               " create  TABLE SYSADM.TRNMAST_GREEK  as select * from sysadm.trnmast where  fund_flag ='Y' "
               "and  TRN_DATE >=  TO_DATE('") +
           db::quoted(fromDate) + QStringLiteral("','DD-MM-YYYY')AND TRN_DATE <=TO_DATE('") +
           db::quoted(toDate) + QStringLiteral("','DD-MM-YYYY')  ");
}

// The names are in upper case because Oracle's dictionary stores unquoted names that way.
QString stagingTableProbe() {
    return QStringLiteral(
        " SELECT TABLE_NAME FROM DBA_TABLES WHERE TABLE_NAME='TRN_JDFLAG2' AND OWNER='SYSADM' ");
}

QString dropStaging() {
    return QStringLiteral("DROP TABLE SYSADM.TRN_JDFLAG2");
}

QString createStaging(const QString& fromDate, const QString& toDate) {
    const QString from = db::quoted(fromDate);
    const QString to = db::quoted(toDate);
    QString sql = QStringLiteral(" CREATE TABLE SYSADM.TRN_JDFLAG2   AS ");
    // UNION ALL keeps rows that happen to be alike, where a plain UNION would merge them and
    // change the sums. A branch gives one row per scrip, client and date it finds, with the
    // from-date, a hyphen and the to-date as repdate.
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const Branch& branch = branches[i];
        if (i > 0)
            sql += QStringLiteral(" Union All ");
        sql += QStringLiteral(" SELECT '") + from + QLatin1Char('-') + to + QLatin1String(branch.head) +
               QLatin1String(branch.tail) +
               QStringLiteral(" WHERE trn_clientcd=par_code    AND   TRN_DATE >=TO_DATE('") + from +
               QLatin1String(branch.range) + to + QLatin1String(branch.end);
    }
    return sql;
}

// Client and scrip lead the index, matching the conditions of the marking updates.
QString createStagingIndex() {
    return QStringLiteral(
        " CREATE INDEX SYSADM.TRN_JDFLAG2_IDX  ON SYSADM.TRN_JDFLAG2(TRN_CLIENTCD,TRN_SCRIP,TRN_DATE) ");
}

// Sums across types and sides: rows of -40, -10 and 50 for one client and scrip give 0, so the
// pair is returned.
QString zeroSumGroups() {
    return QStringLiteral(
               "select sum(trn_qty),trn_clientcd ,trn_scrip from SYSADM.TRN_JDFLAG2  group by trn_clientcd "
               ",trn_scrip ") +
           QStringLiteral(" HAVING SUM(TRN_QTY) = 0 ");
}

QString markGroup(const QString& client, const QString& scrip) {
    return QStringLiteral("UPDATE SYSADM.TRN_JDFLAG2  SET JDFLAG1 ='DL' WHERE trn_clientcd='") +
           db::quoted(client) + QStringLiteral("' AND trn_scrip='") + db::quoted(scrip) +
           QStringLiteral("' ");
}

// The values are bound client first, then scrip. The markers stand without quotes, since a quoted
// ? would be plain text.
QString markGroupPrepared() {
    return QStringLiteral(
        "UPDATE SYSADM.TRN_JDFLAG2  SET JDFLAG1 ='DL' WHERE trn_clientcd=? AND trn_scrip=?");
}

// Meant to follow the marking, which fills JDFLAG1 for the zero-sum pairs and so keeps them off
// this list. Without an ORDER BY, the order of the pairs is up to the database.
QString unflaggedPairs() {
    return QStringLiteral(
        "select distinct trn_clientcd,trn_scrip from SYSADM.TRN_JDFLAG2  WHERE JDFLAG1 IS NULL ");
}

QString archiveRows(const QString& digits) {
    return QStringLiteral("select count(*) from SYSADM.") + archiveTable(digits);
}

QString dropArchive(const QString& digits) {
    return QStringLiteral(" DROP TABLE  SYSADM.") + archiveTable(digits) + QStringLiteral(" ");
}

// Copies the flags as they are at that moment, and fails if the table exists, so an archive of the
// same name has to be dropped first.
QString createArchive(const QString& digits) {
    return QStringLiteral(" CREATE TABLE  SYSADM.") + archiveTable(digits) +
           QStringLiteral("  AS  SELECT * FROM  SYSADM.TRN_JDFLAG2   ");
}

} // namespace brenvik::process::statements
