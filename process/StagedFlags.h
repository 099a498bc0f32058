#pragma once

#include "db/Connection.h"

namespace brenvik::process {

// How many rows of the staging table carry each flag, for the summary after a run.
struct StagedFlags {
    qint64 offset = 0;    // 'DL'
    qint64 open = 0;      // 'SP'
    qint64 normal = 0;    // 'NN'
    qint64 unflagged = 0; // NULL
};

// One grouped query over TRN_JDFLAG2; throws db::DbError.
StagedFlags countStagedFlags(db::Connection& connection);

} // namespace brenvik::process
