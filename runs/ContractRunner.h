#pragma once

#include "db/DbError.h"
#include "flagging/GroupEvents.h"
#include "runs/RunRecorder.h"
#include "session/Settings.h"

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <optional>

namespace brenvik::runs {

// One contract of a derivatives or commodity table.
struct ContractKey {
    QString client;
    QString scrip;
    QString optiontype;
    QString strike;
};

enum class ContractSegment { Derivatives, Commodity };

// A contract run as a front end asks for it: one contract, or every contract of the table with unflagged
// rows (with a trade date: with rows on that date), each flagged as the window's operation flags it; with
// the bulk engine, every contract in one bulk run.
struct ContractRequest {
    RunOrigin origin;
    ContractSegment segment = ContractSegment::Derivatives;
    QString table;                       // without its schema, a plain name
    std::optional<ContractKey> contract; // none: every contract
    QString date;                        // derivatives: flag that trade date only; null for the whole table
    QString tagFrom;                     // the report tag of remainder rows: tagFrom "-" tagTo
    QString tagTo;
    int multiplier = 0; // commodity: handed to the split
    session::Engine engine = session::Engine::Described;
    ReportPaths files;
};

// Told how far a run of every contract is.
class ContractObserver {
public:
    virtual ~ContractObserver() = default;
    // How many contracts the run walks. The bulk engine reads the count beside the walk: it can come after
    // the first contracts are done.
    virtual void contractsListed(std::size_t total) { (void)total; }
    virtual void contractsDone(std::size_t done) { (void)done; }
};

// What the run did, for the front end to show or print; the files and the run log line are written.
struct ContractOutcome {
    Ending ending = Ending::Failed;
    bool oneContract = false;
    bool flaggingStarted = false; // connected, locked and listed: a failure may leave contracts flagged
    QString table;
    // The contracts as the engine flagged them; before a failure, those flagged keep their flags, and those
    // listed are 0 while not known.
    flagging::GroupTally groups;
    std::optional<qint64> rowsChanged; // the bulk engine's batches do not count them
    quint64 statementsSent = 0;
    bool dryRun = false; // worked out in a preview (db::Preview): nothing in the database changed
    std::shared_ptr<const util::Failure> failure;
    NotWritten notWritten;
    audit::RunRecord record;

    // The figures under their names, as the run log and the JSON summary keep them.
    QJsonObject figuresJson() const;
    // "2 contracts flagged, 1 row cut, 0 skipped (a key column is NULL), 7 rows changed".
    QString text() const;
    // After a failure of a run of every contract: how many keep their flags.
    QString failureNote() const;
};

// Runs the contract run with its engine, its report files and its run log line.
ContractOutcome runContracts(const ContractRequest& request, const ConnectionSource& connection,
                             ContractObserver& observer);

} // namespace brenvik::runs
