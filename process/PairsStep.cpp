#include "process/PairsStep.h"

#include "flagging/GroupEngine.h"
#include "flagging/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/GroupCommit.h"
#include "process/PairEvents.h"
#include "process/ProcessStatements.h"

#include <optional>

namespace brenvik::process {

// The pairs' events, with where the walk stands for the step's error and each pair a unit of the
// transaction's commits.
class PairsStep::Events final : public PairEvents {
public:
    Events(PairsStep& step, RunContext& context)
        : PairEvents(context)
        , step_(step) {}
    // Begun once the observer has heard of the list: the pairs' commits.
    std::optional<GroupCommit> batch;

    void listed(std::size_t total) override {
        PairEvents::listed(total);
        batch.emplace(context_.connection);
    }

    void groupStarted(const QStringList& key) override {
        step_.lastPair_ = QStringLiteral("client %1, scrip %2").arg(key[0], key[1]);
        PairEvents::groupStarted(key);
        step_.stage_ = Stage::InPair;
    }
    void skipped(const std::vector<db::Value>& key) override {
        step_.lastPair_ = QStringLiteral("a group with a NULL client code or scrip");
        PairEvents::skipped(key);
    }
    void finished(std::size_t done) override {
        step_.stage_ = Stage::BetweenPairs;
        step_.done_ = done;
        batch->unitDone();
        PairEvents::finished(done);
    }

private:
    PairsStep& step_;
};

QString PairsStep::doing(const RunContext&) const {
    switch (stage_) {
    case Stage::Listing:
        return QStringLiteral("listing the groups left to flag");
    case Stage::InPair:
        return {};
    case Stage::BetweenPairs:
        break;
    }
    if (done_ == 0)
        return QStringLiteral("flagging the groups, before the first of %1").arg(total_);
    return QStringLiteral("flagging the groups, after group %1 of %2 (%3)")
        .arg(done_)
        .arg(total_)
        .arg(lastPair_);
}

// In the order the list returns them; a failure inside a pair is named by the cash flagging, and keeps the
// pairs flagged before it.
void PairsStep::run(RunContext& context) {
    stage_ = Stage::Listing;
    done_ = 0;
    context.summary.pairsBegun = true;
    context.open(statements::unflaggedPairs());
    total_ = context.results.rowCount();
    stage_ = Stage::BetweenPairs;

    const QString table = QString::fromLatin1(flagging::names::stagingTable);
    flagging::DescribedEngine engine(
        context.flagging, context.results,
        [&table](const flagging::FlaggingContext& flagging, const QStringList& key) {
            return flagging::cash::cap_setBFlag2(flagging, table, key[0], key[1]);
        });
    Events events(*this, context);
    try {
        events.flagWith(engine);
    } catch (...) {
        if (events.batch) // the pairs done before the failure keep their flags
            events.batch->commitAfterFailure();
        throw;
    }
    events.batch->commit();
    context.closeResults();
}

} // namespace brenvik::process
