#pragma once

#include "runs/RunRecorder.h"

#include <QCommandLineParser>
#include <QString>

namespace brenvik::cli {

// Who runs a command and on what, from its options: --data-source, and --user or the setting.
runs::RunOrigin runOrigin(const QCommandLineParser& parser, const QString& command);

// A run's notes on what could not be written, on stderr; returns whether its files were all written.
bool reportNotWritten(const runs::NotWritten& notWritten);

} // namespace brenvik::cli
