#pragma once

#include "db/Decimal.h"
#include "flagging/BulkSegment.h"
#include "flagging/FlaggingContext.h"

namespace brenvik::flagging::commodity {

// One commodity contract: offset quantity 'NN', open quantity 'DL'; remainder rows through COMMSplitTrd2,
// which copies the cut row's MULTIPLIER. The MULTIPLIER argument changes nothing.
FlagOutcome CommsetBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                          const QString& scrip, const QString& optionType, const QString& strike,
                          int multiplier);

void COMMSplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
                   const db::Decimal& quantity, const QString& client, const QString& symbol,
                   const QString& optionType, const QString& strike, int multiplier);
void COMMSplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
                  const db::Decimal& quantity, const QString& client, const QString& symbol,
                  const QString& optionType, const QString& strike, int multiplier);

// For the bulk engine: every contract of the table as CommsetBFlag2 flags it.
BulkSegment commodityBulkSegment(const QString& table);

} // namespace brenvik::flagging::commodity
