#include "flagging/ContractStatements.h"

#include "db/Names.h"
#include "db/Quoting.h"

namespace brenvik::flagging {

ContractKey ContractKey::quoted(const QString& client, const QString& Scrip, const QString& optiontype,
                                const QString& strike) {
    return {db::quoted(client), db::quoted(Scrip), db::quoted(optiontype), db::quoted(strike)};
}

QString ContractKey::tail() const {
    return client + "' and securityname='" + Scrip + "' and OPTIONTYPE='" + optiontype +
           "' AND STRIKEPRICE='" + strike;
}

QString ContractKey::datedTail() const {
    return client + "' and securityname='" + Scrip + "'  and OPTIONTYPE='" + optiontype +
           "' AND STRIKEPRICE='" + strike;
}

ContractStatements::ContractStatements(const QString& TableName, ContractKey contract, Split split)
    : T(TableName)
    , key(std::move(contract))
    , split_(std::move(split)) {}

QString ContractStatements::total(Side side) const {
    if (side == Side::Buy)
        return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + " where " +
               " trn_qty>0 and clientcode='" + key.tail() + "'   and jdflag1 IS NULL   ";
    return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + " where " + " trn_qty<0 and clientcode='" +
           key.tail() + "'   and jdflag1 IS NULL ";
}

QString ContractStatements::legs(Side side) const {
    const char* sign = side == Side::Buy ? " trn_qty>0 and clientcode='" : " trn_qty<0 and clientcode='";
    return " select rowid,trn_qty from SYSADM." + T + " where " + sign + key.tail() +
           "'  and jdflag1 IS NULL " + " order by TRade_DATE ";
}

QString ContractStatements::oneSidedGroup(Side onlySide) const {
    if (onlySide == Side::Buy)
        return " update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key.tail() +
               "'   and jdflag1 IS NULL ";
    return "update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key.tail() +
           "'    and jdflag1 IS NULL ";
}

QString ContractStatements::equalTotals() const {
    return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key.tail() +
           "'   and jdflag1 IS NULL ";
}

QString ContractStatements::smallerSideWhole(Side larger) const {
    const char* smallerSide = larger == Side::Buy ? "' and trn_qty<0     and jdflag1 IS NULL "
                                                  : "' and trn_qty>0     and jdflag1 IS NULL ";
    return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key.tail() + smallerSide;
}

QString ContractStatements::legWhole(const QString& rowId) const {
    return "update SYSADM." + T + " set jdflag1='NN' where rowid='" + db::quoted(rowId) + "'";
}

QString ContractStatements::cut(Side side, const QString& rowId, const QString& matchedPart) const {
    if (side == Side::Buy)
        return "update SYSADM." + T + " set jdflag1='NN',trn_qty=" + matchedPart + "  where rowid='" +
               db::quoted(rowId) + "'";
    return " update SYSADM." + T + " set jdflag1='NN',trn_qty=" + matchedPart + " where rowid='" +
           db::quoted(rowId) + "'";
}

QString ContractStatements::finish(Side larger) const {
    if (larger == Side::Buy)
        return "update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key.tail() +
               "' and trn_qty>0 and jdflag1 is null   and jdflag1 IS NULL ";
    return " update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key.tail() +
           "' and trn_qty<0 and jdflag1 is null     and jdflag1 IS NULL ";
}

namespace {

QString remainderInsert(const QString& T, const QString& tag, const QString& QTY, const QString& rowId,
                        const ContractSplitPieces& pieces) {
    return " insert into SYSADM." + T + "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty," +
           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.flagAndKeyColumns + " select " +
           tag + pieces.repdatePiece + QTY + "," + " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," +
           pieces.copiedFlagPiece + " From SYSADM." + T + " where rowid=" + rowId;
}

QString literal(const QString& text) {
    return QLatin1Char('\'') + db::quoted(text) + QLatin1Char('\'');
}

} // namespace

void insertContractRemainder(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                             const db::Decimal& QTY, const ContractSplitPieces& pieces) {
    const QString& T = db::requireTableName(TableName);
    context.sqlText =
        remainderInsert(T, literal(context.reportTag()), db::decimalText(QTY), literal(ROWID), pieces);
    context.connection.execute(context.sqlText);
}

BulkSegment contractBulkSegment(const QString& TableName, const ContractSplitPieces& pieces,
                                const QString& TradeDate) {
    namespace flag = db::names::flag;
    const QString& T = db::requireTableName(TableName);
    const QString keys = QStringLiteral("clientcode,securityname,OPTIONTYPE,STRIKEPRICE");
    // Over every trade date the unflagged rows; on one date every row, as after the reset D0.
    const QString rows = TradeDate.isNull() ? QStringLiteral("jdflag1 IS NULL")
                                            : "trade_date=to_date(" + literal(TradeDate) + ",'dd-mm-yyyy')";
    BulkSegment segment;
    segment.legsQuery = "select rowid," + keys + ",trn_qty,jdflag1,1 from SYSADM." + T + " where " + rows +
                        " order by " + keys + ",trade_date,rowid";
    segment.keyColumns = 4;
    segment.groupCount =
        "select count(*) from (select distinct " + keys + " from SYSADM." + T + " where " + rows + ")";
    segment.needsUnflaggedRow = TradeDate.isNull();
    segment.flags = {flag::offset, flag::normal, flag::normal, flag::offset};
    segment.flagUpdate = "update SYSADM." + T + " set jdflag1=? where rowid=?";
    segment.cutUpdate = "update SYSADM." + T + " set jdflag1=?,trn_qty=? where rowid=?";
    segment.remainderInsert = remainderInsert(T, "?", "?", "?", pieces);
    return segment;
}

QString contractContext(const QString& client, const QString& Scrip, const QString& optiontype,
                        const QString& strike) {
    return QStringLiteral("flagging client %1, security %2, option type %3, strike %4")
        .arg(client, Scrip, optiontype, strike);
}

} // namespace brenvik::flagging
