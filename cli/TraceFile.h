#pragma once

#include <QFile>
#include <QString>

namespace brenvik::cli {

// Writes every statement sent, as one JSON-encoded string per line, in the order sent.
class TraceFile {
public:
    // Opens (empties) the file; throws util::Refusal (the path is the person's) when it cannot be written.
    explicit TraceFile(const QString& path);
    // Throws util::IoError when the line cannot be written, a full disk included: the statement is
    // then not sent, and the command ends.
    void write(const QString& sql);

private:
    QFile file_;
};

} // namespace brenvik::cli
