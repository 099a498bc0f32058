/*
 * Prints the command line's failures on stderr and turns each into an exit status. The reporting
 * functions go through writeStderr, and those that return a status also hand the text and kind to
 * rememberFailure, so that a command without a JSON object of its own can still describe its
 * failure. reportNote only writes, since it adds to a failure reported earlier.
 */
#include "cli/Failure.h"

#include "cli/Commands.h"
#include "cli/JsonSummary.h"
#include "util/Printable.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace brenvik::cli {

QString stderrLinePrefix() {
    // Every message of the command line starts with the program's name, as other command-line tools' do.
    static const bool log = isatty(STDERR_FILENO) != 1;
    if (!log)
        return QStringLiteral("brenvik: ");
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("brenvik: %1 ").arg(now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate));
}

// Text "a\nb" becomes two lines, each with the same prefix and time. The whole message goes out in
// one fputs under the lock, so threads calling this cannot mix their lines.
void writeStderr(const QString& text) {
    static std::mutex writing;
    const QString prefix = stderrLinePrefix();
    QString lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += prefix + line + QLatin1Char('\n');
    const std::lock_guard<std::mutex> lock(writing);
    std::fputs(lines.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

QString failureKind(const util::Failure& error) {
    if (util::isRefusal(error))
        return QStringLiteral("badInput");
    if (dynamic_cast<const util::IoError*>(&error))
        return QStringLiteral("io");
    // Whatever is neither a refusal nor an IoError counts as "database".
    return QStringLiteral("database");
}

int reportFailure(const util::Failure& error) {
    writeStderr(error.message());
    rememberFailure(error.message(), failureKind(error));
    return util::isRefusal(error) ? exitBadInput : exitDatabaseFailure;
}

int reportBadInput(const QString& message) {
    writeStderr(util::printableMessage(message));
    rememberFailure(util::printableMessage(message), QStringLiteral("badInput"));
    return exitBadInput;
}

int reportUsage(const QString& command, const QString& message) {
    // arg() applies to the second literal alone, so a "%1" inside the message stays as it is.
    return reportBadInput(message +
                          QStringLiteral("\nRun 'brenvik %1 --help' for its options.").arg(command));
}

void reportNote(const QString& message) {
    writeStderr(message);
}

} // namespace brenvik::cli
