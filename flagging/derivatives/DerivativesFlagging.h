#pragma once

#include "db/Decimal.h"
#include "flagging/BulkSegment.h"
#include "flagging/FlaggingContext.h"
#include "flagging/MatchingWalk.h"

#include <memory>

namespace brenvik::flagging::derivatives {

// One contract (client, security, option type, strike) of a derivatives table over every trade date:
// offset quantity 'NN', open quantity 'DL'; remainder rows through SplitTrd2.
FlagOutcome setBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                      const QString& scrip, const QString& optionType, const QString& strike);

// The same contract on one trade date, recomputed from scratch; remainder rows through SplitTrd ('NN').
FlagOutcome setBFlag(const FlaggingContext& context, const QString& table, const QString& tradeDate,
                     const QString& client, const QString& scrip, const QString& optionType,
                     const QString& strike);

// The statements setBFlag sends for the contract on one trade date.
std::unique_ptr<GroupStatements> datedStatements(const FlaggingContext& context, const QString& table,
                                                 const QString& tradeDate, const QString& client,
                                                 const QString& scrip, const QString& optionType,
                                                 const QString& strike);

void SplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
               const db::Decimal& quantity, const QString& client, const QString& symbol,
               const QString& optionType, const QString& strike);
void SplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
              const db::Decimal& quantity, const QString& client, const QString& symbol,
              const QString& optionType, const QString& strike);

// For the bulk engine: every contract of the table as setBFlag2 flags it, or with a tradeDate as setBFlag
// flags it on that date.
BulkSegment derivativesBulkSegment(const QString& table, const QString& tradeDate = {});

} // namespace brenvik::flagging::derivatives
