#pragma once

#include "session/Settings.h"
#include "util/Problem.h"

#include <QCommandLineParser>
#include <QDate>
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

// A date option as a run takes it where it is given, an empty value included, as an empty date box is: a
// date as the window's date boxes complete it (01042022, 010422, 01-04-2022), or one of the relative days
// (today, yesterday, ...) counted from 'today'. Returns the date as DD-MM-YYYY, a null text for an optional
// option that is absent, or nothing after printing the problem on stderr: "Invalid Date" with the option
// and its text as typed, or "Missing --x" for a required option that is absent.
enum class Presence { Optional, Required };
std::optional<QString> runDateOption(const QCommandLineParser& parser, const QString& command,
                                     const QString& name, const QDate& today,
                                     Presence presence = Presence::Optional);

// The refusal of a --table value that is no plain table name (db::isPlainIdentifier), with the rule and
// its length limit; nothing when the value is one.
util::Problem tableOptionProblem(const QString& table);

// --engine described|bulk, defaulting to the setting process/engine.
void addEngineOption(QCommandLineParser& parser);
// The engine to run with: --engine where given, else the setting. Prints the problem on stderr and returns
// nothing when the option or the setting names no engine.
std::optional<session::Engine> engineOption(const QCommandLineParser& parser);

// --dry-run: the whole run worked out in a preview of the database, with its summary, report and matches,
// and nothing in the database changed.
void addDryRunOption(QCommandLineParser& parser);
bool dryRunWanted(const QCommandLineParser& parser);

} // namespace brenvik::cli
