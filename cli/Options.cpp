/*
 * Defines the options that commands share and reads them back as checked values. A command adds
 * its options, calls parseArguments, and only then asks for values through requireOptions,
 * runDateOption, engineOption and dryRunWanted. Those that find a problem report it on stderr
 * themselves and return false or nothing, so the caller only has to stop with an exit status.
 * tableOptionProblem differs: it returns its text for the caller to report.
 */
#include "cli/Options.h"

#include "cli/Commands.h"
#include "cli/Failure.h"
#include "db/Quoting.h"
#include "process/DateForms.h"
#include "process/RunDates.h"
#include "util/Printable.h"

#include <QTextStream>

namespace brenvik::cli {

namespace {

// Qt names an unknown option without its dashes, and splits "-force" into the short options f, o, r, c
// and e: find the word as it was typed ("--bogus", "-x", "-force", "--to" of "--to=...").
QString asTyped(const QString& name, const QStringList& args) {
    // For name "o" and argument "-force" the single-dash branch matches, since "force" contains
    // "o", and "-force" is returned. For "bogus" and "--bogus=3" the part before "=" is cut out
    // first, giving "--bogus". The search ends at "--", after which words are no options.
    for (const QString& arg : args) {
        if (arg == QLatin1String("--"))
            break;
        const QString typed = arg.section(QLatin1Char('='), 0, 0);
        if (typed.startsWith(QLatin1String("--"))
                ? typed.mid(2) == name
                : typed.startsWith(QLatin1Char('-')) && name.size() == 1 && typed.mid(1).contains(name))
            return typed;
    }
    // No argument matched: show the name with a single dash.
    return QLatin1Char('-') + name;
}

} // namespace

void addConnectionOptions(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("data-source"),
         QStringLiteral("The data source: an ODBC data source name, or an embedded database file "
                        "(NAME.db in the data directory, or a path)."),
         QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("Database user ID (default: the setting, SYSADM)."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("trace"),
                      QStringLiteral("Write every statement sent to FILE, one JSON string per line."),
                      QStringLiteral("FILE")});
}

// Call this after all the command's own options have been added: an option added later would be
// reported as unknown and be absent from the help text. The help option is added here, so callers
// must not define -h or --help themselves.
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command,
                                  const QStringList& args) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // parse() returns errors to the caller, where process() would print them and end the program.
    // It expects the program's name as the first element and skips it, hence the one put before
    // args.
    if (!parser.parse(QStringList{QStringLiteral("brenvik ") + command} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        return reportUsage(
            command,
            unknown.isEmpty()
                ? parser.errorText()
                : QStringLiteral("Unknown option '%1'").arg(util::printable(asTyped(unknown.first(), args))));
    }
    // Help comes before the checks for required options, so "--help" works alone. An unknown
    // option beside it is still refused, because parsing has failed by then.
    if (parser.isSet(help)) {
        // Qt names only the program in its usage line; name the command too.
        QString text = parser.helpText();
        const qsizetype endOfFirstLine = text.indexOf(QLatin1Char('\n'));
        // Only the text before the first line break is replaced, so the break and the option list
        // below it stay.
        text.replace(0, endOfFirstLine, QStringLiteral("Usage: brenvik %1 [options]").arg(command));
        QTextStream(stdout) << text;
        return exitSuccess;
    }
    if (!parser.positionalArguments().isEmpty())
        return reportUsage(command, QStringLiteral("Unexpected argument \"%1\"")
                                        .arg(util::printable(parser.positionalArguments().first())));
    return std::nullopt;
}

bool requireOptions(const QCommandLineParser& parser, const QString& command, const QStringList& names) {
    for (const QString& name : names) {
        // value() is empty both for an absent option and for "--name=", so one test covers both.
        // The loop stops at the first one missing, and one message is printed.
        if (parser.value(name).isEmpty()) {
            reportUsage(command, QStringLiteral("Missing --%1").arg(name));
            return false;
        }
    }
    return true;
}

std::optional<QString> runDateOption(const QCommandLineParser& parser, const QString& command,
                                     const QString& name, const QDate& today, Presence presence) {
    // isSet, not an empty value, decides absence: "--from=" goes on to the date check below, even
    // where the option is optional.
    if (!parser.isSet(name)) {
        // This null text differs from the nullopt of a failure, so callers must test the optional
        // before they look at the text.
        if (presence == Presence::Optional)
            return QString();
        reportUsage(command, QStringLiteral("Missing --%1").arg(name));
        return std::nullopt;
    }
    const QString text = parser.value(name);
    const QString date = process::commandLineDate(text, today);
    if (process::isRunDate(date))
        return date;
    // The message quotes the text as given, not the completed form in 'date', so that the user
    // recognises it. The three values are filled in together, so a "%" in the typed text cannot
    // disturb the others.
    reportBadInput(QStringLiteral("%1: --%2 \"%3\" is not a day written DD-MM-YYYY")
                       .arg(QLatin1String(process::invalidDateMessage), name, util::printable(text)));
    return std::nullopt;
}

void addEngineOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("engine"),
                      QStringLiteral("described (the statements group by group) or bulk (one ordered read, "
                                     "prepared writes in batches); default: the setting process/engine, "
                                     "else described."),
                      QStringLiteral("ENGINE")});
}

void addDryRunOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("dry-run"),
                      QStringLiteral("Work the whole run out and write its summary, report and matches, "
                                     "changing nothing in the database: only reads are sent to it.")});
}

bool dryRunWanted(const QCommandLineParser& parser) {
    // Qt warns when isSet is asked about an option the parser does not define. Looking through the
    // given names first lets commands without --dry-run call this and get false.
    return parser.optionNames().contains(QStringLiteral("dry-run")) &&
           parser.isSet(QStringLiteral("dry-run"));
}

util::Problem tableOptionProblem(const QString& table) {
    if (db::isPlainIdentifier(table))
        return std::nullopt;
    const QString problem =
        QStringLiteral("--table must be a plain table name: %1").arg(db::plainIdentifierRule());
    // The length is added only when it breaks the limit; for other faults the rule alone is given.
    if (table.size() > db::longestIdentifier)
        return problem + QStringLiteral(" (this one has %1)").arg(table.size());
    return problem;
}

std::optional<session::Engine> engineOption(const QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("engine"))) {
        const QString name = parser.value(QStringLiteral("engine"));
        if (const auto engine = session::engineNamed(name))
            return engine;
        reportBadInput(QStringLiteral("--engine \"%1\" must be described or bulk").arg(name));
        return std::nullopt;
    }
    // Loading the settings or reading the engine from them can throw a Failure. It is reported
    // here, so callers see the same empty result as for a bad --engine.
    try {
        return session::Settings::load().processEngine();
    } catch (const util::Failure& error) {
        reportFailure(error);
        return std::nullopt;
    }
}

} // namespace brenvik::cli
