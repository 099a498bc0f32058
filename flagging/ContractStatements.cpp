#include "flagging/ContractStatements.h"

#include "db/Quoting.h"
#include "flagging/Names.h"

namespace brenvik::flagging {

ContractKey ContractKey::quoted(const QString& client, const QString& scrip, const QString& optionType,
                                const QString& strike) {
    return {db::quoted(client), db::quoted(scrip), db::quoted(optionType), db::quoted(strike)};
}

QString ContractKey::tail() const {
    return client + "' and securityname='" + scrip + "' and OPTIONTYPE='" + optionType +
           "' AND STRIKEPRICE='" + strike;
}

QString ContractKey::datedTail() const {
    return client + "' and securityname='" + scrip + "'  and OPTIONTYPE='" + optionType +
           "' AND STRIKEPRICE='" + strike;
}

ContractStatements::ContractStatements(const QString& table, ContractKey contract, Split split)
    : table(table)
    , key(std::move(contract))
    , split_(std::move(split)) {}

QString ContractStatements::total(Side side) const {
    if (side == Side::Buy)
        return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + " where " +
               " trn_qty>0 and clientcode='" + key.tail() + "'   and jdflag1 IS NULL   ";
    return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + " where " +
           " trn_qty<0 and clientcode='" + key.tail() + "'   and jdflag1 IS NULL ";
}

QString ContractStatements::legs(Side side) const {
    const char* sign = side == Side::Buy ? " trn_qty>0 and clientcode='" : " trn_qty<0 and clientcode='";
    return " select rowid,trn_qty from SYSADM." + table + " where " + sign + key.tail() +
           "'  and jdflag1 IS NULL " + " order by TRade_DATE ";
}

QString ContractStatements::oneSidedGroup(Side onlySide) const {
    if (onlySide == Side::Buy)
        return " update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
               "'   and jdflag1 IS NULL ";
    return "update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
           "'    and jdflag1 IS NULL ";
}

QString ContractStatements::equalTotals() const {
    return "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.tail() +
           "'   and jdflag1 IS NULL ";
}

QString ContractStatements::smallerSideWhole(Side larger) const {
    const char* smallerSide = larger == Side::Buy ? "' and trn_qty<0     and jdflag1 IS NULL "
                                                  : "' and trn_qty>0     and jdflag1 IS NULL ";
    return "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.tail() + smallerSide;
}

QString ContractStatements::legWhole(const QString& rowId) const {
    return "update SYSADM." + table + " set jdflag1='NN' where rowid='" + db::quoted(rowId) + "'";
}

QString ContractStatements::cut(Side side, const QString& rowId, const QString& matchedPart) const {
    if (side == Side::Buy)
        return "update SYSADM." + table + " set jdflag1='NN',trn_qty=" + matchedPart + "  where rowid='" +
               db::quoted(rowId) + "'";
    return " update SYSADM." + table + " set jdflag1='NN',trn_qty=" + matchedPart + " where rowid='" +
           db::quoted(rowId) + "'";
}

QString ContractStatements::finish(Side larger) const {
    if (larger == Side::Buy)
        return "update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
               "' and trn_qty>0 and jdflag1 is null   and jdflag1 IS NULL ";
    return " update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
           "' and trn_qty<0 and jdflag1 is null     and jdflag1 IS NULL ";
}

namespace {

QString remainderInsert(const QString& table, const QString& tag, const QString& quantity,
                        const QString& rowId, const ContractSplitPieces& pieces) {
    return " insert into SYSADM." + table + "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty," +
           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.flagAndKeyColumns + " select " +
           tag + pieces.repdatePiece + quantity + "," +
           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.copiedFlagPiece +
           " From SYSADM." + table + " where rowid=" + rowId;
}

} // namespace

void insertContractRemainder(const FlaggingContext& context, const QString& table, const QString& rowId,
                             const db::Decimal& quantity, const ContractSplitPieces& pieces) {
    db::requireTableName(table);
    context.execute(remainderInsert(table, db::quotedLiteral(context.reportTag()), db::decimalText(quantity),
                                    db::quotedLiteral(rowId), pieces));
}

BulkSegment contractBulkSegment(const QString& table, const ContractSplitPieces& pieces,
                                const QString& tradeDate) {
    namespace flag = flagging::names::flag;
    const QString& T = db::requireTableName(table);
    const QString keys = QStringLiteral("clientcode,securityname,OPTIONTYPE,STRIKEPRICE");
    // Over every trade date the unflagged rows; on one date every row, as after the reset D0.
    const QString rows = tradeDate.isNull()
                             ? QStringLiteral("jdflag1 IS NULL")
                             : "trade_date=to_date(" + db::quotedLiteral(tradeDate) + ",'dd-mm-yyyy')";
    BulkSegment segment;
    const auto legs = [&](const QString& details) {
        return "select rowid," + keys + ",trn_qty,jdflag1,1" + details + " from SYSADM." + T + " where " +
               rows + " order by " + keys + ",trade_date,rowid";
    };
    segment.legsQuery = legs({});
    segment.legsQueryWithDetails = legs(QStringLiteral(",trade_date,tradeprice || ''"));
    segment.keyColumns = 4;
    segment.groupCount =
        "select count(*) from (select distinct " + keys + " from SYSADM." + T + " where " + rows + ")";
    segment.needsUnflaggedRow = tradeDate.isNull();
    segment.flags = {flag::NN, flag::DL};
    segment.flagUpdate = "update SYSADM." + T + " set jdflag1=? where rowid=?";
    segment.cutUpdate = "update SYSADM." + T + " set jdflag1=?,trn_qty=? where rowid=?";
    segment.remainderInsert = remainderInsert(T, "?", "?", "?", pieces);
    return segment;
}

QString contractContext(const QString& client, const QString& scrip, const QString& optionType,
                        const QString& strike) {
    return QStringLiteral("flagging client %1, security %2, option type %3, strike %4")
        .arg(client, scrip, optionType, strike);
}

} // namespace brenvik::flagging
