/*
 * Builds CSV text field by field and writes each record to a device as UTF-8, writing nothing more
 * once a write has failed.
 */
#include "audit/Csv.h"

namespace brenvik::audit {

QString csvField(const QString& value) {
    const bool needsQuotes = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                             value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!needsQuotes)
        return value;
    // Quotes inside the value are doubled: a"b becomes "a""b".
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
    QString line;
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
    // A short write counts as a failure too, so the comparison is in encoded bytes, not
    // characters.
    ok_ = device_.write(bytes) == bytes.size();
}

} // namespace brenvik::audit
