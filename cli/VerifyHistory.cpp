/*
 * Reduces the run log to what the verify checks need to know of earlier runs. Both functions walk
 * the log through one filter on the data source and fold the records in log order: the cash
 * history keeps the last outcome for each pair of dates, the contract history compares the first
 * start times.
 */
#include "cli/VerifyHistory.h"

#include "audit/RunLog.h"

#include <optional>

namespace brenvik::cli {

namespace {

void forEachRunOn(const QString& dataSource, const std::function<void(const audit::RunRecord&)>& each) {
    QString error;
    audit::forEachRun(
        audit::runLogPath(),
        [&](audit::RunRecord&& record) {
            if (record.dataSource == dataSource)
                each(record);
        },
        error);
}

} // namespace

audit::CashHistory cashHistory(const QString& dataSource) {
    audit::CashHistory history;
    forEachRunOn(dataSource, [&](const audit::RunRecord& record) {
        if (record.command != QLatin1String("process") && record.command != QLatin1String("window process"))
            return;
        // The log is oldest first: the last run of the dates is the one that left the staging table.
        history.lastRunEnded[record.fromDate + QLatin1Char('-') + record.toDate] =
            record.outcome == QLatin1String(audit::outcomeSuccess);
    });
    return history;
}

audit::ContractHistory contractHistory(const QString& dataSource, const QString& table) {
    audit::ContractHistory history;
    history.known = false;
    std::optional<QDateTime> firstWhole;
    std::map<QString, QDateTime> firstAlone;
    forEachRunOn(dataSource, [&](const audit::RunRecord& record) {
        if (record.table.compare(table, Qt::CaseInsensitive) != 0)
            return;
        // Set before the outcome is looked at, so a table whose only run was stopped still counts
        // as known.
        history.known = true;
        // A run that failed may have flagged contracts before its failure.
        if (record.outcome == QLatin1String(audit::outcomeStopped))
            return;
        if (record.tradeDate.isEmpty()) {
            if (!firstWhole)
                firstWhole = record.started;
        } else if (!firstAlone.count(record.tradeDate)) {
            firstAlone[record.tradeDate] = record.started;
        }
    });
    // Each date flagged alone is listed, with true unless a whole-table run came first or at the
    // same time as...
    for (const auto& [date, first] : firstAlone)
        history.datesFlaggedAlone[date] = !firstWhole || *firstWhole < first;
    return history;
}

} // namespace brenvik::cli
