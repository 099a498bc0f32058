#pragma once

#include "util/Failure.h"

#include <QString>

namespace brenvik::cli {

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

} // namespace brenvik::cli
