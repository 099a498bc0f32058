#pragma once

#include "audit/Verify.h"
#include "db/Connection.h"

#include <QString>
#include <optional>

namespace brenvik::audit {

// Whether the Process run that left the staging table reached its end: then every pair was flagged, and a
// pair left wholly unflagged is a difference.
struct CashRunEnd {
    bool reached = false;
    QString note;                         // what was assumed, and on what ground; empty when it is plain
    std::optional<Difference> difference; // the archive not holding the staging table's rows
};

// The archive table of the to-date is written only by a run that ended, as a copy of the staging table. A
// row deleted from or added to either afterwards changes the counts, not the end the run reached: the run
// log then says how the last run of those dates ended; where it does not know, the end is not assumed.
CashRunEnd cashRunEnd(db::Connection& connection, const QString& tag, std::size_t stagedRows,
                      const CashHistory& history);

} // namespace brenvik::audit
