#pragma once

#include "db/Decimal.h"
#include "flagging/BulkFlagging.h"
#include "flagging/FlaggingContext.h"

namespace brenvik::flagging::commodity {

// One commodity contract: offset quantity 'NN', open quantity 'DL'; remainder rows through COMMSplitTrd2,
// which copies the cut row's MULTIPLIER. The MULTIPLIER argument changes nothing.
FlagOutcome CommsetBFlag2(FlaggingContext& context, const QString& TableName, const QString& client,
                          const QString& Scrip, const QString& optiontype, const QString& strike,
                          int MULTIPLIER);

void COMMSplitTrd2(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                   const db::Decimal& QTY, const QString& client, const QString& SYMBOL,
                   const QString& optiontype, const QString& strike, int MULTIPLIER);
void COMMSplitTrd(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                  const db::Decimal& QTY, const QString& client, const QString& SYMBOL,
                  const QString& optiontype, const QString& strike, int MULTIPLIER);

// For the bulk engine: every contract of the table as CommsetBFlag2 flags it.
BulkSegment commodityBulkSegment(const QString& TableName);

} // namespace brenvik::flagging::commodity
