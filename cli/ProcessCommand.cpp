#include "cli/Commands.h"

#include <QTextStream>

namespace brenvik::cli {

int runProcessCommand(const QStringList&) {
    QTextStream(stderr) << "brenvik process: not available yet\n";
    return exitBadInput;
}

} // namespace brenvik::cli
