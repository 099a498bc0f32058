/*
 * Provides the marking and pair-flagging steps of a run in their bulk form, reporting through the
 * run's context. Marking streams the zero-sum pairs and updates them in batches while it counts
 * and announces them. Pair flagging gives a BulkEngine to an events object, which shares the
 * step's walking_ flag so that the step's description changes once the first pair arrives.
 */
#include "process/BulkSteps.h"

#include "flagging/GroupEngine.h"
#include "flagging/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/PairEvents.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

QString pairsDoing(bool walking) {
    return walking ? QStringLiteral("flagging the groups in bulk")
                   : QStringLiteral("reading the legs of the groups left to flag");
}

// The pairs' events; at the first pair read, the step goes from reading the legs to flagging the pairs.
class BulkPairEvents final : public PairEvents {
public:
    BulkPairEvents(RunContext& context, bool& walking)
        : PairEvents(context)
        , walking_(walking) {}
    // walk comes first so that the observer learns of the new phase before it hears of the pair.
    void groupStarted(const QStringList& key) override {
        walk();
        PairEvents::groupStarted(key);
    }
    // The first pair read may be one that is skipped, so this event has to switch the phase as
    // well.
    void skipped(const std::vector<db::Value>& key) override {
        walk();
        PairEvents::skipped(key);
    }

private:
    // Acts once per run; later pairs find the flag set and return.
    void walk() {
        if (walking_)
            return;
        walking_ = true;
        context_.stepStarted(pairsDoing(true));
    }
    // Refers to the field of BulkPairsStep, so doing() gives the new text as soon as walk has run.
    bool& walking_;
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
        // A pair with a NULL part is announced and bound like the others, though it is left out of
        // groupsMarked.
        context.observer.groupMarked(groups.field(1), groups.field(2));
        if (pairs.size() == pairsPerBatch) {
            context.connection.executeBatch(statements::markGroupPrepared(), pairs);
            pairs.clear();
        }
    }
    // Pairs left over after the last full batch of 5000 are written here; without this call they
    // would be announced but never updated.
    context.connection.executeBatch(statements::markGroupPrepared(), pairs);
}

QString BulkPairsStep::doing(const RunContext&) const {
    return pairsDoing(walking_);
}

void BulkPairsStep::run(RunContext& context) {
    context.summary.pairsBegun = true;
    // Reset so that a step object run a second time starts again in the reading phase.
    walking_ = false;
    BulkPairEvents events(context, walking_);
    if (!context.observer.wantsPairCount())
        context.observer.pairsListed(0);
    flagging::BulkEngine engine(
        context.connection,
        flagging::cash::cashBulkSegment(QString::fromLatin1(flagging::names::stagingTable)),
        context.flagging.reportTag(), limits_);
    events.flagWith(engine);
}

} // namespace brenvik::process
