#pragma once

#include "db/Decimal.h"
#include "flagging/BulkSegment.h"
#include "flagging/FlaggingContext.h"
#include "flagging/MatchingWalk.h"

#include <memory>

namespace brenvik::flagging::cash {

// Matches one client's unflagged buys of one scrip against the sells in trade-date order: offset quantity
// 'DL', left-over quantity 'SP', the crossing leg cut and its remainder inserted by CAP_SplitTrd2.
// Atomic: every statement of the call takes effect, or none does.
FlagOutcome cap_setBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                          const QString& scrip);

// The statements cap_setBFlag2 sends for one client and scrip.
std::unique_ptr<GroupStatements> cashStatements(const FlaggingContext& context, const QString& table,
                                                const QString& client, const QString& scrip);

// Insert the remainder row of a cut leg, flagged 'SP' (CAP_SplitTrd2) or 'DL' (CAP_SplitTrd).
void CAP_SplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
                   const db::Decimal& quantity, const QString& client, const QString& symbol);
void CAP_SplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
                  const db::Decimal& quantity, const QString& client, const QString& symbol);

// What the bulk engine needs to flag every client and scrip of a cash table as cap_setBFlag2 does: the
// reset R is the query's second condition, the buy total's rate condition its last column.
BulkSegment cashBulkSegment(const QString& table);

} // namespace brenvik::flagging::cash
