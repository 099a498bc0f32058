#include "runs/ContractRunner.h"

#include "audit/ReportingEvents.h"
#include "db/ErrorContext.h"
#include "db/Preview.h"
#include "db/Quoting.h"
#include "flagging/GroupEngine.h"
#include "flagging/Segment.h"
#include "flagging/commodity/CommodityFlagging.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "session/RunLock.h"

namespace brenvik::runs {

namespace {

// Which rows a run takes: the unflagged ones, or with a trade date those of that date.
QString rowsCondition(const QString& date) {
    return flagging::contractSegment(date).groupsToFlag;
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
                                   const QStringList& c) {
    if (request.segment == ContractSegment::Commodity)
        return flagging::commodity::CommsetBFlag2(context, request.table, c[0], c[1], c[2], c[3],
                                                  request.multiplier);
    if (!request.date.isNull())
        return flagging::derivatives::setBFlag(context, request.table, request.date, c[0], c[1], c[2], c[3]);
    return flagging::derivatives::setBFlag2(context, request.table, c[0], c[1], c[2], c[3]);
}

flagging::BulkSegment bulkSegmentOf(const ContractRequest& request) {
    return request.segment == ContractSegment::Commodity
               ? flagging::commodity::commodityBulkSegment(request.table)
               : flagging::derivatives::derivativesBulkSegment(request.table, request.date);
}

// The contracts' count and progress for the observer.
class ContractEvents final : public flagging::GroupEvents {
public:
    explicit ContractEvents(ContractObserver& observer)
        : observer_(observer) {}
    void listed(std::size_t total) override { observer_.contractsListed(total); }
    void finished(std::size_t done) override { observer_.contractsDone(done); }

private:
    ContractObserver& observer_;
};

// Where an engine sends its events: the report (if any), which passes them on to 'next'.
class ReportedEvents {
public:
    ReportedEvents(audit::RunReport* report, flagging::GroupEvents& next)
        : next_(next) {
        if (report)
            reporting_.emplace(*report, true).passTo(next);
    }
    flagging::GroupEvents& first() {
        return reporting_ ? static_cast<flagging::GroupEvents&>(*reporting_) : next_;
    }
    flagging::EventsWanted wanted() const {
        return reporting_ ? reporting_->wanted({}) : flagging::EventsWanted{};
    }

private:
    flagging::GroupEvents& next_;
    std::optional<audit::ReportingEvents> reporting_;
};

flagging::GroupOperation operationOf(const ContractRequest& request) {
    return [&request](const flagging::FlaggingContext& context, const QStringList& key) {
        return flagContract(request, context, key);
    };
}

// Every contract of the table with the engine asked for: listed and walked one by one, each its own
// transaction, or in bulk. The contracts done before a failure keep their flags.
void flagEvery(const ContractRequest& request, const flagging::FlaggingContext& context,
               ContractObserver& observer, audit::RunReport* report, ContractOutcome& outcome) {
    ContractEvents progress(observer);
    ReportedEvents events(report, progress);
    const QString table = QStringLiteral("SYSADM.") + request.table;
    db::ResultSet list;
    std::unique_ptr<flagging::GroupEngine> engine;
    if (request.engine == session::Engine::Bulk) {
        engine = std::make_unique<flagging::BulkEngine>(context.connection, bulkSegmentOf(request),
                                                        context.reportTag());
    } else {
        list = db::withContext(QStringLiteral("listing the contracts of %1").arg(table), [&] {
            return context.connection.query(
                flagging::groupsToFlagQuery(flagging::contractSegment(request.date), request.table));
        });
        if (report && report->wantsMatches())
            report->readLegDetails(context.connection, legsQuery(request.table, request.date, nullptr));
        engine = std::make_unique<flagging::DescribedEngine>(context, list, operationOf(request));
    }
    outcome.flaggingStarted = true;
    try {
        outcome.groups = engine->flagAll(events.first(), events.wanted());
    } catch (util::Failure& error) {
        outcome.groups = engine->tally();
        if (request.engine == session::Engine::Bulk)
            error.addContext(QStringLiteral("flagging the contracts of %1 in bulk").arg(table));
        throw;
    }
}

// The one contract asked for, walked as a list of one; its progress is nobody's.
void flagOne(const ContractRequest& request, const flagging::FlaggingContext& context,
             audit::RunReport* report, ContractOutcome& outcome) {
    const ContractKey& contract = *request.contract;
    if (report && report->wantsMatches())
        report->readLegDetails(context.connection, legsQuery(request.table, request.date, &contract));
    flagging::GroupEvents nobody;
    ReportedEvents events(report, nobody);
    db::ResultSet list(flagging::contractSegment().keyColumns);
    list.append(keyOf(contract));
    flagging::DescribedEngine engine(context, list, operationOf(request));
    outcome.groups = engine.flagAll(events.first(), events.wanted());
    // The database's own count of what the statements changed: none, and there was nothing to flag.
    outcome.groups.flagged = context.connection.rowsChanged() > 0 ? 1 : 0;
}

// "1 row", "2 rows": the summary reads as an operator would write it.
QString counted(qint64 count, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

} // namespace

QJsonObject ContractOutcome::figuresJson() const {
    // A contract is the group of these tables: the figures have the process run's names.
    QJsonObject figures{{"groupsFlagged", qint64(groups.flagged)},
                        {"groupsSkipped", qint64(groups.skipped)},
                        {"rowsCut", qint64(groups.legsCut)},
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
               (groups.flagged == 0
                    ? QStringLiteral("no rows of that contract in SYSADM.%1 (none unflagged)").arg(table)
                    : QStringLiteral("1 contract flagged, %1 cut")
                              .arg(counted(qint64(groups.legsCut), "row")) +
                          changed);
    return dry +
           QStringLiteral("%1 flagged, %2 cut, %3 skipped (a key column is NULL)")
               .arg(counted(qint64(groups.flagged), "contract"), counted(qint64(groups.legsCut), "row"))
               .arg(groups.skipped) +
           changed;
}

QString ContractOutcome::failureNote() const {
    const QString flagged = groups.listed > 0
                                ? QStringLiteral("%1 of %2").arg(groups.flagged).arg(groups.listed)
                                : QString::number(groups.flagged);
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
        if (request.contract)
            flagOne(request, context, report, outcome);
        else
            flagEvery(request, context, observer, report, outcome);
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
