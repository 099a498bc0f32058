/*
 * Flags one commodity contract by handing a ContractStatements object to flagGroup, with a split
 * callback that leads to COMMSplitTrd2. COMMSplitTrd2 and COMMSplitTrd both end in
 * insertContractRemainder and differ in the flag they give the new row, 'DL' or 'NN'. The bulk
 * segment is built from the same pieces as COMMSplitTrd2, so a change to them reaches both ways of
 * flagging.
 */
#include "flagging/commodity/CommodityFlagging.h"

#include "flagging/ContractStatements.h"

namespace brenvik::flagging::commodity {

FlagOutcome CommsetBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                          const QString& scrip, const QString& optionType, const QString& strike,
                          int multiplier) {
    // The same statements as a derivatives contract; only the split differs.
    ContractStatements statements(table, ContractKey::quoted(client, scrip, optionType, strike),
                                  [&](const QString& rowId, const db::Decimal& remainder) {
                                      // The callback captures the arguments by reference, which
                                      // holds because statements is a local used up before this
                                      // call returns.
                                      COMMSplitTrd2(context, table, rowId, remainder, client, scrip,
                                                    optionType, strike, multiplier);
                                  });
    return flagGroup(context, table, contractContext(client, scrip, optionType, strike), statements);
}

namespace {

// The first piece ends the column list and the other two supply its values, so they must keep the
// same order: 'DL' stands third in its piece, as JDFLAG1 does in the column list.
const ContractSplitPieces commSplitTrd2Pieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)",
    " repdate, securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER"};

} // namespace

// The remainder row copies the cut row's MULTIPLIER; the argument is not used.
void COMMSplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
                   const db::Decimal& quantity, const QString&, const QString&, const QString&,
                   const QString&, int) {
    insertContractRemainder(context, table, rowId, quantity, commSplitTrd2Pieces);
}

void COMMSplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
                  const db::Decimal& quantity, const QString&, const QString&, const QString&, const QString&,
                  int) {
    // The same columns as commSplitTrd2Pieces, but the inserted row carries 'NN'.
    insertContractRemainder(context, table, rowId, quantity,
                            {" ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER)",
                             " repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
                             " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE,MULTIPLIER "});
}

BulkSegment commodityBulkSegment(const QString& table) {
    return contractBulkSegment(table, commSplitTrd2Pieces);
}

} // namespace brenvik::flagging::commodity
