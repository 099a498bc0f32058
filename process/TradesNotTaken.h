#pragma once

#include "db/Connection.h"

#include <QString>

namespace brenvik::process {

// What the period held that a Process run did not take, by count of trade rows: trades of clients
// missing from the client master (partymst), whom the staging join leaves out, and trades whose fund flag
// is not 'Y', whom the snapshot leaves out.
struct TradesNotTaken {
    qint64 clientNotInPartymst = 0;
    qint64 fundFlagNotY = 0;
};

// One read-only query each, asked for once the snapshot is taken (the first reads it; neither reads what
// a later step changes) and taken after the run.
struct TradesNotTakenReads {
    db::PendingQuery clientNotInPartymst;
    db::PendingQuery fundFlagNotY;
};
TradesNotTakenReads askTradesNotTaken(db::Connection& connection, const QString& fromDate,
                                      const QString& toDate);
// Throws db::DbError, with what was being counted.
TradesNotTaken takeTradesNotTaken(TradesNotTakenReads& reads);
TradesNotTaken countTradesNotTaken(db::Connection& connection, const QString& fromDate,
                                   const QString& toDate);

} // namespace brenvik::process
