#include "cli/Options.h"

#include "cli/Commands.h"
#include "cli/Failure.h"
#include "db/Printable.h"
#include "process/RunDates.h"

#include <QTextStream>

namespace brenvik::cli {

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

std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command,
                                  const QStringList& args) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    if (!parser.parse(QStringList{QStringLiteral("brenvik ") + command} + args))
        return reportBadInput(parser.errorText() +
                              QStringLiteral("\nRun \"brenvik %1 --help\".").arg(command));
    if (parser.isSet(help)) {
        // Qt names only the program in its usage line; name the command too.
        QString text = parser.helpText();
        const qsizetype endOfFirstLine = text.indexOf(QLatin1Char('\n'));
        text.replace(0, endOfFirstLine, QStringLiteral("Usage: brenvik %1 [options]").arg(command));
        QTextStream(stdout) << text;
        return exitSuccess;
    }
    if (!parser.positionalArguments().isEmpty())
        return reportBadInput(QStringLiteral("Unexpected argument \"%1\"")
                                  .arg(db::printable(parser.positionalArguments().first())));
    return std::nullopt;
}

bool requireOptions(const QCommandLineParser& parser, const QStringList& names) {
    for (const QString& name : names) {
        if (parser.value(name).isEmpty()) {
            reportBadInput(QStringLiteral("Missing --%1").arg(name));
            return false;
        }
    }
    return true;
}

bool requireRunDateOption(const QCommandLineParser& parser, const QString& name, Presence presence) {
    if (!parser.isSet(name)) {
        if (presence == Presence::Optional)
            return true;
        reportBadInput(QStringLiteral("Missing --%1").arg(name));
        return false;
    }
    const QString text = parser.value(name);
    if (process::isRunDate(text))
        return true;
    reportBadInput(QStringLiteral("%1: --%2 \"%3\" is not a day written DD-MM-YYYY")
                       .arg(QLatin1String(process::invalidDateMessage), name, db::printable(text)));
    return false;
}

void addEngineOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("engine"),
                      QStringLiteral("described (the statements group by group) or bulk (one ordered read, "
                                     "prepared writes in batches); default: the setting process/engine, "
                                     "else described."),
                      QStringLiteral("ENGINE")});
}

std::optional<db::Engine> engineOption(const QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("engine"))) {
        const QString name = parser.value(QStringLiteral("engine"));
        if (const auto engine = db::engineNamed(name))
            return engine;
        reportBadInput(QStringLiteral("--engine \"%1\" must be described or bulk").arg(name));
        return std::nullopt;
    }
    try {
        return db::Settings::load().processEngine();
    } catch (const db::DbError& error) {
        reportFailure(error);
        return std::nullopt;
    }
}

} // namespace brenvik::cli
