#include "process/ProcessRun.h"

#include "db/DbError.h"
#include "db/Names.h"
#include "db/RunLock.h"
#include "process/ProcessStatements.h"
#include "process/RunDates.h"

namespace brenvik::process {

ProcessRun::ProcessRun(db::Connection& connection, QString fromDate, QString toDate, QString& sqlText,
                       db::ResultSet& rs, ProcessObserver& observer, std::function<QString()> reportTag)
    : connection_(connection)
    , fromDate_(std::move(fromDate))
    , toDate_(std::move(toDate))
    , sqlText_(sqlText)
    , rs_(rs)
    , observer_(observer)
    , flagging_{connection, std::move(reportTag), sqlText} {
    if (!flagging_.reportTag)
        flagging_.reportTag = [tag = process::reportTag(fromDate_, toDate_)] { return tag; };
}

template <typename Step> void ProcessRun::step(const QString& what, Step&& body) {
    try {
        body();
    } catch (db::DbError& error) {
        error.addContext(what);
        throw;
    }
}

ProcessSummary ProcessRun::run() {
    summary_ = {};
    checkDates();
    const auto lock = db::lockForRun(connection_);
    step(QStringLiteral("taking the snapshot SYSADM.TRNMAST_GREEK"), [this] { takeSnapshot(); });
    step(QStringLiteral("building the staging table SYSADM.TRN_JDFLAG2"), [this] { buildStagingTable(); });
    step(QStringLiteral("flagging 'DL' the pairs that sum to zero"), [this] { markZeroSumGroups(); });
    flagPairs();
    if (!summary_.stopped) {
        const QString archive = QStringLiteral("SYSADM.") + archiveTableName(toDate_);
        step(QStringLiteral("writing the archive table ") + archive, [this] { writeArchive(); });
        summary_.archiveTable = archive;
    }
    return summary_;
}

void ProcessRun::checkDates() const {
    requireRunDates(fromDate_, toDate_);
}

} // namespace brenvik::process
