// The JSON writers: the run log's line, the --json summary and the trace file's lines, read back as
// Python's json module reads them (QJsonDocument::fromJson, one value a line), hold what was written,
// whatever the texts hold: quotes, backslashes, control characters, NUL, any text.
#include "FuzzInput.h"
#include "audit/RunLog.h"
#include "cli/JsonSummary.h"
#include "cli/TraceFile.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

using namespace brenvik;

namespace {

QString folder;

QString pathOf(const char* name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// The lines of a file; each must end with LF and hold no other line end, as a reader of lines needs.
QList<QByteArray> linesOf(const QString& path, const QStringList& inputs) {
    QFile file(path);
    fuzz::require(file.open(QIODevice::ReadOnly), "the written file opens", inputs);
    const QByteArray bytes = file.readAll();
    fuzz::require(bytes.endsWith('\n') && !bytes.contains('\r'), "every line ends with LF, and only there",
                  QStringList(inputs) << QString::fromUtf8(bytes));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    return lines;
}

QJsonObject objectOf(const QByteArray& line, const QStringList& inputs) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    fuzz::require(error.error == QJsonParseError::NoError && document.isObject(), "a line is one JSON object",
                  QStringList(inputs) << QString::fromUtf8(line) << error.errorString());
    return document.object();
}

// As Python compares what it read: the names in any order, and a number is its value, whether written
// with a fraction or not (a double of integral value is written without one and read back as an
// integer). The order matters to neither the writer nor a reader, and Qt keeps no one order: an object
// read from text sorts its names by their UTF-8 bytes, one built in memory by UTF-16 units, so "\uFFFD"
// and "\U00058618" come in opposite orders and even QJsonObject's == says they differ. Worse, a lookup
// by name in an object read from text searches it in the UTF-16 order and can miss a name that is there,
// so the names read are gathered by walking the object, never by asking it.
bool sameValues(const QJsonObject& read, const QJsonObject& written) {
    if (read.size() != written.size())
        return false;
    QHash<QString, QJsonValue> readByName;
    for (auto it = read.begin(); it != read.end(); ++it)
        readByName.insert(it.key(), it.value());
    for (auto it = written.begin(); it != written.end(); ++it) {
        const auto found = readByName.constFind(it.key());
        if (found == readByName.cend())
            return false;
        const QJsonValue back = *found;
        const bool sameNumber = back.isDouble() && it->isDouble() && back.toDouble() == it->toDouble();
        const bool same = back.isObject() && it->isObject() ? sameValues(back.toObject(), it->toObject())
                                                            : back == *it || sameNumber;
        if (!same)
            return false;
    }
    return true;
}

// The bits of eight input bytes, or zero.
qint64 numberIn(const uint8_t* data, size_t size) {
    qint64 number = 0;
    if (size >= sizeof number)
        std::memcpy(&number, data, sizeof number);
    return number;
}

void checkRunLog(const QStringList& texts, qint64 number, const QJsonObject& figures) {
    audit::RunRecord record;
    const qint64 lastMs = 253402300799999; // 9999-12-31T23:59:59.999Z
    record.started = QDateTime::fromMSecsSinceEpoch(std::llabs(number % lastMs), Qt::UTC);
    record.ended = record.started.addMSecs(number & 0xFFFFFF);
    record.osUser = texts[0];
    record.databaseUser = texts[1];
    record.dataSource = texts[2];
    record.command = texts[3];
    record.fromDate = texts[4];
    record.toDate = texts[4].mid(1);
    record.engine = texts[5];
    record.outcome = texts[6];
    record.message = texts[7];
    record.figures = figures;
    record.durationMs = number;
    const QString path = pathOf("runs.jsonl");
    QFile::remove(path);
    fuzz::require(!audit::appendRun(record, path), "the run log line is written", texts);
    const QList<QByteArray> lines = linesOf(path, texts);
    fuzz::require(lines.size() == 1, "one run is one line", texts);
    const QJsonObject read = objectOf(lines[0], texts);
    fuzz::require(sameValues(read, record.toJson()), "the run log line reads back as written",
                  QStringList(texts) << QString::fromUtf8(lines[0]));
    const audit::RunRecord back = audit::RunRecord::fromJson(read);
    fuzz::require(back.started == record.started && back.ended == record.ended &&
                      back.durationMs == record.durationMs && back.osUser == record.osUser &&
                      back.databaseUser == record.databaseUser && back.dataSource == record.dataSource &&
                      back.command == record.command && back.fromDate == record.fromDate &&
                      back.toDate == record.toDate && back.engine == record.engine &&
                      back.outcome == record.outcome && back.message == record.message &&
                      sameValues(back.figures, record.figures),
                  "the run read back is the run written", texts);
}

void checkSummary(const QStringList& texts, QJsonObject figures) {
    const QString path = pathOf("summary.json");
    if (!std::freopen(QFile::encodeName(path).constData(), "w", stdout))
        std::abort();
    audit::RunRecord record;
    record.command = texts[3];
    record.dataSource = texts[2];
    record.engine = texts[5];
    record.fromDate = texts[4];
    record.toDate = texts[4].mid(1);
    record.started = QDateTime::currentDateTimeUtc();
    record.ended = record.started;
    cli::printJson(figures, record);
    const QList<QByteArray> lines = linesOf(path, texts);
    fuzz::require(lines.size() == 1, "the summary is one line", texts);
    QJsonObject read = objectOf(lines[0], texts);
    for (const char* time : {"started", "ended"}) {
        const QJsonValue value = read.take(QLatin1String(time));
        figures.remove(QLatin1String(time)); // the summary's own names win over a figure's
        fuzz::require(QDateTime::fromString(value.toString(), Qt::ISODate).isValid(),
                      "the summary's times are ISO 8601", texts);
    }
    figures.insert(QStringLiteral("command"), texts[3]);
    figures.insert(QStringLiteral("dataSource"), texts[2]);
    figures.insert(QStringLiteral("engine"), texts[5]);
    figures.insert(QStringLiteral("from"), record.fromDate);
    figures.insert(QStringLiteral("to"), record.toDate);
    figures.insert(QStringLiteral("runId"), record.runId);
    figures.insert(QStringLiteral("durationMs"), record.durationMs);
    figures.insert(QStringLiteral("outcome"), record.outcome);
    fuzz::require(sameValues(read, figures), "the summary reads back as written",
                  QStringList(texts) << QString::fromUtf8(lines[0]));
}

void checkTrace(const QStringList& texts) {
    const QString path = pathOf("trace.jsonl");
    {
        cli::TraceFile trace(path);
        for (const QString& sql : texts)
            trace.write(sql);
    }
    const QList<QByteArray> lines = linesOf(path, texts);
    fuzz::require(lines.size() == texts.size(), "one statement is one line", texts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Python's json.loads reads the line as one string; a one-element array reads the same here.
        const QJsonDocument document = QJsonDocument::fromJson('[' + lines[i] + ']');
        fuzz::require(document.isArray() && document.array().size() == 1 && document.array()[0].isString(),
                      "a trace line is one JSON string", {texts[i], QString::fromUtf8(lines[i])});
        fuzz::require(document.array()[0].toString() == texts[i], "a trace line reads back as the statement",
                      {texts[i], QString::fromUtf8(lines[i])});
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const QTemporaryDir directory;
    folder = directory.path();
    return 0;
}

// Texts are cut at byte 0x1F, so that every other byte (NUL too) can be in a text; the first eight bytes
// also give a number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList texts;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0x1F) {
            texts << fuzz::text(data + start, i - start);
            start = i + 1;
        }
    }
    const QStringList given = texts;
    while (texts.size() < 8)
        texts << QString();
    const qint64 number = numberIn(data, size);
    QJsonObject figures{{"legsCut", number}, {"pairs", qint64(size)}};
    double real = 0;
    std::memcpy(&real, &number, sizeof real);
    if (std::isfinite(real))
        figures.insert(QStringLiteral("ratio"), real);
    for (qsizetype i = 8; i + 1 < texts.size(); i += 2)
        figures.insert(texts[i], texts[i + 1]);

    checkRunLog(texts, number, figures);
    checkSummary(texts, figures);
    checkTrace(given);
    return 0;
}
