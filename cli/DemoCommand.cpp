#include "cli/Commands.h"

#include <QTextStream>

namespace brenvik::cli {

int runDemoCommand(const QStringList&) {
    QTextStream(stderr) << "brenvik demo: not available yet\n";
    return exitBadInput;
}

} // namespace brenvik::cli
