/*
 * Keeps the lasting record of one run: the constructor starts the timer with the run's identity
 * and, when a folder is given, opens the report file that rows go to during the run. finish() then
 * completes the report, puts its file in place and closes the run log line. The two outputs fail
 * independently, so a lost report still leaves a log line and each problem comes back as its own
 * text.
 */
#include "audit/ProcessRunRecord.h"

#include "audit/ReportingRun.h"
#include "process/RunDates.h"

#include <QDir>
#include <QSettings>

namespace brenvik::audit {

namespace {

RunRecord recordOf(const QString& dataSource, const QString& databaseUser, const QString& fromDate,
                   const QString& toDate, bool bulk) {
    RunRecord record;
    record.command = QStringLiteral("window process");
    record.dataSource = dataSource;
    record.databaseUser = databaseUser;
    record.dates = fromDate + QStringLiteral(" to ") + toDate;
    record.engine = bulk ? QStringLiteral("bulk") : QStringLiteral("described");
    return record;
}

} // namespace

// Two keys differ from the members they come from: groupsMarked is stored as pairsMarked and
// legsCut as rowsCut.
QJsonObject processFigures(const process::ProcessSummary& summary) {
    return {{"pairsMarked", qint64(summary.groupsMarked)},
            {"pairsListed", qint64(summary.pairsListed)},
            {"pairsFlagged", qint64(summary.pairsFlagged)},
            {"pairsSkipped", qint64(summary.pairsSkipped)},
            {"rowsCut", qint64(summary.legsCut)}};
}

// A setting that was never stored reads as an empty text, which the constructor takes as no
// report.
QString reportFolderSetting() {
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                          QStringLiteral("brenvik"));
    return store.value(QStringLiteral("report/folder")).toString();
}

// The time goes down to the second, so two runs with the same to-date started in the same second
// get the same name.
QString reportFileName(const QString& toDate, const QDateTime& time) {
    return QStringLiteral("report-%1-%2.csv")
        .arg(process::archiveDigits(toDate), time.toString("yyyyMMdd-HHmmss"));
}

ProcessRunRecord::ProcessRunRecord(const QString& dataSource, const QString& databaseUser,
                                   const QString& fromDate, const QString& toDate,
                                   const QString& reportFolder, bool bulk)
    : timer_(recordOf(dataSource, databaseUser, fromDate, toDate, bulk))
    , reportFolder_(reportFolder) {
    if (reportFolder_.isEmpty())
        return;
    file_ = std::make_unique<util::WholeFile>(
        QDir(reportFolder_).filePath(reportFileName(toDate, QDateTime::currentDateTime())));
    // Without a device there is no report to fill, but file_ stays set, so finish() still asks
    // commit() for the problem.
    if (file_->device())
        report_ =
            std::make_unique<RunReport>(RunReport::Segment::Cash, fromDate, toDate, file_->device(), nullptr);
}

QStringList ProcessRunRecord::finish(const process::ProcessSummary& summary, const QString& failure) {
    QStringList problems;
    // The lines still being written first; a report whose rows could not be read is not put in place.
    const std::optional<QString> unread = report_ ? report_->finish() : std::nullopt;
    // When the report has a problem of its own, commit() is not called and that problem is the one
    // returned.
    if (file_)
        if (const auto problem = unread ? unread : file_->commit())
            problems.append(QStringLiteral("The report was not written: ") + *problem);
    // A failure outranks a stop: a run that was stopped and also failed is logged as failed.
    const QString outcome = !failure.isEmpty() ? QString::fromLatin1(outcomeFailed)
                            : summary.stopped  ? QString::fromLatin1(outcomeStopped)
                                               : QString::fromLatin1(outcomeSuccess);
    if (const auto problem = timer_.finish(outcome, processFigures(summary), failure))
        problems.append(QStringLiteral("The run log was not written: ") + *problem);
    return problems;
}

} // namespace brenvik::audit
