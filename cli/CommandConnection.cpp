#include "cli/CommandConnection.h"

#include "cli/OutputPaths.h"
#include "cli/TerminalPassword.h"
#include "db/DbError.h"
#include "session/Connect.h"

namespace brenvik::cli {

CommandConnection connect(const QCommandLineParser& parser, db::Access access) {
    const QString user = QStringLiteral("user");
    const QString trace = QStringLiteral("trace");
    const session::ConnectTarget target = session::connectTarget(
        parser.value(QStringLiteral("data-source")),
        parser.isSet(user) ? std::optional<QString>(parser.value(user)) : std::nullopt);
    CommandConnection result;
    if (const auto refused = refusedOutputs(parser))
        throw db::DbError::badInput(*refused);
    if (parser.isSet(trace)) {
        result.trace = std::make_unique<TraceFile>(parser.value(trace));
    }
    result.connection = session::connect(target, &terminalPassword, {}, access);
    if (!result.connection)
        throw db::DbError::badInput(QStringLiteral("No password was given"));
    if (result.trace)
        result.connection->setTraceHook(
            [trace = result.trace.get()](const QString& sql) { trace->write(sql); });
    return result;
}

} // namespace brenvik::cli
