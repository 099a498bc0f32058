#include "cli/JsonSummary.h"

#include "audit/RunLog.h"

#include <QJsonDocument>
#include <cstdio>

namespace brenvik::cli {

QString isoTime(const QDateTime& time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

void printJsonLine(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void addJsonOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("json"),
                      QStringLiteral("Write the summary as one JSON object on stdout, with the start and end "
                                     "time, the data source and the engine, in place of the text.")});
}

bool jsonWanted(const QCommandLineParser& parser) {
    return parser.isSet(QStringLiteral("json"));
}

void printJson(QJsonObject figures, const audit::RunRecord& record) {
    figures.insert(QStringLiteral("runId"), record.runId);
    figures.insert(QStringLiteral("command"), record.command);
    figures.insert(QStringLiteral("dataSource"), record.dataSource);
    figures.insert(QStringLiteral("engine"), record.engine);
    figures.insert(QStringLiteral("from"), record.fromDate);
    figures.insert(QStringLiteral("to"), record.toDate);
    figures.insert(QStringLiteral("started"), isoTime(record.started.toLocalTime()));
    figures.insert(QStringLiteral("ended"), isoTime(record.ended.toLocalTime()));
    printJsonLine(figures);
}

} // namespace brenvik::cli
