/*
 * Opens the files a run is asked to write, hands their devices to the report that fills them, and
 * at the end puts the files in place or says why not. A recorder is made when the run starts, its
 * report() is filled while the run goes, and finish() ends both with how the run ended. The report
 * and the log line carry the same run id, taken from the timer's record. The free functions work
 * out the names and paths that go into the record and the files.
 */
#include "runs/RunRecorder.h"

#include "db/DbError.h"
#include "process/RunDates.h"
#include "session/Connect.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace brenvik::runs {

namespace {

audit::RunRecord recordOf(RunOrigin origin, const QString& fromDate, const QString& toDate,
                          session::Engine engine) {
    audit::RunRecord record;
    record.command = std::move(origin.command);
    record.dataSource = std::move(origin.dataSource);
    record.databaseUser = std::move(origin.databaseUser);
    record.fromDate = fromDate;
    record.toDate = toDate;
    record.engine = engineName(engine);
    record.dryRun = origin.dryRun;
    return record;
}

std::unique_ptr<util::WholeFile> opened(const QString& path) {
    // Null stands for a file that was not asked for, which finish() passes over. A file asked for
    // keeps its object even when it gives no device, so finish() still comes to it.
    return path.isEmpty() ? nullptr : std::make_unique<util::WholeFile>(path);
}

QIODevice* deviceOf(const std::unique_ptr<util::WholeFile>& file) {
    return file ? file->device() : nullptr;
}

const char* outcomeOf(Ending ending) {
    switch (ending) {
    case Ending::Finished:
        return audit::outcomeSuccess;
    case Ending::Stopped:
        return audit::outcomeStopped;
    case Ending::Failed:
        // Failed leaves the switch for the last return, so a value without a case of its own is
        // logged as failed too.
        break;
    }
    return audit::outcomeFailed;
}

} // namespace

QString dataSourceName(const db::ResolvedDataSource& source) {
    return source.kind == db::ResolvedDataSource::Kind::Odbc
               ? source.odbcName
               : QFileInfo(source.embeddedPath).absoluteFilePath();
}

QString dataSourceName(const QString& typed) {
    try {
        return dataSourceName(session::connectTarget(typed).source);
    } catch (const util::Failure&) {
        // Only util::Failure ends here; any other exception goes on to the caller.
        return typed.trimmed();
    }
}

QString engineName(session::Engine engine) {
    return engine == session::Engine::Bulk ? QStringLiteral("bulk") : QStringLiteral("described");
}

QString reportFolderSetting() {
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                          QStringLiteral("brenvik"));
    // A key that was never set reads as an empty string, which reportFolderPaths() takes as no
    // report wanted.
    return store.value(QStringLiteral("report/folder")).toString();
}

QString reportFileName(const QString& toDate, const QDateTime& time) {
    // The time goes down to the second: a run at 10:15:00 on 30 April 2022 gets a name ending in
    // 20220430-101500.csv.
    return QStringLiteral("report-%1-%2.csv")
        .arg(process::archiveDigits(toDate), time.toString("yyyyMMdd-HHmmss"));
}

ReportPaths reportFolderPaths(const QString& toDate) {
    const QString folder = reportFolderSetting();
    if (folder.isEmpty())
        return {};
    // The second path stays empty, so no matches file is asked for here.
    return {QDir(folder).filePath(reportFileName(toDate, QDateTime::currentDateTime())), {}};
}

RunRecorder::RunRecorder(RunOrigin origin, session::Engine engine, const ReportPaths& paths,
                         audit::RunReport::Segment segment, const QString& table, const QString& fromDate,
                         const QString& toDate)
    : timer_(recordOf(std::move(origin), fromDate, toDate, engine))
    , reportFile_(opened(paths.report))
    , matchesFile_(opened(paths.matches)) {
    // One device is enough to make a report, and the other is then passed as null. The timer is
    // declared before the report, so the run id is there to be read.
    if (deviceOf(reportFile_) || deviceOf(matchesFile_))
        report_ = std::make_unique<audit::RunReport>(
            segment, audit::ReportRun{table, fromDate, toDate, timer_.record().runId}, deviceOf(reportFile_),
            deviceOf(matchesFile_));
}

void RunRecorder::setContractRun(const QString& table, const QString& tradeDate) {
    // Has to come before finish(), which appends the record as it then stands.
    timer_.describe([&](audit::RunRecord& record) {
        record.table = table;
        record.tradeDate = tradeDate;
    });
}

RunRecorder::~RunRecorder() {
    // Members are destroyed in reverse order of declaration, so report_ would go first anyway; the
    // reset keeps that true if they are ever reordered.
    report_.reset();
}

QStringList NotWritten::lines() const {
    return runLog.isEmpty() ? files : files + QStringList{runLog};
}

NotWritten RunRecorder::finish(Ending ending, const QJsonObject& figures, const QString& failure) {
    NotWritten problems;
    // The lines still being written first; a file whose rows could not be read is not put in place.
    util::Problem unwhole = report_ ? report_->finish() : util::Problem();
    // Nor is the file of a run that did not end whole: a file under the name is always a whole run's. A
    // stop cuts the report's reads beside the run too: the stop is the reason.
    if ((!unwhole && ending != Ending::Finished) || ending == Ending::Stopped)
        unwhole =
            QStringLiteral("the run %1 before its end, and a file is put in place only for a whole run")
                .arg(ending == Ending::Stopped ? QStringLiteral("was stopped") : QStringLiteral("failed"));
    for (const auto& [file, what] : {std::pair{reportFile_.get(), "The report was"},
                                     std::pair{matchesFile_.get(), "The matches were"}}) {
        if (!file)
            continue;
        // With a reason in unwhole neither file is committed and both lines give that reason.
        // Without one each file is committed by itself, so a failure of the first does not hold
        // back the second.
        if (const auto problem = unwhole ? unwhole : file->commit())
            problems.files.append(QStringLiteral("%1 not written: %2").arg(QLatin1String(what), *problem));
    }
    // The outcome follows the ending alone: a finished run whose report could not be written is
    // still logged as a success.
    if (const auto problem = timer_.finish(QString::fromLatin1(outcomeOf(ending)), figures, failure))
        problems.runLog =
            QStringLiteral("The run log was not written (%1); the run itself is not affected.").arg(*problem);
    return problems;
}

} // namespace brenvik::runs
