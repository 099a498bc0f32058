#pragma once

#include "db/DataSource.h"

#include <QFile>
#include <QString>

namespace brenvik::cli {

// Writes every statement sent, as one JSON-encoded string per line, in the order sent.
class TraceFile {
public:
    // Opens (empties) the file; throws db::DbError (bad input: the path is the person's) when it cannot be
    // written.
    explicit TraceFile(const QString& path);
    // Throws db::DbError (I/O) when the line cannot be written, a full disk included: the statement is
    // then not sent, and the command ends.
    void write(const QString& sql);

private:
    QFile file_;
};

// The trace file is emptied before the database opens: a trace path that is the embedded database's file,
// or its -wal, -shm or -journal file, would wipe or spoil it. Throws db::DbError (bad input) for such a
// path, compared by device and inode where the file exists and by canonical folder and name otherwise.
void refuseTraceOverDatabase(const QString& tracePath, const db::ResolvedDataSource& source);

} // namespace brenvik::cli
