/*
 * Keeps the log of runs as a file of JSON lines and shows it as a text table. A RunTimer stamps a
 * RunRecord when built and again in finish(), which gives it to appendRun() to write at the end of
 * the file under a lock. For reading, forEachRun() takes one line at a time, turns it into a
 * record and passes it to a callback; readRuns() and archiveWritten() are both built on it.
 * RunsTable needs two passes, measure() over the records first and then header() and line(), as
 * all lines share the column widths.
 */
#include "audit/RunLog.h"

#include <QUuid>

#include "util/Printable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <deque>
#include <pwd.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace brenvik::audit {

namespace {

// Converted to UTC first, so that the text carries its zone and reads back as the same moment
// wherever the log is opened.
QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// Parts below the smallest unit shown are cut, not rounded: 59,999 ms gives "59.9s", and 3,725,000
// ms is 3,725 seconds and gives "1h02m", its last 5 seconds dropped.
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

namespace {

// "rowsCut=3 groupsFlagged=12", by name.
QString figuresText(const QJsonObject& figures) {
    QStringList parts;
    // QJsonObject iterates in key order, which sorts the figures. Numbers get 17 significant
    // digits because the default of 6 would show 1234567 as 1.23457e+06.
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
    // The prefix is 11 characters long, and what follows it becomes both dates, which datesText()
    // then shows as one.
    if (text.startsWith(QLatin1String("trade date ")))
        return {text.mid(11), text.mid(11)};
    if (text == QLatin1String("-"))
        return {};
    // Two dates of 10 characters and the dash between them make 21: "01-04-2022-30-04-2022" splits
    // at index 10. The dashes within the dates are why the position is tested instead of searching
    // for a dash.
    if (text.size() == 21 && text[10] == QLatin1Char('-'))
        return {text.left(10), text.mid(11)};
    // One date and a dash make 11 characters, and the side the dash is on tells which date is
    // absent: "-30-04-2022" has only a to-date, "01-04-2022-" only a from-date.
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
    // From here on a field is written only when it is set. fromJson() reads an absent one as empty
    // or false, so nothing is lost by leaving it out.
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    if (!table.isEmpty())
        object.insert(QStringLiteral("table"), table);
    if (!tradeDate.isEmpty())
        object.insert(QStringLiteral("tradeDate"), tradeDate);
    if (dryRun)
        object.insert(QStringLiteral("dryRun"), true);
    if (!runId.isEmpty())
        object.insert(QStringLiteral("runId"), runId);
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
    // toJson() writes "from" even when it is empty, so a line with "dates" and no "from" is one
    // that kept the dates as a single text.
    if (object.contains(QLatin1String("dates")) && !object.contains(QLatin1String("from"))) {
        std::tie(record.fromDate, record.toDate) = datesOfText(object.value("dates").toString());
    } else {
        record.fromDate = object.value("from").toString();
        record.toDate = object.value("to").toString();
    }
    record.table = object.value("table").toString();
    record.tradeDate = object.value("tradeDate").toString();
    record.engine = object.value("engine").toString();
    record.outcome = object.value("outcome").toString();
    record.message = object.value("message").toString();
    record.figures = object.value("figures").toObject();
    // The groups' figures under the names of earlier versions: pairs (process) and contracts.
    for (const auto& [old, name] : {std::pair{"pairsMarked", "groupsMarkedWhole"},
                                    {"pairsMarkedWhole", "groupsMarkedWhole"},
                                    {"pairsListed", "groupsListed"},
                                    {"pairsFlagged", "groupsFlagged"},
                                    {"pairsSkipped", "groupsSkipped"},
                                    {"contractsListed", "groupsListed"},
                                    {"contractsFlagged", "groupsFlagged"},
                                    {"contractsSkipped", "groupsSkipped"}})
        if (const QJsonValue value = record.figures.take(QLatin1String(old)); !value.isUndefined())
            record.figures.insert(QLatin1String(name), value);
    record.durationMs = object.value("durationMs").toInteger();
    record.dryRun = object.value("dryRun").toBool();
    record.runId = object.value("runId").toString();
    return record;
}

RunTimer::RunTimer(RunRecord record)
    : record_(std::move(record)) {
    // The wall clock gives the start and end times, while the duration comes from the elapsed
    // timer, so setting the system clock during a run does not distort it.
    record_.started = QDateTime::currentDateTimeUtc();
    record_.osUser = osUserName();
    // A run ID the caller has already put in the record is kept.
    if (record_.runId.isEmpty())
        record_.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    clock_.start();
}

// Anything added through describe() must be there before this call, which writes the record as it
// then stands. Figures and message replace those in the record, and each call appends a line of
// its own.
util::Problem RunTimer::finish(const QString& outcome, const QJsonObject& figures, const QString& message,
                               const QString& path) {
    record_.ended = QDateTime::currentDateTimeUtc();
    record_.durationMs = clock_.elapsed();
    record_.outcome = outcome;
    record_.figures = figures;
    record_.message = message;
    return appendRun(record_, path);
}

// Records come oldest first and each match overwrites the one before, so the latest remains. A log
// that cannot be opened gives the same invalid time as one without a match, as the error text is
// not passed on.
QDateTime archiveWritten(const QString& dataSource, const QString& archiveTable, const QString& path) {
    QDateTime written;
    QString error;
    forEachRun(
        path,
        [&](RunRecord&& record) {
            if (!record.dryRun && record.outcome == QLatin1String(outcomeSuccess) &&
                record.dataSource == dataSource &&
                record.figures.value(QLatin1String("archiveTable")).toString() == archiveTable)
                written = record.ended;
        },
        error);
    return written;
}

QString runLogPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/brenvik/runs.jsonl");
}

QString osUserName() {
    // Looked up by the effective user ID, so under sudo this is the account switched to. The
    // environment is asked only when the password database has no name for that ID.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

util::Problem appendRun(const RunRecord& record, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QFile file(path);
    // Append sends each write to the end of the file, even when another process has made it longer
    // meanwhile. Reading is needed too, for the look at the last byte below.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    // The compact form escapes line breaks inside strings, so a message of several lines still
    // takes one line of the log, as forEachRun() expects.
    QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // Held while the end is looked at and the line written: runs ending at once write one after the other.
    ::flock(file.handle(), LOCK_EX);
    // A line cut short by a crash is ended first, so that this one is not joined onto it.
    char last = '\n';
    // An empty file has no last byte and needs no line break. If the file ends in "}" without one,
    // the record is written with a break in front and starts a line of its own.
    if (const qint64 size = file.size();
        size > 0 && ::pread(file.handle(), &last, 1, size - 1) == 1 && last != '\n')
        line.prepend('\n');
    // Flushed while the lock is still held; otherwise the bytes could leave QFile's buffer after
    // another run had been let in.
    const bool written = file.write(line) == line.size() && file.flush();
    ::flock(file.handle(), LOCK_UN);
    if (!written)
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

namespace {

// Longer than any record: a line that long is skipped, not held.
constexpr qint64 longestLine = 1 << 20;

// The record a line holds, or the one after a cut piece that an older version joined it to.
std::optional<RunRecord> recordIn(const QByteArray& line, bool& whole) {
    // 'whole' tells whether the line parsed as it stands. If not, parsing is tried again from each
    // later {" in turn: in {"command":"pro{"command":"process"} the second one starts a record
    // that can be read.
    QJsonDocument document = QJsonDocument::fromJson(line);
    whole = document.isObject();
    for (qsizetype from = line.indexOf("{\"", 1); !document.isObject() && from > 0;
         from = line.indexOf("{\"", from + 1))
        document = QJsonDocument::fromJson(line.mid(from));
    if (!document.isObject())
        return std::nullopt;
    return RunRecord::fromJson(document.object());
}

} // namespace

std::optional<int> forEachRun(const QString& path, const std::function<void(RunRecord&&)>& each,
                              QString& error) {
    QFile file(path);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    int unreadable = 0;
    // readLine() keeps one byte for a terminating zero, so a single call delivers at most
    // 1,048,575 bytes of a line.
    QByteArray buffer(longestLine, Qt::Uninitialized); // one buffer for every line
    while (!file.atEnd()) {
        const qint64 size = file.readLine(buffer.data(), buffer.size());
        if (size < 0)
            break;
        // No line break before the end of the file means that the line did not fit. A last line
        // without a break is at the end and is still tried as a record.
        if (size > 0 && buffer[size - 1] != '\n' && !file.atEnd()) {
            // Reads on over the same buffer up to the line's break, so that its remainder is not
            // taken for further lines and it counts once.
            for (qint64 rest = size; rest > 0 && buffer[rest - 1] != '\n';)
                rest = file.readLine(buffer.data(), buffer.size());
            ++unreadable;
            continue;
        }
        // The bytes are not copied out of the buffer, so this line must not be used after the next
        // readLine().
        const QByteArray line = QByteArray::fromRawData(buffer.constData(), size).trimmed();
        if (line.isEmpty())
            continue;
        bool whole = false;
        std::optional<RunRecord> record = recordIn(line, whole);
        // A record found behind a cut piece counts here and is still passed on, so one line can
        // add to both.
        unreadable += whole ? 0 : 1;
        if (record)
            each(std::move(*record));
    }
    return unreadable;
}

std::optional<RunLogContents> readRuns(const QString& path, QString& error, std::size_t keepLast,
                                       const std::function<bool(const RunRecord&)>& keep) {
    RunLogContents contents;
    std::deque<RunRecord> kept;
    const std::optional<int> unreadable = forEachRun(
        path,
        [&](RunRecord&& record) {
            // The filter comes before the limit: with keepLast 5 the result is the last five
            // accepted records, not the accepted ones among the last five.
            if (keep && !keep(record))
                return;
            kept.push_back(std::move(record));
            // With keepLast 2 and records A, B and C, adding C makes three and A is dropped, so
            // memory stays bounded however long the log is.
            if (keepLast > 0 && kept.size() > keepLast)
                kept.pop_front();
        },
        error);
    if (!unreadable)
        return std::nullopt;
    // Counted over the entire log, whatever the filter and the limit left out.
    contents.unreadableLines = *unreadable;
    contents.records.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    return contents;
}

namespace {

// The titles stand in the order of the cells in cellsOf(). The constructor makes one width per
// title and measure() indexes the widths by cell, so a new cell needs its title here.
const QStringList tableHeader{"STARTED", "DURATION", "COMMAND", "DATA SOURCE", "OS USER",
                              "DB USER", "DATES",    "ENGINE",  "OUTCOME",     "FIGURES OR MESSAGE"};

QStringList cellsOf(const RunRecord& r) {
    // The message goes last: a long one would widen a column of every row.
    QString last = figuresText(r.figures);
    // A message takes the place of the figures, and its line breaks become " / " to keep the run
    // on one row.
    if (!r.message.isEmpty())
        last = QString(r.message).replace(QLatin1Char('\n'), QStringLiteral(" / "));
    QStringList row{r.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    durationText(r.durationMs),
                    r.dryRun ? r.command + QStringLiteral(" --dry-run") : r.command,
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
    return row;
}

} // namespace

// Starting from the titles' lengths keeps the header aligned when the values are shorter, or when
// there are no records.
RunsTable::RunsTable() {
    for (const QString& title : tableHeader)
        widths_.push_back(title.size());
}

// Call this for each record before the first header() or line(). Widths only grow, and lines made
// earlier would keep the narrower columns.
void RunsTable::measure(const RunRecord& record) {
    const QStringList cells = cellsOf(record);
    for (qsizetype i = 0; i < cells.size(); ++i)
        widths_[i] = std::max(widths_[i], cells[i].size());
}

QString RunsTable::header() const {
    return joined(tableHeader);
}

QString RunsTable::line(const RunRecord& record) const {
    return joined(cellsOf(record));
}

// Cells are padded to their column's width and a gap of two, except the last, which runs free.
// With 80 columns, a line longer than 79 is cut to 78 characters and an ellipsis, 79 in all.
QString RunsTable::joined(const QStringList& cells) const {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i)
        line += i + 1 < cells.size() ? cells[i].leftJustified(widths_[i] + 2) : cells[i];
    line = line.trimmed();
    // One column short of the width, as a line that fills it takes the cursor onto the next.
    if (columns_ > 1 && line.size() > columns_ - 1)
        line = line.left(columns_ - 2) + QChar(0x2026);
    return line + QLatin1Char('\n');
}

// Goes over the records twice, since a wide value in the last one also moves the columns of the
// header and of the first row.
QString runsTable(const std::vector<RunRecord>& records, int columns) {
    RunsTable table;
    table.fitTo(columns);
    for (const RunRecord& record : records)
        table.measure(record);
    QString text = table.header();
    for (const RunRecord& record : records)
        text += table.line(record);
    return text;
}

} // namespace brenvik::audit
