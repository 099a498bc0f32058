#pragma once

#include "db/Connection.h"
#include "process/RunContext.h"
#include "process/StagedFlags.h"
#include "process/TradesNotTaken.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace brenvik::process {

// What a finished Process run reports: its own counts, the staging table's flags, the trades of the period
// it did not take, and the statements sent. The command line prints it as text or JSON, the window shows
// it where the progress bar was: the same figures everywhere.
struct RunReport {
    ProcessSummary run;
    StagedFlags flags;
    TradesNotTaken notTaken;
    quint64 statementsSent = 0;
};

// Reads what the report needs after a run (read-only queries); throws db::DbError.
// Takes the reads the steps asked for beside them (RunContext::aside), or asks now for those not asked.
RunReport reportRun(db::Connection& connection, RunContext& context);

// One figure of the report: its key in the JSON summary, its label in the text summary, its value.
struct ReportItem {
    const char* key;
    QString label;
    QVariant value; // a count, or a text
};
std::vector<ReportItem> reportItems(const RunReport& report);

inline constexpr char successMessage[] = "Brokerage Flag Successfully Updated";

// "Label: value" lines, one per figure, then the success message.
QString reportText(const RunReport& report);
// The main figures in two short lines, for the window (the whole report is its tooltip).
QString reportBrief(const RunReport& report);

} // namespace brenvik::process
