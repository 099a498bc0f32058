#include "cli/RunLogging.h"
#include "cli/Failure.h"

#include "session/Settings.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

audit::RunRecord recordOf(const QString& command, const QCommandLineParser& parser, const QString& dates,
                          const QString& engine) {
    audit::RunRecord record;
    record.command = command;
    record.dataSource = parser.value(QStringLiteral("data-source")).trimmed();
    record.databaseUser = parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user"))
                                                               : session::Settings::load().userId;
    record.dates = dates;
    record.engine = engine;
    return record;
}

} // namespace

runs::RunOrigin runOrigin(const QCommandLineParser& parser, const QString& command) {
    return {command, runs::dataSourceName(parser.value(QStringLiteral("data-source"))),
            parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user"))
                                                 : session::Settings::load().userId};
}

bool reportNotWritten(const runs::NotWritten& notWritten) {
    for (const QString& problem : notWritten.lines())
        reportNote(problem);
    return notWritten.files.isEmpty();
}

CommandRunLog::CommandRunLog(const QString& command, const QCommandLineParser& parser, const QString& dates,
                             const QString& engine)
    : timer_(recordOf(command, parser, dates, engine)) {}

void CommandRunLog::succeeded(const QJsonObject& figures) {
    finish(QString::fromLatin1(audit::outcomeSuccess), figures, {});
}

void CommandRunLog::stopped(const QJsonObject& figures) {
    finish(QString::fromLatin1(audit::outcomeStopped), figures, {});
}

void CommandRunLog::failed(const QString& message, const QJsonObject& figures) {
    finish(QString::fromLatin1(audit::outcomeFailed), figures, message);
}

void CommandRunLog::finish(const QString& outcome, const QJsonObject& figures, const QString& message) {
    if (finished_)
        return;
    finished_ = true;
    if (const auto problem = timer_.finish(outcome, figures, message))
        reportNote(QStringLiteral("The run log was not written (%1); the run itself is not affected.")
                       .arg(*problem));
}

} // namespace brenvik::cli
