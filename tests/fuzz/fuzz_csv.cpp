// The CSV writer: the records it writes, read back as Python's csv module reads them (the excel dialect,
// a file opened with newline=''), are the records written, whatever the fields hold: commas, quotes, CR,
// LF, NUL, any text.
#include "FuzzInput.h"
#include "util/Csv.h"

#include <QBuffer>
#include <QList>
#include <QStringDecoder>
#include <optional>

using namespace brenvik;

namespace {

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Python's csv.reader, not strict: a line end is CR, LF or CRLF; a blank line is a record of no fields; a
// character after a closing quote joins the field. std::nullopt where Python stops with an error (the
// text ends inside quotes).
std::optional<QList<QStringList>> readAsPython(const QString& text) {
    QList<QStringList> records;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipLineEnd = [&] {
        if (i < n && text[i] == QLatin1Char('\r'))
            ++i;
        if (i < n && text[i] == QLatin1Char('\n'))
            ++i;
    };
    while (i < n) {
        QStringList fields;
        if (isLineEnd(text[i])) {
            skipLineEnd();
            records.append(fields);
            continue;
        }
        for (;;) {
            QString field;
            if (i < n && text[i] == QLatin1Char('"')) {
                for (++i;; ++i) {
                    if (i == n)
                        return std::nullopt;
                    if (text[i] != QLatin1Char('"'))
                        field += text[i];
                    else if (i + 1 < n && text[i + 1] == QLatin1Char('"'))
                        field += text[++i];
                    else
                        break;
                }
                ++i;
            }
            while (i < n && text[i] != QLatin1Char(',') && !isLineEnd(text[i]))
                field += text[i++];
            fields.append(field);
            if (i < n && text[i] == QLatin1Char(',')) {
                ++i;
                continue;
            }
            skipLineEnd();
            break;
        }
        records.append(fields);
    }
    return records;
}

} // namespace

// Fields are cut at byte 0x1F and records at byte 0x1E, so that every other byte (NUL too) can be in a
// field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QList<QStringList> records;
    QStringList fields;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0x1E || data[i] == 0x1F) {
            fields << fuzz::text(data + start, i - start);
            start = i + 1;
            if (i == size || data[i] == 0x1E) {
                records << fields;
                fields.clear();
            }
        }
    }
    QStringList inputs;
    for (const QStringList& record : records)
        inputs << record.join(QLatin1Char('|'));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    util::CsvWriter writer(buffer);
    for (const QStringList& record : records)
        writer.write(record);
    fuzz::require(writer.ok(), "writing to memory succeeds", inputs);
    const QByteArray bytes = buffer.data();
    fuzz::require(!bytes.startsWith("\xEF\xBB\xBF") || records.first().first().startsWith(QChar(0xFEFF)),
                  "no byte-order mark", inputs);
    // Python's "utf-8" codec keeps a leading U+FEFF as a character, where QString::fromUtf8 drops it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const std::optional<QList<QStringList>> read = readAsPython(utf8(bytes));
    fuzz::require(read.has_value(), "what was written reads without an error", inputs);
    fuzz::require(*read == records, "the records read back are those written",
                  QStringList(inputs) << QString::fromUtf8(bytes));
    return 0;
}
