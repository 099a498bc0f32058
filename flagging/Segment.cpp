/*
 * Describes the cash and contract segments as data and turns such a description into SQL: the list
 * of groups for the described walk, and the leg queries, count and parameterised updates for the
 * bulk engine. Both routes draw on the same key columns and conditions, so a change to a segment's
 * description reaches both.
 */
#include "flagging/Segment.h"

#include "db/Quoting.h"
#include "flagging/Names.h"

namespace brenvik::flagging {

Segment cashSegment() {
    namespace flag = flagging::names::flag;
    Segment segment;
    segment.flags = {flag::DL, flag::SP};
    segment.keyColumns = {QStringLiteral("trn_clientcd"), QStringLiteral("trn_scrip")};
    segment.dateColumn = QStringLiteral("TRN_DATE");
    segment.rateColumn = QStringLiteral("TRN_MKTRATE");
    segment.rateZeroBuysCount = false;
    segment.groupsToFlag = QStringLiteral("jdflag1 is null");
    // Wider than the group condition, as it adds the rows the cash reset would clear. A group with
    // nothing but 'DL' rows at a rate is therefore read by the legs query though it isn't listed.
    segment.rowsTaken = QStringLiteral("jdflag1 is null or (jdflag1='DL' and TRN_MKTRATE <>0)");
    return segment;
}

Segment contractSegment(const QString& tradeDate) {
    namespace flag = flagging::names::flag;
    Segment segment;
    segment.flags = {flag::NN, flag::DL};
    segment.keyColumns = {QStringLiteral("clientcode"), QStringLiteral("securityname"),
                          QStringLiteral("OPTIONTYPE"), QStringLiteral("STRIKEPRICE")};
    segment.dateColumn = QStringLiteral("trade_date");
    segment.rateColumn = QStringLiteral("tradeprice");
    // Over every trade date the unflagged rows; on one date every row, as after the reset D0.
    if (tradeDate.isNull()) {
        segment.groupsToFlag = QStringLiteral("jdflag1 is null");
        // bulkSegment compares this with groupsToFlag as text, letter case included, so
        // needsUnflaggedRow is true here as well; each row taken meets that condition anyway.
        segment.rowsTaken = QStringLiteral("jdflag1 IS NULL");
    } else {
        // Tests the date alone, so rows already flagged on that date are listed and matched again.
        segment.groupsToFlag = "trade_date=to_date(" + db::quotedLiteral(tradeDate) + ",'dd-mm-yyyy')";
        segment.rowsTaken = segment.groupsToFlag;
    }
    return segment;
}

QString groupsToFlagQuery(const Segment& segment, const QString& table) {
    const QString keys = segment.keyColumns.join(QLatin1Char(','));
    // DISTINCT also returns keys with a NULL column, so such groups are listed and the engine has
    // to skip them.
    return "select distinct " + keys + " from SYSADM." + db::requireTableName(table) + " where " +
           segment.groupsToFlag + " order by " + keys;
}

BulkSegment bulkSegment(const Segment& segment, const QString& table, const QString& remainderInsert) {
    const QString& T = db::requireTableName(table);
    const QString keys = segment.keyColumns.join(QLatin1Char(','));
    // A NULL rate gives 0 too, because NULL <> 0 isn't true in SQL. The column is filled for sells
    // as well as buys.
    const QString counted = segment.rateZeroBuysCount
                                ? QStringLiteral("1")
                                : "case when " + segment.rateColumn + " <>0 then 1 else 0 end";
    // Sorting by key first keeps a group's rows together, so they can be matched as they are read;
    // rowid settles the order of legs with the same date.
    const auto legs = [&](const QString& details) {
        return "select rowid," + keys + ",trn_qty,jdflag1," + counted + details + " from SYSADM." + T +
               " where " + segment.rowsTaken + " order by " + keys + QLatin1Char(',') + segment.dateColumn +
               ",rowid";
    };
    BulkSegment bulk;
    bulk.legsQuery = legs({});
    // The details go after the shared columns, so those keep their positions in both queries: with
    // the two cash keys, rowid is column 0, the quantity 3, the date 6 and the rate 7.
    bulk.legsQueryWithDetails =
        legs(QLatin1Char(',') + segment.dateColumn + QLatin1Char(',') + segment.rateColumn + " || ''");
    bulk.keyColumns = static_cast<int>(segment.keyColumns.size());
    // Counts the rows of a subquery so that groups with a NULL key column are included, as they
    // are in the list.
    bulk.groupCount = "select count(*) from (select distinct " + keys + " from SYSADM." + T + " where " +
                      segment.groupsToFlag + ")";
    // Where the matching takes rows its group was not listed for (those the cash reset clears), a group
    // is flagged only when one of its rows is unflagged.
    bulk.needsUnflaggedRow = segment.rowsTaken != segment.groupsToFlag;
    bulk.flags = segment.flags;
    // Parameters are bound by position: flag, then row identifier; the cut below takes the
    // quantity between them.
    bulk.flagUpdate = "update SYSADM." + T + " set jdflag1=? where rowid=?";
    bulk.cutUpdate = "update SYSADM." + T + " set jdflag1=?,trn_qty=? where rowid=?";
    bulk.remainderInsert = remainderInsert;
    return bulk;
}

} // namespace brenvik::flagging
