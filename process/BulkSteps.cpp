#include "process/BulkSteps.h"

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

    // Until the count is in, the pairs are counted here only: the operator's progress starts with it.
    bool wantsCount() const override { return observer_.wantsPairCount(); }
    void groupsCounted(std::size_t total) override {
        total_ = total;
        listed_ = true;
        observer_.pairsListed(total);
        if (done_ > 0)
            observer_.pairFinished(done_, total_);
    }
    void groupSkipped() override { finished(); }
    void groupStarted(const QStringList& key) override {
        if (listed_)
            observer_.pairStarted(key[0], key[1], done_ + 1, total_);
    }
    void groupFinished() override { finished(); }
    bool stopRequested() override { return observer_.stopRequested(); }

private:
    void finished() {
        ++done_;
        if (listed_)
            observer_.pairFinished(done_, total_);
    }
    ProcessObserver& observer_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    bool listed_ = false;
};

} // namespace

QString BulkMarkingStep::doing(const RunContext&) const {
    return QStringLiteral("flagging 'DL' the pairs that sum to zero");
}

void BulkMarkingStep::run(RunContext& context) {
    constexpr std::size_t pairsPerBatch = 5000;
    db::BoundRows pairs(2);
    db::StreamedResult groups = context.connection.stream(statements::zeroSumGroups());
    for (; !groups.isEOF(); groups.MoveNext()) {
        pairs.add({groups.field(1), groups.field(2)});
        ++context.summary.groupsMarked;
        if (pairs.size() == pairsPerBatch) {
            context.connection.executeBatch(statements::markGroupPrepared(), pairs);
            pairs.clear();
        }
    }
    context.connection.executeBatch(statements::markGroupPrepared(), pairs);
}

QString BulkPairsStep::doing(const RunContext&) const {
    return QStringLiteral("flagging the pairs in bulk");
}

void BulkPairsStep::run(RunContext& context) {
    PairsObserver pairs(context.observer);
    if (!context.observer.wantsPairCount())
        context.observer.pairsListed(0);
    const flagging::BulkOutcome outcome = flagging::flagInBulk(
        context.connection, flagging::cash::cashBulkSegment(QString::fromLatin1(db::names::stagingTable)),
        context.flagging.reportTag(), pairs);
    ProcessSummary& summary = context.summary;
    summary.pairsListed = outcome.groupsListed;
    summary.pairsFlagged = outcome.groupsFlagged;
    summary.pairsSkipped = outcome.groupsSkipped;
    summary.legsCut = outcome.legsCut;
    summary.stopped = outcome.stopped;
}

} // namespace brenvik::process
