#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace brenvik::util {

// RFC 4180: a field with a comma, a double quote, a CR or an LF goes between double quotes, its quotes
// doubled; any other field is written as it is.
QString csvField(const QString& value);

// One record: its fields joined by commas, ended by CRLF. A record of one empty field is written "".
QString csvRecord(const QStringList& fields);

// Writes records to a device as UTF-8, without a byte-order mark. Writing stops at the first failure;
// ok() and errorString() tell it, so that a caller checks once at the end.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice& device);
    void write(const QStringList& fields);
    bool ok() const { return ok_; }
    QString errorString() const { return device_.errorString(); }

private:
    QIODevice& device_;
    bool ok_ = true;
};

} // namespace brenvik::util
