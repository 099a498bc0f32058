#pragma once

#include "session/Settings.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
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
bool requireOptions(const QCommandLineParser& parser, const QString& command, const QStringList& names);

// A date option that must be a run date (DD-MM-YYYY, a real day) where it is given, an empty value
// included, as an empty date box is: prints "Invalid Date" with the option and its text on stderr and
// returns false when it is not. A required option that is absent is "Missing --x".
enum class Presence { Optional, Required };
bool requireRunDateOption(const QCommandLineParser& parser, const QString& command, const QString& name,
                          Presence presence = Presence::Optional);

// --engine described|bulk, defaulting to the setting process/engine.
void addEngineOption(QCommandLineParser& parser);
// The engine to run with: --engine where given, else the setting. Prints the problem on stderr and returns
// nothing when the option or the setting names no engine.
std::optional<session::Engine> engineOption(const QCommandLineParser& parser);

} // namespace brenvik::cli
