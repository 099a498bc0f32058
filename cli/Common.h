#pragma once

// What every headless command uses: its options, the connection with its trace file, the progress line
// and how a failure is reported.
#include "cli/CommandConnection.h"
#include "cli/Failure.h"
#include "cli/Options.h"
#include "cli/ProgressLine.h"
#include "cli/TraceFile.h"
