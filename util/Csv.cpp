/*
 * Builds CSV text in layers: fields are quoted when needed, joined into a record, then encoded and
 * written to a borrowed device. The writer keeps one success flag, which never returns to true
 * after a failure.
 */
#include "util/Csv.h"

#include <algorithm>

namespace brenvik::util {

QString csvField(const QString& value) {
    const bool needsQuotes = std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n');
    });
    if (!needsQuotes)
        return value;
    // The copy is there because replace() edits in place: a"b becomes "a""b".
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
    // Written bare, one empty field would be a blank line, which readers take for a record of no fields.
    if (fields.size() == 1 && fields.first().isEmpty())
        return QStringLiteral("\"\"\r\n");
    QString line;
    line.reserve(16 * fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += csvField(fields[i]);
    }
    return line + QStringLiteral("\r\n");
}

CsvWriter::CsvWriter(QIODevice& device)
    : device_(device) {}

void CsvWriter::write(const QStringList& fields) {
    if (!ok_)
        return;
    const QByteArray bytes = csvRecord(fields).toUtf8();
    // A short write counts as a failure, as does the -1 that QIODevice returns on error.
    ok_ = device_.write(bytes) == bytes.size();
}

} // namespace brenvik::util
