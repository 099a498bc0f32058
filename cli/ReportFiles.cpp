#include "cli/ReportFiles.h"
#include "cli/Failure.h"
#include "cli/OutputPaths.h"

#include "audit/ReportingRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace brenvik::cli {

namespace {

const QString reportOption = QStringLiteral("report");
const QString matchesOption = QStringLiteral("matches");

} // namespace

void ReportFiles::addOptions(QCommandLineParser& parser) {
    parser.addOption(
        {reportOption,
         QStringLiteral("Write one CSV line per group to FILE: quantities bought, sold, offset and "
                        "left open, what decided it, rows cut."),
         QStringLiteral("FILE")});
    parser.addOption(
        {matchesOption,
         QStringLiteral("Write to FILE, as CSV, which buy rows are offset against which sell rows, "
                        "oldest first, and what is flagged but left unpaired."),
         QStringLiteral("FILE")});
}

std::optional<QString> ReportFiles::check(const QCommandLineParser& parser) {
    for (const QString& option : {reportOption, matchesOption}) {
        if (!parser.isSet(option))
            continue;
        const QString path = parser.value(option);
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (path.isEmpty() || QFileInfo(path).isDir() || !folder.isDir() || !folder.isWritable())
            return QStringLiteral("--%1 \"%2\": not a file that can be written in a folder that exists")
                .arg(option, path);
    }
    return refusedOutputs(parser);
}

runs::ReportPaths ReportFiles::paths(const QCommandLineParser& parser) {
    return {parser.isSet(reportOption) ? parser.value(reportOption) : QString(),
            parser.isSet(matchesOption) ? parser.value(matchesOption) : QString()};
}

QString engineText(session::Engine engine) {
    return engine == session::Engine::Bulk ? QStringLiteral("bulk") : QStringLiteral("described");
}

ReportFiles::ReportFiles(const QCommandLineParser& parser, audit::RunReport::Segment segment,
                         const QString& fromDate, const QString& toDate) {
    if (parser.isSet(reportOption))
        reportFile_ = std::make_unique<util::WholeFile>(parser.value(reportOption));
    if (parser.isSet(matchesOption))
        matchesFile_ = std::make_unique<util::WholeFile>(parser.value(matchesOption));
    if (reportFile_ || matchesFile_)
        report_ = std::make_unique<audit::RunReport>(segment, fromDate, toDate,
                                                     reportFile_ ? reportFile_->device() : nullptr,
                                                     matchesFile_ ? matchesFile_->device() : nullptr);
}

bool ReportFiles::finish() {
    bool ok = true;
    // The lines still being written first; a file whose rows could not be read is not put in place.
    const std::optional<QString> unread = report_ ? report_->finish() : std::nullopt;
    for (const auto& [file, what] :
         {std::pair{reportFile_.get(), "report"}, std::pair{matchesFile_.get(), "matches"}}) {
        if (!file)
            continue;
        if (const auto problem = unread ? unread : file->commit()) {
            reportNote(QStringLiteral("The %1 file was not written: %2").arg(what, *problem));
            ok = false;
        }
    }
    return ok;
}

} // namespace brenvik::cli
