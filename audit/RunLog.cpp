#include "audit/RunLog.h"

#include "util/Printable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <pwd.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace brenvik::audit {

namespace {

QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString durationText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1h%2m")
            .arg(seconds / 3600)
            .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
    if (seconds >= 60)
        return QStringLiteral("%1m%2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1.%2s").arg(seconds).arg((ms % 1000) / 100);
}

// "legsCut=3 pairsFlagged=12", by name.
QString figuresText(const QJsonObject& figures) {
    QStringList parts;
    for (auto it = figures.begin(); it != figures.end(); ++it)
        parts.append(it.key() + QLatin1Char('=') +
                     (it.value().isString() ? it.value().toString()
                                            : QString::number(it.value().toDouble(), 'g', 17)));
    return parts.join(QLatin1Char(' '));
}

// The dates of a line that kept them as one text: "F to T", "trade date D", or a report tag "F-T" (either
// side may be empty). Dates are DD-MM-YYYY; a text of another form is kept whole as the from-date.
std::pair<QString, QString> datesOfText(const QString& text) {
    const qsizetype to = text.indexOf(QLatin1String(" to "));
    if (to >= 0)
        return {text.left(to), text.mid(to + 4)};
    if (text.startsWith(QLatin1String("trade date ")))
        return {text.mid(11), text.mid(11)};
    if (text == QLatin1String("-"))
        return {};
    if (text.size() == 21 && text[10] == QLatin1Char('-'))
        return {text.left(10), text.mid(11)};
    if (text.size() == 11 && text.startsWith(QLatin1Char('-')))
        return {QString(), text.mid(1)};
    if (text.size() == 11 && text.endsWith(QLatin1Char('-')))
        return {text.left(10), QString()};
    return {text, QString()};
}

} // namespace

QString RunRecord::datesText() const {
    if (fromDate == toDate || toDate.isEmpty())
        return fromDate;
    return fromDate.isEmpty() ? QStringLiteral("to ") + toDate : fromDate + QStringLiteral(" to ") + toDate;
}

QJsonObject RunRecord::toJson() const {
    QJsonObject object{{"started", timeText(started)},
                       {"ended", timeText(ended)},
                       {"osUser", osUser},
                       {"databaseUser", databaseUser},
                       {"dataSource", dataSource},
                       {"command", command},
                       {"from", fromDate},
                       {"to", toDate},
                       {"engine", engine},
                       {"outcome", outcome},
                       {"figures", figures},
                       {"durationMs", durationMs}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return object;
}

RunRecord RunRecord::fromJson(const QJsonObject& object) {
    RunRecord record;
    record.started = QDateTime::fromString(object.value("started").toString(), Qt::ISODateWithMs);
    record.ended = QDateTime::fromString(object.value("ended").toString(), Qt::ISODateWithMs);
    record.osUser = object.value("osUser").toString();
    record.databaseUser = object.value("databaseUser").toString();
    record.dataSource = object.value("dataSource").toString();
    record.command = object.value("command").toString();
    if (object.contains(QLatin1String("dates")) && !object.contains(QLatin1String("from"))) {
        std::tie(record.fromDate, record.toDate) = datesOfText(object.value("dates").toString());
    } else {
        record.fromDate = object.value("from").toString();
        record.toDate = object.value("to").toString();
    }
    record.engine = object.value("engine").toString();
    record.outcome = object.value("outcome").toString();
    record.message = object.value("message").toString();
    record.figures = object.value("figures").toObject();
    if (const QJsonValue marked = record.figures.take(QLatin1String("pairsMarked")); !marked.isUndefined())
        record.figures.insert(QLatin1String("pairsMarkedWhole"), marked);
    record.durationMs = object.value("durationMs").toInteger();
    return record;
}

RunTimer::RunTimer(RunRecord record)
    : record_(std::move(record)) {
    record_.started = QDateTime::currentDateTimeUtc();
    record_.osUser = osUserName();
    clock_.start();
}

std::optional<QString> RunTimer::finish(const QString& outcome, const QJsonObject& figures,
                                        const QString& message, const QString& path) {
    record_.ended = QDateTime::currentDateTimeUtc();
    record_.durationMs = clock_.elapsed();
    record_.outcome = outcome;
    record_.figures = figures;
    record_.message = message;
    return appendRun(record_, path);
}

QString runLogPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/brenvik/runs.jsonl");
}

QString osUserName() {
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

std::optional<QString> appendRun(const RunRecord& record, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    // One write of the whole line, so that runs ending at once do not interleave their lines.
    const QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
    if (file.write(line) != line.size() || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<RunLogContents> readRuns(const QString& path, QString& error) {
    RunLogContents contents;
    QFile file(path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            ++contents.unreadableLines;
            continue;
        }
        contents.records.push_back(RunRecord::fromJson(document.object()));
    }
    return contents;
}

QString runsTable(const std::vector<RunRecord>& records) {
    const QStringList header{"STARTED", "DURATION", "COMMAND", "DATA SOURCE", "OS USER",
                             "DB USER", "DATES",    "ENGINE",  "OUTCOME",     "FIGURES OR MESSAGE"};
    std::vector<QStringList> rows{header};
    for (const RunRecord& r : records) {
        // The message goes last: a long one would widen a column of every row.
        QString last = figuresText(r.figures);
        if (!r.message.isEmpty())
            last = QString(r.message).replace(QLatin1Char('\n'), QStringLiteral(" / "));
        QStringList row{r.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        durationText(r.durationMs),
                        r.command,
                        r.dataSource,
                        r.osUser,
                        r.databaseUser,
                        r.datesText(),
                        r.engine,
                        r.outcome,
                        last};
        // What was typed (a data source, a user ID) reaches a terminal: its control characters as escapes.
        for (QString& field : row)
            field = util::printable(field);
        rows.push_back(row);
    }
    std::vector<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString table;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        table += line.trimmed() + QLatin1Char('\n');
    }
    return table;
}

} // namespace brenvik::audit
