#include "db/DbError.h"
#include "db/Names.h"
#include "flagging/cash/CashFlagging.h"
#include "process/BulkPairs.h"
#include "process/GroupCommit.h"
#include "process/ProcessRun.h"
#include "process/ProcessStatements.h"

namespace brenvik::process {

// The cash flagging of every pair that still has unflagged rows, in the order the list returns them.
// The list is read in full when opened, so the flags set while walking it do not change it.
void ProcessRun::flagPairs() {
    if (engine_ == db::Engine::Bulk) {
        const PairsOutcome outcome = flagPairsInBulk(connection_, flagging_.reportTag(), observer_);
        summary_.pairsListed = outcome.pairsListed;
        summary_.pairsFlagged = outcome.pairsFlagged;
        summary_.pairsSkipped = outcome.pairsSkipped;
        summary_.legsCut = outcome.legsCut;
        summary_.stopped = outcome.stopped;
        return;
    }
    rs_ = db::ResultSet();
    try {
        rs_ = connection_.query(statements::unflaggedPairs());
    } catch (db::DbError& error) {
        error.addContext(QStringLiteral("listing the pairs left to flag"));
        throw;
    }
    const std::size_t total = rs_.rowCount();
    summary_.pairsListed = total;
    observer_.pairsListed(total);

    GroupCommit batch(connection_);
    std::size_t done = 0;
    while (!rs_.isEOF()) {
        const db::Value client = rs_.field(0);
        const db::Value scrip = rs_.field(1);
        if (client.isNull() || scrip.isNull()) {
            ++summary_.pairsSkipped;
        } else {
            observer_.pairStarted(client.toText(), scrip.toText(), done + 1, total);
            flagOnePair(client.toText(), scrip.toText());
        }
        rs_.MoveNext();
        batch.unitDone();
        observer_.pairFinished(++done, total);
        if (!rs_.isEOF() && observer_.stopRequested()) {
            summary_.stopped = true;
            break;
        }
    }
    batch.finish();
    rs_ = db::ResultSet();
}

// One pair, atomic by itself: a failure undoes this pair only. The cash flagging names the pair in its
// error, so nothing is added here.
void ProcessRun::flagOnePair(const QString& client, const QString& scrip) {
    const flagging::FlagOutcome outcome =
        flagging::cash::cap_setBFlag2(flagging_, QString::fromLatin1(db::names::stagingTable), client, scrip);
    ++summary_.pairsFlagged;
    if (outcome.legCut)
        ++summary_.legsCut;
}

} // namespace brenvik::process
