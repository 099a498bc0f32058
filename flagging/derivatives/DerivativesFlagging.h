#pragma once

#include "db/Decimal.h"
#include "flagging/BulkFlagging.h"
#include "flagging/FlaggingContext.h"

namespace brenvik::flagging::derivatives {

// One contract (client, security, option type, strike) of a derivatives table over every trade date:
// offset quantity 'NN', open quantity 'DL'; remainder rows through SplitTrd2.
FlagOutcome setBFlag2(FlaggingContext& context, const QString& TableName, const QString& client,
                      const QString& Scrip, const QString& optiontype, const QString& strike);

// The same contract on one trade date, recomputed from scratch; remainder rows through SplitTrd ('NN').
FlagOutcome setBFlag(FlaggingContext& context, const QString& TableName, const QString& TradeDate,
                     const QString& client, const QString& Scrip, const QString& optiontype,
                     const QString& strike);

void SplitTrd2(FlaggingContext& context, const QString& TableName, const QString& ROWID,
               const db::Decimal& QTY, const QString& client, const QString& SYMBOL,
               const QString& optiontype, const QString& strike);
void SplitTrd(FlaggingContext& context, const QString& TableName, const QString& ROWID,
              const db::Decimal& QTY, const QString& client, const QString& SYMBOL, const QString& optiontype,
              const QString& strike);

// For the bulk engine: every contract of the table as setBFlag2 flags it, or with a TradeDate as setBFlag
// flags it on that date.
BulkSegment derivativesBulkSegment(const QString& TableName, const QString& TradeDate = {});

} // namespace brenvik::flagging::derivatives
