#include "flagging/derivatives/DerivativesFlagging.h"

#include "db/Quoting.h"
#include "flagging/ContractStatements.h"

namespace brenvik::flagging::derivatives {

namespace {

const ContractSplitPieces splitTrd2Pieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE)",
    " repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE"};
const ContractSplitPieces splitTrdPieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE)",
    " repdate ,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE"};

// The statements of one contract on one trade date. Every statement but the leg updates is limited to the
// date; after the reset D0 the totals and lists take every row of the date, flagged or not before.
class DatedContractStatements final : public ContractStatements {
public:
    DatedContractStatements(const QString& TableName, const QString& TradeDate, ContractKey contract,
                            Split split)
        : ContractStatements(TableName, std::move(contract), std::move(split))
        , d(db::quoted(TradeDate)) {}

    QStringList resets() const override {
        return {" update SYSADM." + T + " set jdflag1=null where trade_date=to_date('" + d +
                "','dd-mm-yyyy')" + " and clientcode='" + key.tail() + "'  "};
    }

    QString total(Side side) const override {
        if (side == Side::Buy)
            return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + onDate() +
                   " and trn_qty>0 and clientcode='" + key.datedTail() + "'   ";
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + T + onDate() +
               " and trn_qty<0 and clientcode='" + key.datedTail() + "' ";
    }

    QString legs(Side side) const override {
        const char* sign =
            side == Side::Buy ? " and trn_qty>0 and clientcode='" : " and trn_qty<0 and clientcode='";
        return " select rowid,trn_qty from SYSADM." + T + onDate() + sign + key.datedTail() + "' " +
               " order by trade_date,trade_date ";
    }

    QString oneSidedGroup(Side onlySide) const override {
        const char* start = onlySide == Side::Buy ? " update SYSADM." : "update SYSADM.";
        return start + T + " set jdflag1='DL' where clientcode='" + key.datedTail() + andDate() + "  ";
    }

    QString equalTotals() const override {
        return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key.datedTail() + andDate() +
               "   ";
    }

    QString smallerSideWhole(Side larger) const override {
        const QString start =
            "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key.datedTail() + andDate();
        if (larger == Side::Buy)
            return start + " and trn_qty<0   ";
        return start + " " + " and trn_qty>0    ";
    }

    QString cut(Side side, const QString& rowId, const QString& matchedPart) const override {
        if (side == Side::Sell)
            return ContractStatements::cut(side, rowId, matchedPart);
        return "update SYSADM." + T + " set jdflag1='NN',trn_qty=" + matchedPart + " where rowid='" +
               db::quoted(rowId) + "'";
    }

    QString finish(Side larger) const override {
        const char* start = larger == Side::Buy ? "update SYSADM." : " update SYSADM.";
        const char* rest = larger == Side::Buy ? " and trn_qty>0 and jdflag1 is null   "
                                               : " and trn_qty<0 and jdflag1 is null   ";
        return start + T + " set jdflag1='DL' where clientcode='" + key.datedTail() + andDate() + " " + rest;
    }

private:
    QString onDate() const { return " where trade_date=to_date('" + d + "','dd-mm-yyyy') "; }
    QString andDate() const { return "' and trade_date=to_date('" + d + "','dd-mm-yyyy')"; }
    const QString d;
};

ContractStatements::Split splitThrough(FlaggingContext& context, const QString& TableName,
                                       const QString& client, const QString& Scrip, const QString& optiontype,
                                       const QString& strike, decltype(&SplitTrd) operation) {
    return [&context, TableName, client, Scrip, optiontype, strike, operation](const QString& rowId,
                                                                               const db::Decimal& remainder) {
        operation(context, TableName, rowId, remainder, client, Scrip, optiontype, strike);
    };
}

} // namespace

FlagOutcome setBFlag2(FlaggingContext& context, const QString& TableName, const QString& client,
                      const QString& Scrip, const QString& optiontype, const QString& strike) {
    ContractStatements statements(
        TableName, ContractKey::quoted(client, Scrip, optiontype, strike),
        splitThrough(context, TableName, client, Scrip, optiontype, strike, &SplitTrd2));
    return flagGroup(context.connection, TableName, contractContext(client, Scrip, optiontype, strike),
                     statements);
}

FlagOutcome setBFlag(FlaggingContext& context, const QString& TableName, const QString& TradeDate,
                     const QString& client, const QString& Scrip, const QString& optiontype,
                     const QString& strike) {
    DatedContractStatements statements(
        TableName, TradeDate, ContractKey::quoted(client, Scrip, optiontype, strike),
        splitThrough(context, TableName, client, Scrip, optiontype, strike, &SplitTrd));
    return flagGroup(context.connection, TableName,
                     contractContext(client, Scrip, optiontype, strike) + QStringLiteral(" on ") + TradeDate,
                     statements);
}

void SplitTrd2(FlaggingContext& context, const QString& TableName, const QString& ROWID,
               const db::Decimal& QTY, const QString&, const QString&, const QString&, const QString&) {
    insertContractRemainder(context, TableName, ROWID, QTY, splitTrd2Pieces);
}

void SplitTrd(FlaggingContext& context, const QString& TableName, const QString& ROWID,
              const db::Decimal& QTY, const QString&, const QString&, const QString&, const QString&) {
    insertContractRemainder(context, TableName, ROWID, QTY, splitTrdPieces);
}

BulkSegment derivativesBulkSegment(const QString& TableName, const QString& TradeDate) {
    return contractBulkSegment(TableName, TradeDate.isNull() ? splitTrd2Pieces : splitTrdPieces, TradeDate);
}

} // namespace brenvik::flagging::derivatives
