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

// The figures with the run's command, data source, engine, dates, start and end, under the run log's names,
// as one line on stdout.
void printJson(QJsonObject figures, const audit::RunRecord& record);
// One object as one line on stdout.
void printJsonLine(const QJsonObject& object);
// A time as the summaries write it: ISO 8601 with the local offset.
QString isoTime(const QDateTime& time);

} // namespace brenvik::cli
