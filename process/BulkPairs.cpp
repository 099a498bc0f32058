/*
 * Runs the two set-wide parts of the pair flagging over one connection. The zero-sum pairs are
 * streamed and marked through batches of a prepared update, while the remaining pairs go through
 * flagInBulk with the cash segment. An adapter turns the engine's group events into the observer's
 * pair events and keeps the running number, and the engine's outcome is copied into a
 * PairsOutcome.
 */
#include "process/BulkPairs.h"

#include "db/DbError.h"
#include "db/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

// The bulk engine's groups are the run's pairs.
class PairsObserver final : public flagging::BulkObserver {
public:
    explicit PairsObserver(ProcessObserver& observer)
        : observer_(observer) {}

    bool wantsCount() const override { return observer_.wantsPairCount(); }
    void groupsCounted(std::size_t total) override {
        total_ = total;
        observer_.pairsListed(total);
    }
    // A skipped pair counts as finished too, so the progress can still reach the total.
    void groupSkipped() override { observer_.pairFinished(++done_, total_); }
    void groupStarted(const QStringList& key) override {
        // The pair being started is not in done_ yet: after two finished pairs this reports number
        // 3. The key holds the client first, then the scrip.
        observer_.pairStarted(key[0], key[1], done_ + 1, total_);
    }
    void groupFinished() override { observer_.pairFinished(++done_, total_); }
    bool stopRequested() override { return observer_.stopRequested(); }

private:
    ProcessObserver& observer_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

} // namespace

std::size_t markZeroSumGroupsInBulk(db::Connection& connection) {
    constexpr std::size_t pairsPerBatch = 5000;
    std::size_t marked = 0;
    db::BoundRows pairs(2);
    db::StreamedResult groups = connection.stream(statements::zeroSumGroups());
    for (; !groups.isEOF(); groups.MoveNext()) {
        pairs.add({groups.field(1), groups.field(2)});
        ++marked;
        if (pairs.size() == pairsPerBatch) {
            connection.executeBatch(statements::markGroupPrepared(), pairs);
            pairs.clear();
        }
    }
    // Sends the last, partly filled batch: of 12000 pairs, 10000 went out in the loop and 2000 go
    // here.
    connection.executeBatch(statements::markGroupPrepared(), pairs);
    return marked;
}

PairsOutcome flagPairsInBulk(db::Connection& connection, const QString& reportTag,
                             ProcessObserver& observer) {
    PairsObserver pairs(observer);
    // An observer that wants no count still hears that the listing is over, with 0 as the total.
    if (!observer.wantsPairCount())
        observer.pairsListed(0);
    try {
        const flagging::BulkOutcome outcome = flagging::flagInBulk(
            connection, flagging::cash::cashBulkSegment(QString::fromLatin1(db::names::stagingTable)),
            reportTag, pairs);
        return {outcome.groupsListed, outcome.groupsFlagged, outcome.groupsSkipped, outcome.legsCut,
                outcome.stopped};
    } catch (db::DbError& error) {
        // The error is caught by reference, so the bare throw passes on the same object with the
        // added context.
        error.addContext(QStringLiteral("flagging the pairs in bulk"));
        throw;
    }
}

} // namespace brenvik::process
