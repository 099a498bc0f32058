/*
 * Creates the sample database as a new embedded file and prints what it holds. The name given is
 * resolved to a path, and an ODBC source or an existing file is refused with status 2 before
 * anything is written. After the creation the file is opened again, and the summary is taken
 * through that connection.
 */
#include "cli/Commands.h"
#include "cli/Common.h"

#include "db/DataSource.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleDatabase.h"
#include "session/Settings.h"

#include <QFileInfo>
#include <QTextStream>

namespace brenvik::cli {

namespace {

const char description[] =
    "Creates the sample embedded database: cash trades (trnmast) of a few hundred clients in dozens of\n"
    "scrips over April and May 2022, the client master (partymst), derivatives trades (DERIV_TRADES),\n"
    "commodity trades (COMM_TRADES) and the sequence sysdbsequence. The content is the same every time.\n"
    "An existing file is never overwritten.\n"
    "Exit status: 0 created, 1 database failure, 2 bad input or the file exists.";

// Names are padded to 14 columns on the right and counts to 7 on the left, so 1200 is printed
// after three spaces. A QTextStream keeps its field width for everything that follows, so it goes
// back to 0 before " rows", or that word and the next line's indent would be padded too.
void printSummary(const QString& path, const sample::SampleSummary& summary) {
    QTextStream out(stdout);
    out << "Created the sample database " << path << "\n";
    for (const auto& table : summary.tables)
        out << "  " << qSetFieldWidth(14) << Qt::left << table.table << qSetFieldWidth(7) << Qt::right
            << table.rows << qSetFieldWidth(0) << Qt::left << " rows\n";
    out << "Cash trades of " << summary.clients << " clients in " << summary.scrips << " scrips, from "
        << summary.firstTradeDate << " to " << summary.lastTradeDate << "\n";
}

} // namespace

int runDemoCommand(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addOption({QStringLiteral("data-source"),
                      QStringLiteral("The database file to create: a path, or NAME for NAME.db in the data "
                                     "directory. Default: VAZERIV, the data source the window starts with."),
                      QStringLiteral("PATH"), QStringLiteral("VAZERIV")});
    if (const auto stop = parseArguments(parser, QStringLiteral("demo"), args))
        return *stop;

    const QString dataSource = parser.value(QStringLiteral("data-source"));
    // The option has a default, so the value is empty only when the user passed an empty one.
    if (dataSource.isEmpty())
        return reportUsage(QStringLiteral("demo"), QStringLiteral("--data-source needs a PATH"));
    const db::ResolvedDataSource source =
        db::resolveDataSource(dataSource, session::Settings::load().dataDirectoryOrCurrent());
    if (source.kind == db::ResolvedDataSource::Kind::Odbc)
        return reportBadInput(QStringLiteral("\"%1\" is an ODBC data source; the sample database is an "
                                             "embedded file: give a path")
                                  .arg(dataSource));
    // Made absolute so that the messages name the exact file, whatever directory the command was
    // started in.
    const QString path = QFileInfo(source.embeddedPath).absoluteFilePath();
    // Must stay ahead of createSampleDatabase, since the promise that an existing file is kept
    // rests on this test.
    if (QFileInfo::exists(path))
        return reportBadInput(
            QStringLiteral("%1 already exists; the sample database is only made as a new file. Nothing was "
                           "changed.")
                .arg(path));
    // Creating, reopening and counting share one try, so a util::Failure in the summary also ends
    // in reportFailure, although the file may exist by then. A second attempt with the same path
    // is then refused until that file is gone.
    try {
        sample::createSampleDatabase(path);
        db::Connection connection(db::sqlite::openBackend(path));
        printSummary(path, sample::summarizeSampleDatabase(connection));
    } catch (const util::Failure& error) {
        return reportFailure(error);
    }
    return exitSuccess;
}

} // namespace brenvik::cli
