#pragma once

#include "util/Failure.h"

#include <QString>

namespace brenvik::cli {

// "database", "badInput" or "io", as the JSON summary names the kind of a failure.
QString failureKind(const util::Failure& error);
// Reports a failure on stderr and returns the exit status its kind calls for: bad input 2, a database
// failure or a file that could not be written while working 1.
int reportFailure(const util::Failure& error);
// Reports bad input on stderr and returns the exit status for it.
int reportBadInput(const QString& message);
// Reports a wrong use of a command's options (unknown, missing, in conflict) with where to read about
// them, and returns the exit status for bad input.
int reportUsage(const QString& command, const QString& message);
// A further line about the failure just reported.
void reportNote(const QString& message);

// What a line on stderr starts with: "brenvik: ", and where stderr is not a terminal (a log, as under cron)
// the time as ISO 8601 with the zone, "brenvik: 2022-04-30T18:05:09+05:30 ", so that the runs appended to
// one log can be told apart.
QString stderrLinePrefix();
// Writes the text on stderr, every line of it after the prefix; one message at a time.
void writeStderr(const QString& text);

} // namespace brenvik::cli
