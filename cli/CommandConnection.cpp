/*
 * Turns the parsed options into an open connection, tracing its statements when asked. The output
 * paths are refused or accepted first, then the trace file is opened, then the session.
 */
#include "cli/CommandConnection.h"

#include "cli/Options.h"
#include "cli/OutputPaths.h"
#include "cli/TerminalPassword.h"
#include "db/DataSource.h"
#include "session/Connect.h"
#include "util/Failure.h"

namespace brenvik::cli {

CommandConnection connect(const QCommandLineParser& parser, bool onlyReads) {
    const QString user = QStringLiteral("user");
    const QString trace = QStringLiteral("trace");
    const session::ConnectTarget target = session::connectTarget(
        parser.value(QStringLiteral("data-source")),
        parser.isSet(user) ? std::optional<QString>(parser.value(user)) : std::nullopt);
    CommandConnection result;
    if (const auto refused = refusedOutputs(parser))
        throw util::Refusal(*refused);
    if (parser.isSet(trace)) {
        result.trace = std::make_unique<TraceFile>(parser.value(trace));
    }
    // verify's and a dry run's books are opened to be read only.
    result.connection = onlyReads || dryRunWanted(parser)
                            ? session::connect(target, &terminalPassword, &db::openConnectionToRead)
                            : session::connect(target, &terminalPassword);
    if (!result.connection)
        throw util::Refusal(QStringLiteral("No password was given"));
    // The hook keeps a bare pointer to the TraceFile. Moving the result leaves that object in
    // place, and the struct declares trace before connection, so the connection is destroyed first
    // and the pointer stays good.
    if (result.trace)
        result.connection->setTraceHook(
            [trace = result.trace.get()](const QString& sql) { trace->write(sql); });
    return result;
}

} // namespace brenvik::cli
