/*
 * Empties a file at construction and then adds one line of JSON per statement, flushed before
 * write() returns.
 */
#include "cli/TraceFile.h"

#include "util/Failure.h"
#include "util/Printable.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brenvik::cli {

TraceFile::TraceFile(const QString& path)
    : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw util::Refusal(QStringLiteral("Cannot write the trace file %1: %2")
                                .arg(util::printable(path), file_.errorString()));
}

void TraceFile::write(const QString& sql) {
    // A one-element JSON array without its brackets is the JSON string of the text.
    const QByteArray array = QJsonDocument(QJsonArray{sql}).toJson(QJsonDocument::Compact);
    // The text a"b becomes ["a\"b"] and, less its first and last byte, "a\"b". JSON escapes line
    // breaks, so a statement of several lines still takes one.
    const QByteArray line = array.mid(1, array.size() - 2) + '\n';
    // QFile buffers, so a full disk may show only at the flush.
    if (file_.write(line) != line.size() || !file_.flush())
        throw util::IoError(file_.fileName(),
                            QStringLiteral("Cannot write the trace file %1: %2")
                                .arg(util::printable(file_.fileName()), file_.errorString()));
}

} // namespace brenvik::cli
