#pragma once

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "flagging/FlaggingContext.h"
#include "process/ProcessFigures.h"
#include "process/ProcessObserver.h"
#include "runs/RunRecorder.h"
#include "session/Settings.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace brenvik::runs {

// One Process run as a front end asks for it; the dates already checked (process::requireRunDates).
struct ProcessRequest {
    RunOrigin origin;
    QString fromDate;
    QString toDate;
    session::Engine engine = session::Engine::Described;
    ReportPaths files;
    // The window's: the report tag of split rows from its date boxes (the run's dates unless set), and
    // every statement built, for its SqlText.
    std::function<QString()> reportTag = {};
    flagging::StatementSink statementBuilt = {};
};

// What the run did, for the front end to show or print. Whatever the ending, the files and the run log
// line have been written (or said why not).
struct ProcessOutcome {
    Ending ending = Ending::Failed;
    process::ProcessSummary summary;
    std::optional<process::ProcessFigures> figures; // a finished run's
    std::shared_ptr<const util::Failure> failure;   // a failed run's
    quint64 statementsSent = 0;
    NotWritten notWritten;
    // The run's result set as the run left it (the window's rs).
    db::ResultSet results;
    // The run log's line: who, on what, when.
    audit::RunRecord record;

    // The figures under their names, as the run log keeps them: every figure of a finished run, the run's
    // own counts otherwise.
    QJsonObject figuresJson() const;
    // "stopped after 3 of 10 pairs: no archive table was written".
    QString stoppedText() const;
};

// Runs the Process run with the engine asked for, the report files, and the run log line. Tells the
// observer what the run does as it goes, and asks it whether to stop.
ProcessOutcome runProcess(const ProcessRequest& request, const ConnectionSource& connection,
                          process::ProcessObserver& observer);

} // namespace brenvik::runs
