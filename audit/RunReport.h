#pragma once

#include "audit/ReportWriter.h"
#include "db/Connection.h"
#include "flagging/MatchingWalk.h"
#include "util/OrderedWorker.h"
#include "util/Problem.h"

#include <QIODevice>
#include <QString>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace brenvik::audit {

// What a run did to each group, from what it already knows: what each group's matching read and decided,
// the pairs the marking flagged whole, the pairs skipped for a NULL key. Written as the run goes, as CSV:
// the report (one line per group) and the matches (the offset buys paired with the offset sells, oldest
// first). The rows of the pairs marked whole, and for the matches the trade dates and rates of the legs,
// come from one read per run each.
//
// The lines are made and written on a thread of their own, in the order the run tells its news: the run
// only copies what a decision holds, and waits only when that thread is far behind. On the embedded
// database the reads run beside the run too, on connections of their own; the lines wait for them.
class RunReport {
public:
    using Segment = ReportSegment;
    // Either device may be null: that file is not written. The header lines are written here.
    RunReport(Segment segment, ReportRun run, QIODevice* report, QIODevice* matches);
    // Joins the line thread, then the reads: the lines use both the writer and the reads.
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    bool wantsMatches() const { return writer_.wantsMatches(); }
    // The rows of the pairs the marking flagged whole, and of the pairs with a NULL key: rowid, the key
    // columns, trade date, quantity, rate (as text). The lines of the pairs marked so far follow them.
    void readGroupRows(db::Connection& connection, const QString& sql);
    // For the matches: rowid, trade date and rate (as text) of every row a matching may take as a leg.
    void readLegDetails(db::Connection& connection, const QString& sql);
    // Every row of the table the run works on: the key columns, the flag, the quantity; read before the
    // matching changes them, and before the lines of the groups marked whole (readGroupRows after it).
    // The report has a line for every group, its buy and sell totals the table's. 'oneDate': a contract
    // run of one trade date (see ReportWriter::setGroupFigures).
    void readGroupFigures(db::Connection& connection, const QString& sql, bool oneDate);

    // A batch of groups whole, decided or skipped, in order (their keys within). Takes them, and leaves
    // in their place the groups of a batch whose lines are written (or none), for the run to free: what
    // the run allocated goes back to it, and the line thread frees none of it.
    void reported(std::vector<flagging::ReportedGroup>& groups);
    void marked(const std::vector<db::Value>& key);

    // Writes the lines of the groups the run told nothing of, then waits until every line told so far is
    // written. Returns why the files are not whole where a read for
    // them failed (the database's text and what was read); the lines after the failure are not written.
    util::Problem finish();
    // Waits as finish() does: every line reached its device, and no read failed.
    bool ok();

private:
    ReportWriter writer_; // once built, used by the tasks of lines_ only
    const Segment segment_;
    bool restGiven_ = false;
    std::mutex spentMutex_;
    std::vector<std::vector<flagging::ReportedGroup>> spent_; // batches written, for reported() to give back
    std::deque<db::AsideRead> reads_; // where a line task waits for one, it stays in place as others come
    util::OrderedWorker lines_;
};

} // namespace brenvik::audit
