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
// Throws db::DbError. A command that only reads ('onlyReads', or a dry run) opens the database to read
// (db::openConnectionToRead).
CommandConnection connect(const QCommandLineParser& parser, bool onlyReads = false);

} // namespace brenvik::cli
