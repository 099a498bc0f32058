#include "runs/ContractRunner.h"

#include "db/ErrorContext.h"
#include "db/Preview.h"
#include "db/Quoting.h"
#include "flagging/BulkFlagging.h"
#include "flagging/commodity/CommodityFlagging.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "session/RunLock.h"

namespace brenvik::runs {

namespace {

// Which rows a run takes: the unflagged ones, or with a trade date those of that date.
QString rowsCondition(const QString& date) {
    return date.isNull() ? QStringLiteral("jdflag1 is null")
                         : QStringLiteral("trade_date=to_date('%1','dd-mm-yyyy')").arg(db::quoted(date));
}

struct ContractList {
    std::vector<ContractKey> contracts;
    qint64 skipped = 0; // a NULL key column: the statements' literals cannot match it
    // In list order, for the report: each skipped key with the number of contracts listed before it.
    std::vector<std::pair<std::size_t, std::vector<db::Value>>> skippedKeys;
};

ContractList contractsToFlag(db::Connection& connection, const QString& table, const QString& date) {
    db::ResultSet rows =
        db::withContext(QStringLiteral("listing the contracts of SYSADM.%1").arg(table), [&] {
            return connection.query(
                QStringLiteral(
                    "select distinct clientcode,securityname,OPTIONTYPE,STRIKEPRICE from SYSADM.%1 where %2 "
                    "order by clientcode,securityname,OPTIONTYPE,STRIKEPRICE")
                    .arg(table, rowsCondition(date)));
        });
    ContractList list;
    for (; !rows.isEOF(); rows.MoveNext()) {
        if (rows.field(0).isNull() || rows.field(1).isNull() || rows.field(2).isNull() ||
            rows.field(3).isNull()) {
            ++list.skipped;
            list.skippedKeys.push_back(
                {list.contracts.size(), {rows.field(0), rows.field(1), rows.field(2), rows.field(3)}});
            continue;
        }
        list.contracts.push_back(
            {rows.field(0).toText(), rows.field(1).toText(), rows.field(2).toText(), rows.field(3).toText()});
    }
    return list;
}

// The rows the matches take their legs' trade dates and prices from, in one query before the first
// contract: the rows the run takes, of the one contract when one is given.
QString legsQuery(const QString& table, const QString& date, const ContractKey* contract) {
    QString sql = QStringLiteral("select rowid || '', trade_date, tradeprice || '' from SYSADM.%1 where %2")
                      .arg(table, rowsCondition(date));
    if (contract)
        sql += QStringLiteral(
                   " and clientcode='%1' and securityname='%2' and OPTIONTYPE='%3' and STRIKEPRICE='%4'")
                   .arg(db::quoted(contract->client), db::quoted(contract->scrip),
                        db::quoted(contract->optiontype), db::quoted(contract->strike));
    return sql;
}

// Every row of the table the run works on (of that trade date, of the one contract), for the report's line
// per contract: read before the first contract is flagged.
QString figuresQuery(const ContractRequest& request) {
    QStringList conditions;
    if (!request.date.isNull())
        conditions << rowsCondition(request.date);
    if (const std::optional<ContractKey>& c = request.contract)
        conditions << QStringLiteral(
                          "clientcode='%1' and securityname='%2' and OPTIONTYPE='%3' and STRIKEPRICE='%4'")
                          .arg(db::quoted(c->client), db::quoted(c->scrip), db::quoted(c->optiontype),
                               db::quoted(c->strike));
    QString sql = QStringLiteral("select clientcode, securityname, OPTIONTYPE, STRIKEPRICE, jdflag1, trn_qty "
                                 "from SYSADM.%1")
                      .arg(request.table);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql;
}

std::vector<db::Value> keyOf(const ContractKey& contract) {
    return {db::Value::text(contract.client), db::Value::text(contract.scrip),
            db::Value::text(contract.optiontype), db::Value::text(contract.strike)};
}

// The segment's operation on one contract, as the window offers it.
flagging::FlagOutcome flagContract(const ContractRequest& request, const flagging::FlaggingContext& context,
                                   const ContractKey& c) {
    if (request.segment == ContractSegment::Commodity)
        return flagging::commodity::CommsetBFlag2(context, request.table, c.client, c.scrip, c.optiontype,
                                                  c.strike, request.multiplier);
    if (!request.date.isNull())
        return flagging::derivatives::setBFlag(context, request.table, request.date, c.client, c.scrip,
                                               c.optiontype, c.strike);
    return flagging::derivatives::setBFlag2(context, request.table, c.client, c.scrip, c.optiontype,
                                            c.strike);
}

flagging::BulkSegment bulkSegmentOf(const ContractRequest& request) {
    return request.segment == ContractSegment::Commodity
               ? flagging::commodity::commodityBulkSegment(request.table)
               : flagging::derivatives::derivativesBulkSegment(request.table, request.date);
}

// The bulk run's count and progress for the observer, and its groups for the report (if any), in order.
class BulkProgress final : public flagging::BulkObserver {
public:
    BulkProgress(ContractObserver& observer, audit::RunReport* report, ContractOutcome& outcome)
        : observer_(observer)
        , report_(report)
        , outcome_(outcome) {}
    void groupsCounted(std::size_t count) override {
        outcome_.contractsListed = static_cast<qint64>(count);
        observer_.contractsListed(count);
    }
    void groupFinished() override { observer_.contractsDone(++decided_); }
    void groupsWritten(std::size_t done) override { outcome_.contractsFlagged = static_cast<qint64>(done); }
    bool wantsDecisions() const override { return report_ != nullptr; }
    bool wantsMatches() const override { return report_->wantsMatches(); }
    void groupsReported(std::vector<flagging::ReportedGroup>& groups) override { report_->reported(groups); }

private:
    ContractObserver& observer_;
    audit::RunReport* report_;
    ContractOutcome& outcome_;
    std::size_t decided_ = 0;
};

void flagInBulk(const ContractRequest& request, db::Connection& connection, const QString& tag,
                ContractObserver& observer, audit::RunReport* report, ContractOutcome& outcome) {
    BulkProgress progress(observer, report, outcome);
    outcome.flaggingStarted = true;
    try {
        const flagging::BulkOutcome bulk =
            flagging::flagInBulk(connection, bulkSegmentOf(request), tag, progress);
        outcome.contractsFlagged = static_cast<qint64>(bulk.groupsFlagged);
        outcome.rowsCut = static_cast<qint64>(bulk.legsCut);
        outcome.contractsSkipped = static_cast<qint64>(bulk.groupsSkipped);
    } catch (util::Failure& error) {
        error.addContext(QStringLiteral("flagging the contracts of SYSADM.%1 in bulk").arg(request.table));
        throw;
    }
}

// One call per contract, in list order, the skipped ones told to the report where they fall. Each contract
// is its own transaction: those done before a failure keep their flags.
void flagEach(const ContractRequest& request, const flagging::FlaggingContext& context,
              ContractObserver& observer, audit::RunReport* report, ContractOutcome& outcome) {
    const ContractList list = contractsToFlag(context.connection, request.table, request.date);
    outcome.contractsListed = static_cast<qint64>(list.contracts.size());
    outcome.contractsSkipped = list.skipped;
    if (report && report->wantsMatches())
        report->readLegDetails(context.connection, legsQuery(request.table, request.date, nullptr));
    outcome.flaggingStarted = true;
    observer.contractsListed(list.contracts.size());
    auto skipped = list.skippedKeys.begin();
    const auto reportSkippedBefore = [&](std::size_t index) {
        for (; report && skipped != list.skippedKeys.end() && skipped->first == index; ++skipped)
            report->skipped(skipped->second);
    };
    std::size_t done = 0;
    for (const ContractKey& contract : list.contracts) {
        reportSkippedBefore(done);
        if (report)
            report->beginGroup(keyOf(contract));
        outcome.rowsCut += flagContract(request, context, contract).legCut ? 1 : 0;
        outcome.contractsFlagged = static_cast<qint64>(++done);
        observer.contractsDone(done);
    }
    reportSkippedBefore(list.contracts.size());
}

void flagOne(const ContractRequest& request, const flagging::FlaggingContext& context,
             audit::RunReport* report, ContractOutcome& outcome) {
    const ContractKey& contract = *request.contract;
    if (report && report->wantsMatches())
        report->readLegDetails(context.connection, legsQuery(request.table, request.date, &contract));
    if (report)
        report->beginGroup(keyOf(contract));
    outcome.rowsCut = flagContract(request, context, contract).legCut ? 1 : 0;
    // The database's own count of what the statements changed: none, and there was nothing to flag.
    outcome.contractsFlagged = context.connection.rowsChanged() > 0 ? 1 : 0;
}

// "1 row", "2 rows": the summary reads as an operator would write it.
QString counted(qint64 count, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

} // namespace

QJsonObject ContractOutcome::figuresJson() const {
    // A contract is the group of these tables: the figures have the process run's names.
    QJsonObject figures{{"groupsFlagged", contractsFlagged},
                        {"groupsSkipped", contractsSkipped},
                        {"rowsCut", rowsCut},
                        {"statementsSent", qint64(statementsSent)}};
    if (rowsChanged)
        figures.insert(QStringLiteral("rowsChanged"), *rowsChanged);
    return figures;
}

QString ContractOutcome::text() const {
    const QString dry = dryRun ? QStringLiteral("Dry run, nothing in the database was changed: ") : QString();
    const QString changed =
        rowsChanged ? QStringLiteral(", %1 changed").arg(counted(*rowsChanged, "row")) : QString();
    if (oneContract)
        return dry +
               (contractsFlagged == 0
                    ? QStringLiteral("no rows of that contract in SYSADM.%1 (none unflagged)").arg(table)
                    : QStringLiteral("1 contract flagged, %1 cut").arg(counted(rowsCut, "row")) + changed);
    return dry +
           QStringLiteral("%1 flagged, %2 cut, %3 skipped (a key column is NULL)")
               .arg(counted(contractsFlagged, "contract"), counted(rowsCut, "row"))
               .arg(contractsSkipped) +
           changed;
}

QString ContractOutcome::failureNote() const {
    const QString flagged = contractsListed > 0
                                ? QStringLiteral("%1 of %2").arg(contractsFlagged).arg(contractsListed)
                                : QString::number(contractsFlagged);
    return QStringLiteral("%1 contracts were flagged before the failure and keep their flags.").arg(flagged);
}

ContractOutcome runContracts(const ContractRequest& request, const ConnectionSource& connection,
                             ContractObserver& observer) {
    const bool oneDate = !request.date.isNull();
    RunRecorder recorder(request.origin, request.engine, request.files, audit::RunReport::Segment::Contract,
                         QStringLiteral("SYSADM.") + request.table, oneDate ? request.date : request.tagFrom,
                         oneDate ? request.date : request.tagTo);
    recorder.setContractRun(request.table, request.date);
    ContractOutcome outcome;
    outcome.oneContract = request.contract.has_value();
    outcome.table = request.table;
    db::Connection* books = nullptr;
    db::Connection* over = nullptr;
    std::optional<db::Preview> preview; // a dry run works in it, on its own copy of the table
    try {
        books = over = &connection();
        const auto lock = session::lockForRun(*books);
        if (request.origin.dryRun) {
            preview.emplace(*books);
            preview->takeTable(request.table, QStringLiteral("select * from SYSADM.%1").arg(request.table));
            over = &preview->connection();
        }
        const QString tag = request.tagFrom + QLatin1Char('-') + request.tagTo;
        flagging::FlaggingContext context{*over, [&tag] { return tag; }};
        audit::RunReport* report = recorder.report();
        if (report) // a run on one trade date recomputes that date's rows from scratch, whatever their flags
            report->readGroupFigures(*over, figuresQuery(request), oneDate);
        if (report)
            context.decided = [report](const flagging::GroupDecision& decision) {
                report->decided(decision);
            };
        if (request.contract)
            flagOne(request, context, report, outcome);
        else if (request.engine == session::Engine::Bulk)
            flagInBulk(request, *over, tag, observer, report, outcome);
        else
            flagEach(request, context, observer, report, outcome);
        if (request.engine != session::Engine::Bulk || request.contract)
            outcome.rowsChanged = static_cast<qint64>(over->rowsChanged());
        if (lock) // the work must be in the file the path names before it is called done
            lock->requireFileInPlace();
        outcome.ending = Ending::Finished;
    } catch (const util::Failure& error) {
        outcome.ending = Ending::Failed;
        outcome.failure = error.copy();
    }
    outcome.dryRun = request.origin.dryRun;
    outcome.statementsSent =
        (books ? books->statementsSent() : 0) + (preview ? preview->connection().statementsSent() : 0);
    outcome.notWritten = recorder.finish(outcome.ending, books ? outcome.figuresJson() : QJsonObject(),
                                         outcome.failure ? outcome.failure->message() : QString());
    outcome.record = recorder.record();
    return outcome;
}

} // namespace brenvik::runs
