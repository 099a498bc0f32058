#pragma once

#include "audit/ReportingRun.h"
#include "audit/RunReport.h"
#include "runs/RunRecorder.h"
#include "session/Settings.h"
#include "util/WholeFile.h"

#include <QCommandLineParser>
#include <QString>
#include <memory>
#include <optional>

namespace brenvik::cli {

// The --report FILE and --matches FILE of a command that flags: the run's report of every group and its
// matches, written as the run goes and put in place when it ends (after a failure too: the groups done
// before it keep their flags).
// "described" or "bulk", as the run log names the engine.
QString engineText(session::Engine engine);

class ReportFiles {
public:
    static void addOptions(QCommandLineParser& parser);
    // A file whose folder is missing or cannot be written, or one no output may be (refusedOutputs): the
    // message, before anything is opened.
    static std::optional<QString> check(const QCommandLineParser& parser);
    // The files asked for, for the run.
    static runs::ReportPaths paths(const QCommandLineParser& parser);

    ReportFiles(const QCommandLineParser& parser, audit::RunReport::Segment segment, const QString& fromDate,
                const QString& toDate);
    // Null when neither file was asked for.
    audit::RunReport* report() { return report_.get(); }
    // Puts the files in place; says on stderr what could not be written and returns false then.
    bool finish();

private:
    std::unique_ptr<util::WholeFile> reportFile_;
    std::unique_ptr<util::WholeFile> matchesFile_;
    std::unique_ptr<audit::RunReport> report_;
};

} // namespace brenvik::cli
