/*
 * Picks the function for the first word of the command line and returns its exit status. Command
 * words are looked up in one table, which both runCommandLine and help use, so a command added
 * there is also known to "brenvik help". Words outside the table are tried as help and version
 * requests, and what is left is reported as unknown with status 2.
 */
#include "cli/Commands.h"
#include "cli/Failure.h"
#include "cli/JsonSummary.h"
#include "cli/Version.h"
#include "util/Printable.h"

#include <QTextStream>
#include <functional>
#include <map>

namespace brenvik::cli {

namespace {

const char usage[] = R"(Usage: brenvik                    open the operator window
       brenvik COMMAND [OPTIONS]  work headless
       brenvik help [COMMAND]     the commands, or the options of one
       brenvik --version          the name and version

Commands:
  process           flag the cash segment over a date range (the window's Process run)
  flag-derivatives  flag contracts of a derivatives table
  flag-commodity    flag contracts of a commodity table
  demo              create the sample embedded database
  verify            check a flagged table against its snapshot and the matching rules
  check             check that the data source has what a run needs, changing nothing
  runs              list the runs of the commands that write

Run "brenvik COMMAND --help" for the options of a command; "man brenvik" for the whole manual.
Exit status: 0 success, 1 database failure, 2 bad input.
)";

using Command = std::function<int(const QStringList&)>;

// The table is built on the first call and then shared, so no other static object's initialization
// can meet it unbuilt.
const std::map<QString, Command>& commands() {
    static const std::map<QString, Command> table{
        {QStringLiteral("process"), runProcessCommand},
        {QStringLiteral("flag-derivatives"), runFlagDerivativesCommand},
        {QStringLiteral("flag-commodity"), runFlagCommodityCommand},
        {QStringLiteral("demo"), runDemoCommand},
        {QStringLiteral("verify"), runVerifyCommand},
        {QStringLiteral("runs"), runRunsCommand},
        {QStringLiteral("check"), runCheckCommand},
    };
    return table;
}

int unknownCommand(const QString& command) {
    // Before a command, a word with a dash is an option of the program's own.
    const char* what = command.startsWith(QLatin1Char('-')) ? "option" : "command";
    // Both values go into one arg call, which replaces in a single pass: a "%1" typed inside the
    // command word is not taken for a place marker.
    writeStderr(QStringLiteral("Unknown %1 '%2'\nRun 'brenvik --help' for the commands.")
                    .arg(QLatin1String(what), util::printable(command)));
    return exitBadInput;
}

const char helpUsage[] = R"(Usage: brenvik help [COMMAND]
Without COMMAND, prints the commands; with one, prints that command's options, as
"brenvik COMMAND --help" does.
)";

// "brenvik help" alone is the usage; "brenvik help COMMAND" is that command's --help.
int help(const QStringList& topics) {
    if (topics.isEmpty()) {
        QTextStream(stdout) << usage;
        return exitSuccess;
    }
    // "help" is not in the command table, so "brenvik help help" needs its own answer before the
    // lookup.
    if (topics.first() == QLatin1String("help")) {
        QTextStream(stdout) << helpUsage;
        return exitSuccess;
    }
    const auto command = commands().find(topics.first());
    if (command == commands().end())
        return unknownCommand(topics.first());
    // The command prints its own options through its parser, so the text has one source. Topics
    // after the first are ignored.
    return command->second({QStringLiteral("--help")});
}

} // namespace

int runCommandLine(const QStringList& args) {
    // For "brenvik runs --json", command is "runs" and rest is "--json". With no word given,
    // value(1) is an empty string rather than an error.
    const QString command = args.value(1);
    const QStringList rest = args.mid(2);
    // The command runs to its end before jsonForFailure is called, since its exit status is an
    // argument of that call.
    if (const auto found = commands().find(command); found != commands().end())
        return jsonForFailure(command, rest, found->second(rest));
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help"))
        return help(command == QLatin1String("help") ? rest : QStringList{});
    if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
        QTextStream(stdout) << programName << ' ' << programVersion << '\n';
        return exitSuccess;
    }
    return unknownCommand(command);
}

} // namespace brenvik::cli
