#pragma once

#include "audit/RunLog.h"
#include "audit/RunReport.h"
#include "db/Connection.h"
#include "db/DataSource.h"
#include "session/Settings.h"
#include "util/WholeFile.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace brenvik::runs {

// The connection a run works over: the window's open one, or one the command line opens when the run
// starts (its failure is the run's). Throws db::DbError.
using ConnectionSource = std::function<db::Connection&()>;

// How a run ended.
enum class Ending { Finished, Stopped, Failed };

// Who started a run and on what, as the run log keeps it (never a password).
struct RunOrigin {
    QString command;      // "process", "window process", "flag-derivatives", ...
    QString dataSource;   // dataSourceName()
    QString databaseUser; // the database user ID
    bool dryRun = false;  // --dry-run: the run is worked out in a preview and changes nothing
};

// A data source as the run log and the summaries name it: the ODBC data source's name, or the embedded
// database file's absolute path, however it was typed.
QString dataSourceName(const db::ResolvedDataSource& source);
// The same for a name as typed; a name that cannot be resolved is given trimmed.
QString dataSourceName(const QString& typed);

// "described" or "bulk".
QString engineName(session::Engine engine);

// The files a run writes as it goes; an empty path for one not asked for.
struct ReportPaths {
    QString report;
    QString matches;
};

// The window's report: a file in the folder the setting report/folder names, called after the to-date and
// the time now; none when the setting is empty.
ReportPaths reportFolderPaths(const QString& toDate);
QString reportFolderSetting();
QString reportFileName(const QString& toDate, const QDateTime& time);

// What of a run's files and log line could not be written, one line each. A run log line that cannot be
// written is said, and changes nothing else; a missing file fails a command.
struct NotWritten {
    QStringList files;
    QString runLog;
    QStringList lines() const;
};

// What a run leaves besides its flags: the report and the matches where asked for, put in place when the
// run ends whole and not at all otherwise (stopped, failed, refused, or a file that could not be written),
// and its line in the run log. The run's time starts when this is made.
class RunRecorder {
public:
    // The dates are the report's and the run log's; the table (with its schema) is the one the run works on.
    RunRecorder(RunOrigin origin, session::Engine engine, const ReportPaths& paths,
                audit::RunReport::Segment segment, const QString& table, const QString& fromDate,
                const QString& toDate);
    // The report's lines end before the files they go to.
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;
    // Null when no file was asked for or none could be opened.
    audit::RunReport* report() { return report_.get(); }
    // Puts the files in place, then appends the line; returns what could not be written.
    NotWritten finish(Ending ending, const QJsonObject& figures, const QString& failure);
    // A contract run's table, and its trade date where it flags one date alone, for the line.
    void setContractRun(const QString& table, const QString& tradeDate);
    // The line as appended (its times set by finish()).
    const audit::RunRecord& record() const { return timer_.record(); }

private:
    audit::RunTimer timer_;
    std::unique_ptr<util::WholeFile> reportFile_;
    std::unique_ptr<util::WholeFile> matchesFile_;
    std::unique_ptr<audit::RunReport> report_;
};

} // namespace brenvik::runs
