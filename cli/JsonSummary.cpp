/*
 * Writes a run's summary, as one JSON line or as the head of the text form, and supplies a JSON
 * object for commands that fail before writing one. printJsonLine sets objectWritten and
 * rememberFailure fills firstFailure; jsonForFailure reads both, so it has to be called after the
 * command has returned its status.
 */
#include "cli/JsonSummary.h"

#include "audit/RunLog.h"

#include <QJsonDocument>
#include <cstdio>

namespace brenvik::cli {

namespace {

// The command's own object on stdout, and the first failure it reported: one process, one command.
bool objectWritten = false;
QJsonObject firstFailure;

} // namespace

// A local QDateTime prints in ISO form without its zone; converting it to a fixed offset first
// makes toString append one, such as "+05:30".
QString isoTime(const QDateTime& time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

void printJsonLine(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    // Flushed at once, so the line does not wait in stdout's buffer.
    std::fflush(stdout);
    objectWritten = true;
}

QString runHeaderText(const audit::RunRecord& record) {
    // A contract run flags the whole table, or one trade date of it; a Process run, its period.
    const QString dates =
        record.table.isEmpty()
            ? QStringLiteral("Period: %1 to %2\n").arg(record.fromDate, record.toDate)
            : QStringLiteral("Trade date: %1\nTable: SYSADM.%2\n")
                  .arg(record.tradeDate.isEmpty() ? QStringLiteral("every date") : record.tradeDate,
                       record.table);
    // The five values go in with one arg() call, so a "%1" inside a data source name is not taken
    // for a place marker. The call binds to this literal only and leaves 'dates' untouched.
    return dates + QStringLiteral("Data source: %1\nEngine: %2\nRun ID: %3\nStarted: %4\nDuration: %5\n")
                       .arg(record.dataSource, record.engine, record.runId,
                            isoTime(record.started.toLocalTime()), audit::durationText(record.durationMs));
}

QJsonObject failureJson(const QString& message, const QString& kind, int exitStatus) {
    return {{"message", message}, {"kind", kind}, {"exitStatus", exitStatus}};
}

// The first failure wins and later ones are dropped. Its exit status of 0 is a placeholder that
// jsonForFailure overwrites with the real one.
void rememberFailure(const QString& message, const QString& kind) {
    if (firstFailure.isEmpty())
        firstFailure = failureJson(message, kind, 0);
}

int jsonForFailure(const QString& command, const QStringList& arguments, int status) {
    static const QStringList withJson{QStringLiteral("process"), QStringLiteral("flag-derivatives"),
                                      QStringLiteral("flag-commodity"), QStringLiteral("runs")};
    // The raw arguments are searched, because the command may have failed before its parser
    // accepted them. For "--dry-run -- --json", 'end' is 1, only "--dry-run" is looked at, and no
    // JSON is asked for.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    const bool asked = arguments.mid(0, end < 0 ? arguments.size() : end).contains(QStringLiteral("--json"));
    // A command that has printed its own object, as a failed run does through printJson, must not
    // get a second one: a reader of stdout expects a single object.
    if (status == 0 || objectWritten || !asked || !withJson.contains(command))
        return status;
    QJsonObject object = firstFailure;
    object.insert(QStringLiteral("command"), command);
    object.insert(QStringLiteral("outcome"), QLatin1String(audit::outcomeFailed));
    object.insert(QStringLiteral("exitStatus"), status);
    // With nothing remembered the object started empty, so it gets a kind here but carries no
    // message.
    if (!object.contains(QStringLiteral("kind")))
        object.insert(QStringLiteral("kind"), QStringLiteral("badInput"));
    printJsonLine(object);
    return status;
}

void addJsonOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("json"),
                      QStringLiteral("Write the summary as one JSON object on stdout, with the start and end "
                                     "time, the data source and the engine, in place of the text.")});
}

bool jsonWanted(const QCommandLineParser& parser) {
    return parser.isSet(QStringLiteral("json"));
}

// The record's fields are inserted last, so they replace a figure or failure field of the same
// name. Without a failure the loop adds nothing, and the object has an exitStatus only if the
// figures brought one.
void printJson(QJsonObject figures, const audit::RunRecord& record, const QJsonObject& failure) {
    for (auto it = failure.begin(); it != failure.end(); ++it)
        figures.insert(it.key(), it.value());
    figures.insert(QStringLiteral("runId"), record.runId);
    figures.insert(QStringLiteral("command"), record.command);
    figures.insert(QStringLiteral("dataSource"), record.dataSource);
    figures.insert(QStringLiteral("engine"), record.engine);
    figures.insert(QStringLiteral("from"), record.fromDate);
    figures.insert(QStringLiteral("to"), record.toDate);
    figures.insert(QStringLiteral("started"), isoTime(record.started.toLocalTime()));
    figures.insert(QStringLiteral("ended"), isoTime(record.ended.toLocalTime()));
    figures.insert(QStringLiteral("durationMs"), record.durationMs);
    figures.insert(QStringLiteral("outcome"), record.outcome);
    printJsonLine(figures);
}

} // namespace brenvik::cli
