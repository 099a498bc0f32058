#include "cli/Commands.h"

#include <QTextStream>

namespace brenvik::cli {

int runFlagCommodityCommand(const QStringList&) {
    QTextStream(stderr) << "brenvik flag-commodity: not available yet\n";
    return exitBadInput;
}

} // namespace brenvik::cli
