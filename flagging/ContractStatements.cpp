#include "flagging/ContractStatements.h"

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

void insertContractRemainder(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                             const db::Decimal& QTY, const ContractSplitPieces& pieces) {
    const QString& T = db::requireTableName(TableName);
    context.sqlText =
        " insert into SYSADM." + T + "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty," +
        " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.flagAndKeyColumns + " select '" +
        db::quoted(context.reportTag()) + pieces.repdatePiece + db::decimalText(QTY) + "," +
        " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.copiedFlagPiece + " From SYSADM." +
        T + " where rowid='" + db::quoted(ROWID) + "'";
    context.connection.execute(context.sqlText);
}

QString contractContext(const QString& client, const QString& Scrip, const QString& optiontype,
                        const QString& strike) {
    return QStringLiteral("flagging client %1, security %2, option type %3, strike %4")
        .arg(client, Scrip, optiontype, strike);
}

} // namespace brenvik::flagging
