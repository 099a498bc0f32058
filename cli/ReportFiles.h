#pragma once

#include "runs/RunRecorder.h"
#include "util/Problem.h"

#include <QCommandLineParser>
#include <QString>
#include <optional>

namespace brenvik::cli {

// The --report FILE and --matches FILE of a command that flags: the run's report of every group and its
// matches, written as the run goes and put in place only when it ends whole.
class ReportFiles {
public:
    static void addOptions(QCommandLineParser& parser);
    // A file whose folder is missing or cannot be written, or one no output may be (refusedOutputs): the
    // message, before anything is opened.
    static util::Problem check(const QCommandLineParser& parser);
    // The files asked for, for the run.
    static runs::ReportPaths paths(const QCommandLineParser& parser);
};

} // namespace brenvik::cli
