#pragma once

#include "cli/TraceFile.h"
#include "db/Connection.h"

#include <QCommandLineParser>
#include <memory>

namespace brenvik::cli {

// An open connection for a command, with its trace file when --trace was given.
struct CommandConnection {
    std::unique_ptr<TraceFile> trace;
    std::unique_ptr<db::Connection> connection;
};

// Connects as the window's Connect does (db::connect), with the user ID from --user where given and the
// password from BRENVIK_PASSWORD or the terminal. The outputs are checked (refusedOutputs) and the trace
// file opened first, so that a bad path ends the command before a password is asked or anything opened.
// Throws db::DbError. A command that only reads opens the database with db::Access::ReadOnly.
CommandConnection connect(const QCommandLineParser& parser, db::Access access = db::Access::ReadWrite);

} // namespace brenvik::cli
