#pragma once

#include "db/Connection.h"

namespace brenvik::process {

// How many rows of the staging table carry each flag, for the summary after a run.
struct StagedFlags {
    qint64 DL = 0;        // offset quantity
    qint64 SP = 0;        // quantity left open
    qint64 NN = 0;        // brokerage type NN
    qint64 unflagged = 0; // NULL
};

// One grouped query over TRN_JDFLAG2, asked for once the flagging is over and taken later.
db::PendingQuery askStagedFlags(db::Connection& connection);
// Throws db::DbError.
StagedFlags takeStagedFlags(db::PendingQuery& read);
StagedFlags countStagedFlags(db::Connection& connection);

// How many groups (client and scrip, a NULL one included) the staging table holds: the report's lines.
db::PendingQuery askStagedGroups(db::Connection& connection);
qint64 takeStagedGroups(db::PendingQuery& read);
qint64 countStagedGroups(db::Connection& connection);

} // namespace brenvik::process
