#include "process/PairsStep.h"

#include "db/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/GroupCommit.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

namespace {

// A failure undoes this pair only. The cash flagging names the pair in its error.
void flagOnePair(RunContext& context, const QString& client, const QString& scrip) {
    const flagging::FlagOutcome outcome = flagging::cash::cap_setBFlag2(
        context.flagging, QString::fromLatin1(db::names::stagingTable), client, scrip);
    ++context.summary.pairsFlagged;
    if (outcome.legCut)
        ++context.summary.legsCut;
}

} // namespace

QString PairsStep::doing(const RunContext&) const {
    return walking_ ? QString() : QStringLiteral("listing the pairs left to flag");
}

// In the order the list returns them. The list is read in full when opened, so the flags set while walking
// it do not change it. A failure keeps the pairs flagged before it.
void PairsStep::run(RunContext& context) {
    walking_ = false;
    context.open(statements::unflaggedPairs());
    walking_ = true;
    db::ResultSet& pairs = context.results;
    const std::size_t total = pairs.rowCount();
    context.summary.pairsListed = total;
    context.observer.pairsListed(total);

    commitInGroups(context.connection, [&](GroupCommit& batch) {
        std::size_t done = 0;
        while (!pairs.isEOF()) {
            const db::Value client = pairs.field(0);
            const db::Value scrip = pairs.field(1);
            if (client.isNull() || scrip.isNull()) {
                ++context.summary.pairsSkipped;
                context.observer.pairSkipped(client, scrip);
            } else {
                context.observer.pairStarted(client.toText(), scrip.toText(), done + 1, total);
                flagOnePair(context, client.toText(), scrip.toText());
            }
            pairs.MoveNext();
            batch.unitDone();
            context.observer.pairFinished(++done, total);
            if (!pairs.isEOF() && context.observer.stopRequested()) {
                context.summary.stopped = true;
                break;
            }
        }
    });
    context.closeResults();
}

} // namespace brenvik::process
