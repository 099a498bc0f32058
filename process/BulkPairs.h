#pragma once

#include "db/Connection.h"
#include "process/ProcessObserver.h"

#include <QString>
#include <cstddef>

namespace brenvik::process {

// What the per-pair loop did, whichever engine ran it.
struct PairsOutcome {
    std::size_t pairsListed = 0;
    std::size_t pairsFlagged = 0;
    std::size_t pairsSkipped = 0;
    std::size_t legsCut = 0;
    bool stopped = false;
};

// The whole-pair marking in batches: the pairs that sum to zero read by the described query, each flagged
// 'DL' whole by one prepared update executed for all of them. Returns how many pairs were marked.
std::size_t markZeroSumGroupsInBulk(db::Connection& connection);

// The per-pair loop of the Process run by the bulk engine: the staging table's flags come out as the
// cash flagging of every pair leaves them, from one ordered read and batches of prepared writes. The
// observer hears of every pair as the described loop tells it; the report tag is read once.
PairsOutcome flagPairsInBulk(db::Connection& connection, const QString& reportTag, ProcessObserver& observer);

} // namespace brenvik::process
