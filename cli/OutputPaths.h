#pragma once

#include "db/DataSource.h"
#include "util/Problem.h"

#include <QCommandLineParser>
#include <QString>
#include <optional>
#include <vector>

namespace brenvik::cli {

// A file a command writes beside the database, as the option named it.
struct OutputPath {
    QString option; // "trace", "report", "matches"
    QString path;
    // Written in place as the run goes (the trace), not put in place by a rename: a pipe or a character
    // device (a terminal, /dev/null) takes it unharmed.
    bool streamed = false;
};

// Why the outputs may not be written, as "Refused --OPTION PATH: REASON; nothing was written"; nullopt
// when each is a new or a regular file that is none of the embedded database, its -wal, -shm or -journal
// file, the run log, or another of the outputs. Files are compared by device and inode
// where they exist (symbolic links followed), by canonical folder and name where they do not yet. A path
// that leads through a symbolic link in its last part is refused for a file put in place by a rename: the
// rename would replace the link, not the file it leads to. A path whose folder does not exist is left to
// the writer, which names the folder in its own message.
util::Problem refusedOutputs(const std::vector<OutputPath>& outputs, const db::ResolvedDataSource& source);

// The same for the --trace, --report and --matches the parser was given, against its --data-source.
util::Problem refusedOutputs(const QCommandLineParser& parser);

} // namespace brenvik::cli
