#include "cli/Commands.h"
#include "db/Printable.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

const char usage[] = R"(Usage: brenvik                 open the operator window
       brenvik COMMAND [OPTIONS]  work headless

Commands:
  process           flag the cash segment over a date range (the window's Process run)
  flag-derivatives  flag contracts of a derivatives table
  flag-commodity    flag contracts of a commodity table
  demo              create the sample embedded database
  verify            check a flagged table against its snapshot and the matching rules
  runs              list the runs of the commands that write

Run "brenvik COMMAND --help" for the options of a command.
Exit status: 0 success, 1 database failure, 2 bad input.
)";

} // namespace

int runCommandLine(const QStringList& args) {
    const QString command = args.value(1);
    const QStringList rest = args.mid(2);
    if (command == QLatin1String("process"))
        return runProcessCommand(rest);
    if (command == QLatin1String("flag-derivatives"))
        return runFlagDerivativesCommand(rest);
    if (command == QLatin1String("flag-commodity"))
        return runFlagCommodityCommand(rest);
    if (command == QLatin1String("demo"))
        return runDemoCommand(rest);
    if (command == QLatin1String("verify"))
        return runVerifyCommand(rest);
    if (command == QLatin1String("runs"))
        return runRunsCommand(rest);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        QTextStream(stdout) << usage;
        return exitSuccess;
    }
    QTextStream(stderr) << "Unknown command \"" << db::printable(command) << "\"\n\n" << usage;
    return exitBadInput;
}

} // namespace brenvik::cli
