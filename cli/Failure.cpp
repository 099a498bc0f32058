#include "cli/Failure.h"

#include "cli/Commands.h"
#include "util/Printable.h"

#include <QTextStream>

namespace brenvik::cli {

// Every message of the command line starts with the program's name, as other command-line tools' do.
constexpr char prefix[] = "brenvik: ";

int reportFailure(const util::Failure& error) {
    QTextStream(stderr) << prefix << error.message() << "\n";
    return util::isRefusal(error) ? exitBadInput : exitDatabaseFailure;
}

int reportBadInput(const QString& message) {
    QTextStream(stderr) << prefix << util::printableMessage(message) << "\n";
    return exitBadInput;
}

int reportUsage(const QString& command, const QString& message) {
    return reportBadInput(message +
                          QStringLiteral("\nRun 'brenvik %1 --help' for its options.").arg(command));
}

void reportNote(const QString& message) {
    QTextStream(stderr) << prefix << message << "\n";
}

} // namespace brenvik::cli
