#pragma once

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Settings.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace brenvik::cli {

// The options every database command takes: --data-source NAME, --user ID, --trace FILE.
void addConnectionOptions(QCommandLineParser& parser);

// Parses a command's arguments. Returns an exit status when the command should stop here (--help printed:
// 0; bad arguments: 2, the message on stderr), or nothing when it should go on.
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command,
                                  const QStringList& args);

// Options that must be given: prints "Missing --x" on stderr and returns false when one is absent or
// given empty.
bool requireOptions(const QCommandLineParser& parser, const QStringList& names);

// A date option that must be a run date (DD-MM-YYYY, a real day) where it is given: prints "Invalid Date"
// with the option and its text on stderr and returns false when it is not.
bool requireRunDateOption(const QCommandLineParser& parser, const QString& name);

// --engine described|bulk, defaulting to the setting process/engine.
void addEngineOption(QCommandLineParser& parser);
// The engine to run with: --engine where given, else the setting. Prints the problem on stderr and returns
// nothing when the option or the setting names no engine.
std::optional<db::Engine> engineOption(const QCommandLineParser& parser);

// Writes every statement sent, as one JSON-encoded string per line, in the order sent.
class TraceFile {
public:
    // Opens (truncates) the file; throws db::DbError when it cannot be written.
    explicit TraceFile(const QString& path);
    void write(const QString& sql);

private:
    QFile file_;
};

// An open connection for a command, with its trace file when --trace was given.
struct CommandConnection {
    std::unique_ptr<TraceFile> trace;
    std::unique_ptr<db::Connection> connection;
};

// Connects as the window's Connect does: the connection string from the user ID (--user, else the
// settings) and the data source; the password from BRENVIK_PASSWORD or a masked prompt on the terminal,
// asked only where the data source is an ODBC one. Throws db::DbError.
CommandConnection connect(const QCommandLineParser& parser);

// Reports a database failure on stderr and returns the exit status for it.
int reportFailure(const db::DbError& error);
// Reports bad input on stderr and returns the exit status for it.
int reportBadInput(const QString& message);

// A progress line on stderr, redrawn in place: done of total, rate, time left. Silent when stderr is not
// a terminal.
class ProgressLine {
public:
    ProgressLine(QString what, qint64 total);
    // Whether a progress line would be drawn (stderr is a terminal).
    static bool shown();
    void update(qint64 done);
    void finish();
    // Ends a line cut short by a failure, so that the error starts on a line of its own.
    void interrupt();

private:
    void draw(qint64 done);

    QString what_;
    qint64 total_;
    bool enabled_;
    QElapsedTimer clock_;
    qint64 lastDrawMs_ = -1000;
    qint64 drawn_ = -1; // the count on the line, -1 before the first draw
};

} // namespace brenvik::cli
