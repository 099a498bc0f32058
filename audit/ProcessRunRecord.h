#pragma once

#include "audit/ReportingRun.h"
#include "audit/RunLog.h"
#include "audit/RunReport.h"
#include "process/RunContext.h"
#include "util/WholeFile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace brenvik::audit {

// The summary's figures as the run log keeps them.
QJsonObject processFigures(const process::ProcessSummary& summary);

// The setting report/folder: where the window writes the report of each Process run; empty for none.
QString reportFolderSetting();
// The report's file name in that folder: the to-date's digits and the time the run ended.
QString reportFileName(const QString& toDate, const QDateTime& time);

// What a Process run from the window leaves besides its flags: its line in the run log, and its report
// when a report folder is set: named from the to-date and the time the run started, written as it goes.
class ProcessRunRecord {
public:
    // 'bulk': the run's engine is the bulk one, as the run log names it.
    ProcessRunRecord(const QString& dataSource, const QString& databaseUser, const QString& fromDate,
                     const QString& toDate, const QString& reportFolder, bool bulk = false);
    RunReport* report() { return report_.get(); }
    // Writes the report and appends the run log line; returns what could not be written, one line each.
    QStringList finish(const process::ProcessSummary& summary, const QString& failure);

private:
    RunTimer timer_;
    QString reportFolder_;
    std::unique_ptr<util::WholeFile> file_;
    std::unique_ptr<RunReport> report_;
};

} // namespace brenvik::audit
