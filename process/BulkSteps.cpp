#include "process/BulkSteps.h"

#include "flagging/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

QString pairsDoing(bool walking) {
    return walking ? QStringLiteral("flagging the groups in bulk")
                   : QStringLiteral("reading the legs of the groups left to flag");
}

// The bulk engine's groups are the run's pairs. A report hears of a written batch's pairs, skipped ones
// too, from the bulk decision sink.
class PairsObserver final : public flagging::BulkObserver {
public:
    PairsObserver(RunContext& run, bool& walking)
        : observer_(run.observer)
        , context_(run.flagging)
        , run_(run)
        , walking_(walking) {}

    // The count can come after the first pairs: until then their total is given as 0.
    bool wantsCount() const override { return observer_.wantsPairCount(); }
    void groupsCounted(std::size_t total) override {
        total_ = total;
        observer_.pairsListed(total);
        if (done_ > 0)
            observer_.pairFinished(done_, total_);
    }
    void groupSkipped() override {
        walk();
        observer_.pairFinished(++done_, total_);
    }
    void groupStarted(const QStringList& key) override {
        walk();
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
    // The first pair read: the step goes from reading the legs to flagging the pairs.
    void walk() {
        if (walking_)
            return;
        walking_ = true;
        run_.stepStarted(pairsDoing(true));
    }

    ProcessObserver& observer_;
    const flagging::FlaggingContext& context_;
    RunContext& run_;
    bool& walking_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

} // namespace

QString BulkMarkingStep::doing(const RunContext&) const {
    return QStringLiteral("flagging 'DL' the groups that sum to zero");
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
    return pairsDoing(walking_);
}

void BulkPairsStep::run(RunContext& context) {
    context.summary.pairsBegun = true;
    walking_ = false;
    PairsObserver pairs(context, walking_);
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
