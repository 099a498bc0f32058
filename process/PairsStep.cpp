#include "process/PairsStep.h"

#include "flagging/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/GroupCommit.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

// A failure undoes this pair only. The cash flagging names the pair in its error.
void flagOnePair(RunContext& context, const QString& client, const QString& scrip) {
    const flagging::FlagOutcome outcome = flagging::cash::cap_setBFlag2(
        context.flagging, QString::fromLatin1(flagging::names::stagingTable), client, scrip);
    ++context.summary.pairsFlagged;
    if (outcome.legCut)
        ++context.summary.legsCut;
}

} // namespace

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

// In the order the list returns them. The list is read in full when opened, so the flags set while walking
// it do not change it. A failure keeps the pairs flagged before it.
void PairsStep::run(RunContext& context) {
    stage_ = Stage::Listing;
    done_ = 0;
    context.summary.pairsBegun = true;
    context.open(statements::unflaggedPairs());
    db::ResultSet& pairs = context.results;
    total_ = pairs.rowCount();
    context.summary.pairsListed = total_;
    context.observer.pairsListed(total_);

    stage_ = Stage::BetweenPairs;
    commitInGroups(context.connection, [&](GroupCommit& batch) {
        while (!pairs.isEOF()) {
            const db::Value client = pairs.field(0);
            const db::Value scrip = pairs.field(1);
            if (client.isNull() || scrip.isNull()) {
                ++context.summary.pairsSkipped;
                lastPair_ = QStringLiteral("a group with a NULL client code or scrip");
                context.observer.pairSkipped(client, scrip);
            } else {
                lastPair_ = QStringLiteral("client %1, scrip %2").arg(client.toText(), scrip.toText());
                context.observer.pairStarted(client.toText(), scrip.toText(), done_ + 1, total_);
                stage_ = Stage::InPair;
                const db::NoInterrupt wholePair(context.connection); // counted once it is in
                flagOnePair(context, client.toText(), scrip.toText());
                stage_ = Stage::BetweenPairs;
            }
            pairs.MoveNext();
            ++done_;
            batch.unitDone();
            context.observer.pairFinished(done_, total_);
            if (!pairs.isEOF() && context.observer.stopRequested()) {
                context.summary.stopped = true;
                break;
            }
        }
    });
    context.closeResults();
}

} // namespace brenvik::process
