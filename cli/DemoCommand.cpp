#include "cli/Commands.h"

#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/Settings.h"
#include "db/sample/SampleDatabase.h"
#include "db/sqlite/SqliteBackend.h"

#include <QFileInfo>
#include <QTextStream>

namespace brenvik::cli {

namespace {

const char usage[] = R"(Usage: brenvik demo [--data-source PATH]

Creates the sample embedded database: cash trades (trnmast) of a few hundred clients in dozens of scrips
over April and May 2022, the client master (partymst), derivatives trades (DERIV_TRADES), commodity
trades (COMM_TRADES) and the sequence sysdbsequence. The content is the same every time.

Options:
  --data-source PATH  the database file to create. A name without '/' that does not end in ".db"
                      means NAME.db in the data directory. Default: VAZERIV.db in the data
                      directory, the data source the window starts with.
  -h, --help          show this text

An existing file is never overwritten.
Exit status: 0 created, 1 database failure, 2 bad input or the file exists.
)";

void printSummary(QTextStream& out, const QString& path, const db::sample::SampleSummary& summary) {
    out << "Created the sample database " << path << "\n";
    for (const auto& table : summary.tables)
        out << "  " << qSetFieldWidth(14) << Qt::left << table.table << qSetFieldWidth(7) << Qt::right
            << table.rows << qSetFieldWidth(0) << Qt::left << " rows\n";
    out << "Cash trades of " << summary.clients << " clients in " << summary.scrips << " scrips, from "
        << summary.firstTradeDate << " to " << summary.lastTradeDate << "\n";
}

} // namespace

int runDemoCommand(const QStringList& args) {
    QTextStream err(stderr);
    QString dataSource = QStringLiteral("VAZERIV");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << usage;
            return exitSuccess;
        }
        if (arg == QLatin1String("--data-source") && i + 1 < args.size() && !args[i + 1].isEmpty()) {
            dataSource = args[++i];
            continue;
        }
        err << "brenvik demo: "
            << (arg == QLatin1String("--data-source") ? "--data-source needs a PATH"
                                                      : "unknown option \"" + arg + "\"")
            << "\n\n"
            << usage;
        return exitBadInput;
    }

    const db::ResolvedDataSource source =
        db::resolveDataSource(dataSource, db::Settings::load().dataDirectoryOrCurrent());
    if (source.kind == db::ResolvedDataSource::Kind::Odbc) {
        err << "brenvik demo: \"" << dataSource
            << "\" is an ODBC data source; the sample database is made as an embedded file (give a path)\n";
        return exitBadInput;
    }
    const QString path = QFileInfo(source.embeddedPath).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        err << "brenvik demo: " << path
            << " already exists; the sample database is only made as a new file, nothing was changed\n";
        return exitBadInput;
    }
    try {
        db::sample::createSampleDatabase(path);
        db::Connection connection(db::sqlite::openBackend(path));
        QTextStream out(stdout);
        printSummary(out, path, db::sample::summarizeSampleDatabase(connection));
    } catch (const db::DbError& error) {
        err << "brenvik demo: " << error.message() << "\n";
        return exitDatabaseFailure;
    }
    return exitSuccess;
}

} // namespace brenvik::cli
