#pragma once

#include "audit/RunLog.h"
#include "runs/RunRecorder.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace brenvik::cli {

// Who runs a command and on what, from its options: --data-source, and --user or the setting.
runs::RunOrigin runOrigin(const QCommandLineParser& parser, const QString& command);

// A run's notes on what could not be written, on stderr; returns whether its files were all written.
bool reportNotWritten(const runs::NotWritten& notWritten);

// The run log of one command that writes: started when built, one line appended by the first of
// succeeded(), stopped() or failed(). A log that cannot be written is said on stderr; the command goes on.
class CommandRunLog {
public:
    CommandRunLog(const QString& command, const QCommandLineParser& parser, const QString& dates,
                  const QString& engine);
    void succeeded(const QJsonObject& figures);
    void stopped(const QJsonObject& figures);
    void failed(const QString& message, const QJsonObject& figures = {});

private:
    void finish(const QString& outcome, const QJsonObject& figures, const QString& message);
    audit::RunTimer timer_;
    bool finished_ = false;
};

} // namespace brenvik::cli
