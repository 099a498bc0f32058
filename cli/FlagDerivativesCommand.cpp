#include "cli/Commands.h"

#include <QTextStream>

namespace brenvik::cli {

int runFlagDerivativesCommand(const QStringList&) {
    QTextStream(stderr) << "brenvik flag-derivatives: not available yet\n";
    return exitBadInput;
}

} // namespace brenvik::cli
