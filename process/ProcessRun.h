#pragma once

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Settings.h"
#include "flagging/FlaggingContext.h"
#include "process/ProcessObserver.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace brenvik::process {

// What a run did, for the operator.
struct ProcessSummary {
    std::size_t groupsMarked = 0; // client and scrip pairs that sum to zero, flagged 'DL' whole
    std::size_t pairsListed = 0;  // pairs with unflagged rows after the marking
    std::size_t pairsFlagged = 0; // cap_setBFlag2 called
    std::size_t pairsSkipped = 0; // NULL client code or scrip: cannot be named in a statement
    std::size_t legsCut = 0;      // crossing legs cut, each with its remainder row
    bool stopped = false;         // stopped on request: no archive table
    QString archiveTable;         // with its schema; empty when none was written
};

// The Process run: snapshot of the period's trades, the staging table, the whole-group marking, the cash
// flagging of every pair with unflagged rows, and the archive copy named after the to-date. The dates
// are read once, here; the report tag of split rows comes from 'reportTag' at each split (the window's
// date boxes, or the run's dates when it is not given).
//
// Throws RunRefused before sending anything when the dates are not acceptable, and db::DbError, with
// what the run was doing, when the database fails; the pair being flagged is then undone, the pairs
// before it stay flagged, and no archive table is written.
class ProcessRun {
public:
    ProcessRun(db::Connection& connection, QString fromDate, QString toDate, QString& sqlText,
               db::ResultSet& rs, ProcessObserver& observer, std::function<QString()> reportTag = {});

    ProcessSummary run();
    // The engine of the per-pair loop; the described statements unless set.
    void setEngine(db::Engine engine) { engine_ = engine; }

private:
    void checkDates() const;
    void takeSnapshot();
    void buildStagingTable();
    void markZeroSumGroups();
    void flagPairs();
    void flagOnePair(const QString& client, const QString& scrip);
    void writeArchive();

    template <typename Step> void step(const QString& what, Step&& body);

    db::Connection& connection_;
    const QString fromDate_;
    const QString toDate_;
    QString& sqlText_;
    db::ResultSet& rs_;
    ProcessObserver& observer_;
    flagging::FlaggingContext flagging_;
    ProcessSummary summary_;
    db::Engine engine_ = db::Engine::Described;
};

} // namespace brenvik::process
