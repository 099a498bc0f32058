#pragma once

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace brenvik::audit {
struct RunRecord;
}

namespace brenvik::cli {

// --json: the summary as one JSON object on stdout, for schedulers.
void addJsonOption(QCommandLineParser& parser);
bool jsonWanted(const QCommandLineParser& parser);

// The figures with the run's id, command, data source, engine, dates, start, end, duration and outcome,
// under the run log's names, and a failure's fields (failureJson), as one line on stdout.
void printJson(QJsonObject figures, const audit::RunRecord& record, const QJsonObject& failure = {});
// One object as one line on stdout.
void printJsonLine(const QJsonObject& object);
// A time as the summaries write it: ISO 8601 with the local offset.
QString isoTime(const QDateTime& time);

// The head of a run's text summary, one line each: the period (a contract run's trade date and table), the
// data source, the engine, the run's id, its start and its duration.
QString runHeaderText(const audit::RunRecord& record);

// What a failed run adds to its figures for printJson: the error text, its kind ("database", "badInput",
// "io", "stopped") and the exit status.
QJsonObject failureJson(const QString& message, const QString& kind, int exitStatus);

// A failure reported on stderr (reportFailure, reportBadInput): kept for the JSON object of a command
// that fails before it has a run to tell of.
void rememberFailure(const QString& message, const QString& kind);
// Where the command line asked for --json and the command wrote no object of its own, one object on stdout
// for its failure: outcome "failed", the error text, its kind and the exit status. Returns the status.
int jsonForFailure(const QString& command, const QStringList& arguments, int status);

} // namespace brenvik::cli
