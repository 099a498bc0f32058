#include "flagging/commodity/CommodityFlagging.h"

#include "flagging/ContractStatements.h"

namespace brenvik::flagging::commodity {

FlagOutcome CommsetBFlag2(FlaggingContext& context, const QString& TableName, const QString& client,
                          const QString& Scrip, const QString& optiontype, const QString& strike,
                          int MULTIPLIER) {
    // The same statements as a derivatives contract; only the split differs.
    ContractStatements statements(TableName, ContractKey::quoted(client, Scrip, optiontype, strike),
                                  [&](const QString& rowId, const db::Decimal& remainder) {
                                      COMMSplitTrd2(context, TableName, rowId, remainder, client, Scrip,
                                                    optiontype, strike, MULTIPLIER);
                                  });
    return flagGroup(context.connection, TableName, contractContext(client, Scrip, optiontype, strike),
                     statements);
}

namespace {

const ContractSplitPieces commSplitTrd2Pieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)",
    " repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER"};

} // namespace

// The remainder row copies the cut row's MULTIPLIER; the argument is not used.
void COMMSplitTrd2(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                   const db::Decimal& QTY, const QString&, const QString&, const QString&, const QString&,
                   int) {
    insertContractRemainder(context, TableName, ROWID, QTY, commSplitTrd2Pieces);
}

BulkSegment commodityBulkSegment(const QString& TableName) {
    return contractBulkSegment(TableName, commSplitTrd2Pieces);
}

void COMMSplitTrd(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                  const db::Decimal& QTY, const QString&, const QString&, const QString&, const QString&,
                  int) {
    insertContractRemainder(context, TableName, ROWID, QTY,
                            {" ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)",
                             " repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                             " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER "});
}

} // namespace brenvik::flagging::commodity
