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

// When and where a command ran, for its JSON summary; started when made.
class RunStamp {
public:
    RunStamp(QString command, QString dataSource, QString engine);
    // The figures with the command, the data source, the engine, and the start and end times (ISO 8601,
    // local time with its offset from UTC), written as one line on stdout.
    void printJson(QJsonObject figures) const;

private:
    QString command_;
    QString dataSource_;
    QString engine_;
    QDateTime start_;
};

// The figures with the run's command, data source, engine, start and end (as the run log has them), as
// one line on stdout.
void printJson(QJsonObject figures, const audit::RunRecord& record);

} // namespace brenvik::cli
