#pragma once

#include "util/Problem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace brenvik::audit {

// One run of a command that writes, as the run log keeps it. Never a password: the data source is the
// name the operator gave, the user is the database user ID.
struct RunRecord {
    QDateTime started;
    QDateTime ended;
    QString osUser;
    QString databaseUser;
    QString dataSource;
    QString command;     // "process", "flag-derivatives", "window process", ...
    QString fromDate;    // the run's dates as its report has them: the period, a contract run's trade date
    QString toDate;      // (from and to alike) or its report tag's dates; empty where none was given
    QString table;       // a contract run's table, without its schema; empty for a Process run
    QString tradeDate;   // a contract run of one trade date (--date), DD-MM-YYYY; empty otherwise
    QString engine;      // the engine that flagged
    QString outcome;     // success, stopped or failed
    QString message;     // a failure's message; empty otherwise
    QJsonObject figures; // the summary's figures, by name
    qint64 durationMs = 0;
    bool dryRun = false; // worked out in a preview: nothing in the database changed
    // Names the run in its report, its matches and its JSON summary too; made when the run starts. Empty
    // in the lines of versions that had none.
    QString runId;

    QJsonObject toJson() const;
    // Reads the lines of every version: those that kept the dates as one text ("F to T", "trade date D",
    // a report tag "F-T") and named the marking's figure pairsMarked.
    static RunRecord fromJson(const QJsonObject& object);
    // "01-04-2022 to 30-04-2022", one date where both are the same or there is no to-date, "to 30-04-2022",
    // or empty.
    QString datesText() const;
};

inline constexpr char outcomeSuccess[] = "success";
inline constexpr char outcomeStopped[] = "stopped";
inline constexpr char outcomeFailed[] = "failed";

// "0.4s", "2m05s", "1h02m".
QString durationText(qint64 ms);

// $XDG_STATE_HOME/brenvik/runs.jsonl, or ~/.local/state/brenvik/runs.jsonl when XDG_STATE_HOME is unset
// or not an absolute path.
QString runLogPath();

// The login name of the one running the program.
QString osUserName();

// When the archive table (with its schema) was last written on the data source, by the end of the last
// run that succeeded in writing it (a dry run writes none); invalid when the log does not tell.
QDateTime archiveWritten(const QString& dataSource, const QString& archiveTable,
                         const QString& path = runLogPath());

// Appends the record as one JSON line, creating the folder when missing. Returns why it could not.
util::Problem appendRun(const RunRecord& record, const QString& path = runLogPath());

// Calls 'each' with every record of the log, oldest first, reading it a line at a time. Returns the number
// of lines that are not a record (a line cut short by a crash; one longer than any record); a record that
// an older version wrote on the end of such a line is still read. A missing file is an empty log;
// std::nullopt with 'error' set when it exists but cannot be read.
std::optional<int> forEachRun(const QString& path, const std::function<void(RunRecord&&)>& each,
                              QString& error);

struct RunLogContents {
    std::vector<RunRecord> records; // oldest first
    int unreadableLines = 0;        // lines that are not a run record
};
// The records of the log, or only its last 'keepLast' ones (all when 0): no more than those are held.
// Only the records 'keep' accepts, where it is given.
std::optional<RunLogContents> readRuns(const QString& path, QString& error, std::size_t keepLast = 0,
                                       const std::function<bool(const RunRecord&)>& keep = {});

// Times one run: started when built, the record appended by finish().
class RunTimer {
public:
    // The record's who, what and where; the times, the OS user and the outcome are filled in here.
    explicit RunTimer(RunRecord record);
    // Returns why the record could not be appended.
    util::Problem finish(const QString& outcome, const QJsonObject& figures, const QString& message = {},
                         const QString& path = runLogPath());
    const RunRecord& record() const { return record_; }
    // Adds to the record's who, what and where before it is appended.
    void describe(const std::function<void(RunRecord&)>& add) { add(record_); }

private:
    RunRecord record_;
    QElapsedTimer clock_;
};

// The records as a table: one line per run, columns as wide as their widest value. Measured first, then
// written, so that a log too long to hold can be read twice instead.
class RunsTable {
public:
    RunsTable();
    void measure(const RunRecord& record);
    QString header() const;
    QString line(const RunRecord& record) const;
    // Each line cut to fit a terminal this many columns wide, its end marked; 0: lines whole.
    void fitTo(int columns) { columns_ = columns; }

private:
    QString joined(const QStringList& cells) const;
    std::vector<qsizetype> widths_;
    int columns_ = 0;
};

QString runsTable(const std::vector<RunRecord>& records, int columns = 0);

} // namespace brenvik::audit
