#pragma once

#include <QStringList>

namespace brenvik::cli {

// Runs the headless command named by args[1] (args[0] is the program). Returns the exit status:
// 0 success, 1 a database failure, 2 bad input.
int runCommandLine(const QStringList& args);

// Each command takes its own arguments (after the command name).
int runProcessCommand(const QStringList& args);
int runFlagDerivativesCommand(const QStringList& args);
int runFlagCommodityCommand(const QStringList& args);
int runDemoCommand(const QStringList& args);
int runRunsCommand(const QStringList& args);
int runVerifyCommand(const QStringList& args);
int runCheckCommand(const QStringList& args);

inline constexpr int exitSuccess = 0;
inline constexpr int exitDatabaseFailure = 1;
inline constexpr int exitBadInput = 2;
// verify's own, as cmp and diff separate them: 1 the table differs from what the rules give, 3 it could
// not be checked (a database failure, a table missing, the run lock held by a run).
inline constexpr int exitDifferences = 1;
inline constexpr int exitCouldNotCheck = 3;

} // namespace brenvik::cli
