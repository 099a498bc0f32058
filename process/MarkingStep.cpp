#include "process/MarkingStep.h"

#include "process/GroupCommit.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

QString MarkingStep::doing(const RunContext&) const {
    return QStringLiteral("flagging 'DL' the groups that sum to zero");
}

// The rows of such a pair need no matching; its 'NN' rows are marked too. A NULL code or scrip is placed
// as an empty text and matches no row. The list stays in the results after the step.
void MarkingStep::run(RunContext& context) {
    context.openBuilt(statements::zeroSumGroups());
    commitInGroups(context.connection, [&context](GroupCommit& batch) {
        db::ResultSet& groups = context.results;
        while (!groups.isEOF()) {
            const db::Value& client = groups.field(QStringLiteral("trn_clientcd"));
            const db::Value& scrip = groups.field(QStringLiteral("trn_scrip"));
            context.executeBuilt(statements::markGroup(client.toText(), scrip.toText()));
            if (!client.isNull() && !scrip.isNull()) // else no row changed: the pair is listed, and skipped
                ++context.summary.groupsMarked;
            context.observer.groupMarked(client, scrip);
            groups.MoveNext();
            batch.unitDone();
        }
    });
}

} // namespace brenvik::process
