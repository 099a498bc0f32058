#pragma once

#include "db/Connection.h"
#include "process/RunContext.h"
#include "process/StagedFlags.h"
#include "process/TradesNotTaken.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace brenvik::process {

// What a finished Process run counts: its own counts, the staging table's flags, the trades of the period
// it did not take, and the statements sent. The command line prints them as text or JSON, the window shows
// them where the progress bar was, the run log keeps them: the same figures under the same names.
struct ProcessFigures {
    ProcessSummary run;
    StagedFlags flags;
    qint64 groupsInTable = 0; // the report's lines: marked whole, of type 'NN' only, or listed
    TradesNotTaken notTaken;
    quint64 statementsSent = 0;
};

// Reads what the figures need after a run (read-only queries); throws db::DbError.
// Takes the reads the steps asked for beside them (RunContext::aside), or asks now for those not asked.
ProcessFigures readProcessFigures(db::Connection& connection, RunContext& context);

// One figure: its name (the JSON summary's key and the run log's), its label in the text summary, its value.
struct FigureItem {
    const char* key;
    QString label;
    QVariant value; // a count, or a text
};
// Every figure of a finished run, in the order of the text summary.
std::vector<FigureItem> figureItems(const ProcessFigures& figures);
// What a run that stopped or failed can still say: its own counts and the statements sent.
std::vector<FigureItem> figureItems(const ProcessSummary& run, quint64 statementsSent);

inline constexpr char successMessage[] = "Brokerage Flag Successfully Updated";
// A dry run's first line and its last, in place of the success message.
inline constexpr char dryRunHeading[] =
    "Dry run: what a real run would do; nothing in the database was changed.";
inline constexpr char dryRunMessage[] = "Dry run: nothing in the database was changed";

// "Label: value" lines, one per figure, then the success message.
QString figuresText(const ProcessFigures& figures);
// The main figures in two short lines, for the window (the whole text is its tooltip).
QString figuresBrief(const ProcessFigures& figures);

} // namespace brenvik::process
