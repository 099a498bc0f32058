#include "cli/ContractCommand.h"

#include "cli/Commands.h"
#include "cli/Common.h"
#include "cli/JsonSummary.h"
#include "cli/ReportFiles.h"
#include "cli/RunLogging.h"
#include "db/ErrorContext.h"
#include "db/Quoting.h"
#include "session/RunLock.h"

#include <QJsonObject>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>

namespace brenvik::cli {

namespace {

const QStringList contractOptions = {QStringLiteral("client"), QStringLiteral("scrip"),
                                     QStringLiteral("option-type"), QStringLiteral("strike")};

void addContractOptions(QCommandLineParser& parser, bool takesDate) {
    addConnectionOptions(parser);
    parser.addOption({QStringLiteral("table"), QStringLiteral("The segment table, without its schema."),
                      QStringLiteral("T")});
    parser.addOption(
        {QStringLiteral("client"), QStringLiteral("Client code of the contract."), QStringLiteral("C")});
    parser.addOption(
        {QStringLiteral("scrip"), QStringLiteral("Security of the contract."), QStringLiteral("S")});
    parser.addOption(
        {QStringLiteral("option-type"), QStringLiteral("Option type of the contract."), QStringLiteral("O")});
    parser.addOption(
        {QStringLiteral("strike"), QStringLiteral("Strike of the contract."), QStringLiteral("K")});
    parser.addOption({QStringLiteral("all"),
                      takesDate
                          ? QStringLiteral("Every contract with unflagged rows (with --date: with rows on "
                                           "that date), in place of the contract options.")
                          : QStringLiteral("Every contract with unflagged rows, in place of the contract "
                                           "options.")});
    if (takesDate)
        parser.addOption({QStringLiteral("date"),
                          QStringLiteral("Flag the contract on this trade date only, from scratch."),
                          QStringLiteral("DD-MM-YYYY")});
    parser.addOption({QStringLiteral("tag-from"),
                      QStringLiteral("From-date of the report tag written into the remainder rows of cut "
                                     "legs (default empty); it does not limit the trades flagged."),
                      QStringLiteral("DD-MM-YYYY")});
    parser.addOption(
        {QStringLiteral("tag-to"),
         QStringLiteral("To-date of the report tag (default empty); it does not limit the trades "
                        "flagged."),
         QStringLiteral("DD-MM-YYYY")});
    addQuietOption(parser);
    addJsonOption(parser);
    ReportFiles::addOptions(parser);
}

std::optional<QString> checkContractOptions(const QCommandLineParser& parser, bool all) {
    if (parser.value(QStringLiteral("data-source")).isEmpty())
        return QStringLiteral("Missing --data-source");
    if (!parser.isSet(QStringLiteral("table")))
        return QStringLiteral("Missing --table");
    if (!db::isPlainIdentifier(parser.value(QStringLiteral("table"))))
        return QStringLiteral(
            "--table must be a plain table name (a letter, then letters, digits, _, $ or #)");
    for (const QString& option : contractOptions) {
        if (all && parser.isSet(option))
            return QStringLiteral("--all takes the place of --%1").arg(option);
        if (!all && !parser.isSet(option))
            return QStringLiteral("Missing --%1 (or --all)").arg(option);
    }
    return std::nullopt;
}

// "1 leg", "2 legs": the summary reads as an operator would write it.
QString counted(qint64 count, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

struct ContractList {
    std::vector<ContractArguments> contracts;
    qint64 skipped = 0; // a NULL key column: the statements' literals cannot match it
    // In list order, for the report: each skipped key with the number of contracts listed before it.
    std::vector<std::pair<std::size_t, std::vector<db::Value>>> skippedKeys;
};

ContractList contractsToFlag(db::Connection& connection, const QString& table, const QString& date) {
    const QString condition =
        date.isNull() ? QStringLiteral("jdflag1 is null")
                      : QStringLiteral("trade_date=to_date('%1','dd-mm-yyyy')").arg(db::quoted(date));
    db::ResultSet rows =
        db::withContext(QStringLiteral("listing the contracts of SYSADM.%1").arg(table), [&] {
            return connection.query(
                QStringLiteral(
                    "select distinct clientcode,securityname,OPTIONTYPE,STRIKEPRICE from SYSADM.%1 where %2 "
                    "order by clientcode,securityname,OPTIONTYPE,STRIKEPRICE")
                    .arg(table, condition));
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
// contract: the unflagged rows (with --date: the rows of that date), of the one contract when one is given.
QString legsQuery(const QString& table, const QString& date, const ContractArguments* contract) {
    QString sql =
        QStringLiteral("select rowid || '', trade_date, tradeprice || '' from SYSADM.%1 where ").arg(table);
    sql += date.isNull() ? QStringLiteral("jdflag1 is null")
                         : QStringLiteral("trade_date=to_date('%1','dd-mm-yyyy')").arg(db::quoted(date));
    if (contract)
        sql += QStringLiteral(
                   " and clientcode='%1' and securityname='%2' and OPTIONTYPE='%3' and STRIKEPRICE='%4'")
                   .arg(db::quoted(contract->client), db::quoted(contract->scrip),
                        db::quoted(contract->optiontype), db::quoted(contract->strike));
    return sql;
}

std::vector<db::Value> keyOf(const ContractArguments& contract) {
    return {db::Value::text(contract.client), db::Value::text(contract.scrip),
            db::Value::text(contract.optiontype), db::Value::text(contract.strike)};
}

QJsonObject figuresOf(qint64 flagged, qint64 cut, qint64 skipped, const db::Connection& connection) {
    return {{"contractsFlagged", flagged},
            {"rowsCut", cut},
            {"contractsSkipped", skipped},
            {"statementsSent", qint64(connection.statementsSent())}};
}

// The progress line of a bulk run, how many contracts are in the table when it fails, and the report of
// the run (if any) told what each contract's matching decided or that it was skipped, in list order.
class BulkProgress final : public flagging::BulkObserver {
public:
    BulkProgress(ProgressStyle style, audit::RunReport* report)
        : style_(std::move(style))
        , report_(report) {}
    // The count can come after the first contracts (it is read beside the walk).
    void groupsCounted(std::size_t count) override {
        total = count;
        line_ =
            std::make_unique<ProgressLine>(QStringLiteral("Contracts"), static_cast<qint64>(count), style_);
        line_->update(static_cast<qint64>(decided_));
    }
    void groupFinished() override {
        ++decided_;
        if (line_)
            line_->update(static_cast<qint64>(decided_));
    }
    void groupsWritten(std::size_t done) override { written = done; }
    bool wantsDecisions() const override { return report_ != nullptr; }
    bool wantsLegs() const override { return report_->wantsLegDetails(); }
    void groupsReported(std::vector<flagging::ReportedGroup>& groups) override { report_->reported(groups); }
    void finish() {
        if (line_)
            line_->finish();
    }
    void interrupt() {
        if (line_)
            line_->interrupt();
    }
    std::size_t total = 0;
    std::size_t written = 0;

private:
    ProgressStyle style_;
    audit::RunReport* report_;
    std::unique_ptr<ProgressLine> line_;
    std::size_t decided_ = 0;
};

QString contractsSummary(qint64 flagged, qint64 cut, qint64 skipped) {
    return QStringLiteral("%1 flagged, %2 cut, %3 skipped (a key column is NULL)")
        .arg(counted(flagged, "contract"), counted(cut, "leg"))
        .arg(skipped);
}

// 'total' 0: the count was not in yet.
int reportPartialFailure(const db::DbError& error, qint64 done, qint64 total) {
    reportFailure(error);
    const QString flagged =
        total > 0 ? QStringLiteral("%1 of %2").arg(done).arg(total) : QString::number(done);
    reportNote(
        QStringLiteral("%1 contracts were flagged before the failure and keep their flags.").arg(flagged));
    return exitDatabaseFailure;
}

// What a command reports at its end: the figures for --json, the text otherwise.
using Report = std::function<int(QJsonObject figures, const QString& text)>;

// The bulk engine's batches do not count the rows they change: its summary gives none.
int flagInBulk(const ContractCommand& command, db::Connection& connection, const QString& table,
               const QString& date, const QString& tag, ProgressStyle style, audit::RunReport* runReport,
               const Report& report) {
    BulkProgress progress(std::move(style), runReport);
    try {
        const flagging::BulkOutcome outcome =
            flagging::flagInBulk(connection, command.bulkSegment(table, date), tag, progress);
        progress.finish();
        const auto flagged = static_cast<qint64>(outcome.groupsFlagged);
        const auto cut = static_cast<qint64>(outcome.legsCut);
        const auto skipped = static_cast<qint64>(outcome.groupsSkipped);
        return report({{QStringLiteral("contracts"), flagged},
                       {QStringLiteral("legsCut"), cut},
                       {QStringLiteral("skipped"), skipped}},
                      contractsSummary(flagged, cut, skipped));
    } catch (db::DbError& error) {
        error.addContext(QStringLiteral("flagging the contracts of SYSADM.%1 in bulk").arg(table));
        progress.interrupt();
        return reportPartialFailure(error, static_cast<qint64>(progress.written),
                                    static_cast<qint64>(progress.total));
    }
}

} // namespace

int runContractCommand(const ContractCommand& command, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Flags contracts of a %1 table. The flagging covers the whole table, as the window's "
            "operation\ndoes: every unflagged row of the contract, whatever its trade date%2.\n"
            "--tag-from and --tag-to only give the report tag written into the remainder rows of cut "
            "legs.")
            .arg(command.name,
                 command.takesDate ? QStringLiteral(" (with --date: its rows of that date)") : QString()));
    addContractOptions(parser, command.takesDate);
    addEngineOption(parser);
    if (command.addOptions)
        command.addOptions(parser);
    const QString commandName = QStringLiteral("flag-") + command.name;
    if (const auto stop = parseArguments(parser, commandName, args))
        return *stop;
    const bool all = parser.isSet(QStringLiteral("all"));
    if (auto bad = checkContractOptions(parser, all))
        return reportUsage(commandName, *bad);
    if (command.checkOptions)
        if (auto bad = command.checkOptions(parser, all))
            return reportUsage(commandName, *bad);
    const QDate today = QDate::currentDate();
    std::map<QString, QString> dates; // each date option as DD-MM-YYYY, null where absent
    for (const char* option : {"date", "tag-from", "tag-to"}) {
        if (!command.takesDate && qstrcmp(option, "date") == 0)
            continue;
        const std::optional<QString> date = runDateOption(parser, commandName, QLatin1String(option), today);
        if (!date)
            return exitBadInput;
        dates[QLatin1String(option)] = *date;
    }
    const std::optional<session::Engine> engine = engineOption(parser);
    if (!engine)
        return exitBadInput;
    if (*engine == session::Engine::Bulk && !all && parser.isSet(QStringLiteral("engine")))
        return reportUsage(commandName, QStringLiteral("--engine bulk flags every contract: give --all"));
    if (const auto bad = ReportFiles::check(parser))
        return reportBadInput(*bad);

    const QString table = parser.value(QStringLiteral("table"));
    const QString tag =
        dates[QStringLiteral("tag-from")] + QLatin1Char('-') + dates[QStringLiteral("tag-to")];
    const QString date = dates[QStringLiteral("date")];
    const QString fromDate = date.isNull() ? dates[QStringLiteral("tag-from")] : date;
    const QString toDate = date.isNull() ? dates[QStringLiteral("tag-to")] : date;
    CommandRunLog log(QStringLiteral("flag-") + command.name, parser,
                      date.isNull() ? (tag == QLatin1String("-") ? QString() : tag)
                                    : QStringLiteral("trade date ") + date,
                      engineText(*engine));
    ReportFiles files(parser, audit::RunReport::Segment::Contract, fromDate, toDate);
    try {
        const RunStamp stamp(commandName, parser.value(QStringLiteral("data-source")).trimmed(),
                             engineText(*engine));
        CommandConnection opened = connect(parser);
        const auto lock = session::lockForRun(*opened.connection);
        flagging::FlaggingContext context{*opened.connection, [&tag] { return tag; }};
        audit::RunReport* runReport = files.report();
        if (runReport)
            context.decided = [runReport](const flagging::GroupDecision& decision) {
                runReport->decided(decision);
            };
        const auto flagOne = [&](const ContractArguments& contract) {
            if (runReport)
                runReport->beginGroup(keyOf(contract));
            return command.flag(context, parser, table, date, contract);
        };
        const Report report = [&](QJsonObject figures, const QString& text) {
            figures.insert(QStringLiteral("table"), table);
            figures.insert(QStringLiteral("message"), text);
            if (jsonWanted(parser))
                stamp.printJson(figures);
            else
                QTextStream(stdout) << text << '\n';
            return exitSuccess;
        };
        if (!all) {
            const ContractArguments contract{
                parser.value(QStringLiteral("client")), parser.value(QStringLiteral("scrip")),
                parser.value(QStringLiteral("option-type")), parser.value(QStringLiteral("strike"))};
            if (runReport && runReport->wantsLegDetails())
                runReport->readLegDetails(*opened.connection, legsQuery(table, date, &contract));
            const flagging::FlagOutcome outcome = flagOne(contract);
            // The database's own counts of what the statements changed: none, and there was nothing to flag.
            const qint64 changed = static_cast<qint64>(opened.connection->rowsChanged());
            const qint64 cut = outcome.legCut ? 1 : 0;
            report({{QStringLiteral("contracts"), changed > 0 ? 1 : 0},
                    {QStringLiteral("legsCut"), cut},
                    {QStringLiteral("rowsChanged"), changed}},
                   changed == 0
                       ? QStringLiteral("no rows of that contract in SYSADM.%1 (none unflagged)").arg(table)
                       : QStringLiteral("1 contract flagged, %1 cut, %2 changed")
                             .arg(counted(cut, "leg"), counted(changed, "row")));
            const bool written = files.finish();
            log.succeeded(figuresOf(changed > 0 ? 1 : 0, cut, 0, *opened.connection));
            return written ? exitSuccess : exitDatabaseFailure;
        }
        if (*engine == session::Engine::Bulk) {
            const int status = flagInBulk(command, *opened.connection, table, date, tag,
                                          stderrProgress(parser), runReport, report);
            const bool written = files.finish();
            if (status == exitSuccess)
                log.succeeded({{"statementsSent", qint64(opened.connection->statementsSent())}});
            else
                log.failed(QStringLiteral("the bulk flagging failed (its message is on stderr)"));
            return status == exitSuccess && !written ? exitDatabaseFailure : status;
        }
        const ContractList list = contractsToFlag(*opened.connection, table, date);
        if (runReport && runReport->wantsLegDetails())
            runReport->readLegDetails(*opened.connection, legsQuery(table, date, nullptr));
        auto skipped = list.skippedKeys.begin();
        const auto reportSkippedBefore = [&](std::size_t index) {
            for (; runReport && skipped != list.skippedKeys.end() && skipped->first == index; ++skipped)
                runReport->skipped(skipped->second);
        };
        const auto total = static_cast<qint64>(list.contracts.size());
        ProgressLine progress(QStringLiteral("Contracts"), total, stderrProgress(parser));
        qint64 done = 0, cut = 0;
        try {
            for (const ContractArguments& contract : list.contracts) {
                reportSkippedBefore(static_cast<std::size_t>(done));
                cut += flagOne(contract).legCut ? 1 : 0;
                progress.update(++done);
            }
            reportSkippedBefore(list.contracts.size());
        } catch (const db::DbError& error) {
            // Each contract is its own transaction: those done before the failure keep their flags.
            progress.interrupt();
            reportPartialFailure(error, done, total);
            files.finish();
            log.failed(error.message(), figuresOf(done, cut, list.skipped, *opened.connection));
            return exitDatabaseFailure;
        }
        progress.finish();
        report({{QStringLiteral("contracts"), done},
                {QStringLiteral("legsCut"), cut},
                {QStringLiteral("skipped"), list.skipped},
                {QStringLiteral("rowsChanged"), static_cast<qint64>(opened.connection->rowsChanged())}},
               contractsSummary(done, cut, list.skipped) +
                   QStringLiteral(", %1 changed")
                       .arg(counted(static_cast<qint64>(opened.connection->rowsChanged()), "row")));
        const bool written = files.finish();
        log.succeeded(figuresOf(done, cut, list.skipped, *opened.connection));
        return written ? exitSuccess : exitDatabaseFailure;
    } catch (const db::DbError& error) {
        log.failed(error.message());
        return reportFailure(error);
    }
}

} // namespace brenvik::cli
