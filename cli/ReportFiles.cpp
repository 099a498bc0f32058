/*
 * Declares the options for two CSV outputs, refuses paths that cannot serve, and hands the rest to
 * the run. check() belongs between parsing and paths(), because paths() passes on what was typed
 * without testing it.
 */
#include "cli/ReportFiles.h"
#include "cli/Failure.h"
#include "cli/OutputPaths.h"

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

util::Problem ReportFiles::check(const QCommandLineParser& parser) {
    for (const QString& option : {reportOption, matchesOption}) {
        if (!parser.isSet(option))
            continue;
        const QString path = parser.value(option);
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // An existing file passes this test, a directory does not. A bare name such as out.csv is
        // resolved against the current directory, so that is the folder tested.
        if (path.isEmpty() || QFileInfo(path).isDir() || !folder.isDir() || !folder.isWritable())
            return QStringLiteral("--%1 \"%2\": not a file that can be written in a folder that exists")
                .arg(option, path);
    }
    return refusedOutputs(parser);
}

runs::ReportPaths ReportFiles::paths(const QCommandLineParser& parser) {
    // An empty path stands for an option not given; check() refuses an empty value that was typed,
    // so the two stay apart.
    return {parser.isSet(reportOption) ? parser.value(reportOption) : QString(),
            parser.isSet(matchesOption) ? parser.value(matchesOption) : QString()};
}

} // namespace brenvik::cli
