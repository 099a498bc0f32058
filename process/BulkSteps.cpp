#include "process/BulkSteps.h"

#include "flagging/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

// The bulk engine's groups are the run's pairs. A report hears of a written batch's pairs, skipped ones
// too, from the bulk decision sink.
class PairsObserver final : public flagging::BulkObserver {
public:
    PairsObserver(ProcessObserver& observer, const flagging::FlaggingContext& context)
        : observer_(observer)
        , context_(context) {}

    // The count can come after the first pairs: until then their total is given as 0.
    bool wantsCount() const override { return observer_.wantsPairCount(); }
    void groupsCounted(std::size_t total) override {
        total_ = total;
        observer_.pairsListed(total);
        if (done_ > 0)
            observer_.pairFinished(done_, total_);
    }
    void groupSkipped() override { observer_.pairFinished(++done_, total_); }
    void groupStarted(const QStringList& key) override {
        observer_.pairStarted(key[0], key[1], done_ + 1, total_);
    }
    void groupFinished() override { observer_.pairFinished(++done_, total_); }
    bool stopRequested() override { return observer_.stopRequested(); }
    bool wantsDecisions() const override { return bool(context_.reportedInBulk); }
    bool wantsMatches() const override { return context_.wantsMatches; }
    // The run's report reads the legs' trade dates and rates beside the walk, as for the described loop.
    bool wantsLegDetails() const override { return false; }
    void groupsReported(std::vector<flagging::ReportedGroup>& groups) override {
        context_.reportedInBulk(groups);
    }

private:
    ProcessObserver& observer_;
    const flagging::FlaggingContext& context_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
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
        if (!groups.field(1).isNull() && !groups.field(2).isNull()) // as MarkingStep counts them
            ++context.summary.groupsMarked;
        context.observer.groupMarked(groups.field(1), groups.field(2));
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
    context.summary.pairsBegun = true;
    PairsObserver pairs(context.observer, context.flagging);
    if (!context.observer.wantsPairCount())
        context.observer.pairsListed(0);
    const flagging::BulkOutcome outcome = flagging::flagInBulk(
        context.connection,
        flagging::cash::cashBulkSegment(QString::fromLatin1(flagging::names::stagingTable)),
        context.flagging.reportTag(), pairs, limits_);
    ProcessSummary& summary = context.summary;
    summary.pairsListed = outcome.groupsListed;
    summary.pairsFlagged = outcome.groupsFlagged;
    summary.pairsSkipped = outcome.groupsSkipped;
    summary.legsCut = outcome.legsCut;
    summary.stopped = outcome.stopped;
    summary.pairsCounted = outcome.counted;
}

} // namespace brenvik::process
