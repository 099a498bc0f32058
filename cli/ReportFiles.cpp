#include "cli/ReportFiles.h"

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
    return std::nullopt;
}

ReportFiles::ReportFiles(const QCommandLineParser& parser, audit::RunReport::Segment segment,
                         const QString& fromDate, const QString& toDate)
    : reportPath_(parser.value(reportOption))
    , matchesPath_(parser.value(matchesOption)) {
    if (!reportPath_.isEmpty() || !matchesPath_.isEmpty())
        report_ = std::make_unique<audit::RunReport>(segment, fromDate, toDate);
}

bool ReportFiles::write() const {
    if (!report_)
        return true;
    bool ok = true;
    const auto save = [&](const QString& path, bool (audit::RunReport::*writer)(QIODevice&) const) {
        if (path.isEmpty())
            return;
        if (const auto problem = audit::writeWholeFile(
                path, [&](QIODevice& device) { return (report_.get()->*writer)(device); })) {
            QTextStream(stderr) << "The " << (writer == &audit::RunReport::writeReport ? "report" : "matches")
                                << " file was not written: " << *problem << "\n";
            ok = false;
        }
    };
    save(reportPath_, &audit::RunReport::writeReport);
    save(matchesPath_, &audit::RunReport::writeMatches);
    return ok;
}

} // namespace brenvik::cli
