/*
 * Describes a run's origin from the command's options, and passes on its notes about what could
 * not be written.
 */
#include "cli/RunLogging.h"
#include "cli/Failure.h"
#include "cli/Options.h"

#include "session/Settings.h"

#include <QTextStream>

namespace brenvik::cli {

runs::RunOrigin runOrigin(const QCommandLineParser& parser, const QString& command) {
    // The settings are loaded just when --user is absent.
    return {command, runs::dataSourceName(parser.value(QStringLiteral("data-source"))),
            parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user"))
                                                 : session::Settings::load().userId,
            dryRunWanted(parser)};
}

bool reportNotWritten(const runs::NotWritten& notWritten) {
    for (const QString& problem : notWritten.lines())
        reportNote(problem);
    // The list of files decides the result, not the notes.
    return notWritten.files.isEmpty();
}

} // namespace brenvik::cli
