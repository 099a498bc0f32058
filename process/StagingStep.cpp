#include "process/StagingStep.h"

#include "process/ProcessStatements.h"
#include "process/TableRebuild.h"
#include "process/TradeValuesStep.h"

namespace brenvik::process {

namespace {

// The staged rows whose sums went beyond the largest number, with the first such column, as text.
QString stagedRowsBeyondTheLargestNumber() {
    QString wrong;
    for (const char* column : {"TRN_QTY", "TRN_MKTRATE", "TRN_NETRATE"})
        wrong += QStringLiteral(" when %1 then '%2'")
                     .arg(beyondTheLargestNumber(QLatin1String(column)), QLatin1String(column));
    return QStringLiteral(
               "select TRN_CLIENTCD || '', TRN_SCRIP || '', substr(TRN_DATE, 1, 10), TRN_SETTNO, case when "
               "TRN_QTY < 0 then 'sells' else 'buys' end, col, (case col when 'TRN_QTY' then TRN_QTY when "
               "'TRN_MKTRATE' then TRN_MKTRATE else TRN_NETRATE end) || '' from (select *, case%1 end col "
               "from SYSADM.TRN_JDFLAG2) where col is not null limit %2")
        .arg(wrong)
        .arg(TradeValuesStep::rowsNamed + 1);
}

// On the embedded database a day's quantities or weighted rates can sum beyond what a double holds,
// each trade's value finite (TradeValuesStep): SQLite then stages an infinity where Oracle fails the
// statement. The run is refused naming the staged rows, and the rebuild is undone.
void requireFiniteStagedSums(RunContext& context) {
    if (context.connection.databaseFile().isEmpty())
        return;
    refuseNamingRows(QStringLiteral("The period's trades sum beyond the largest number the embedded database "
                                    "holds; nothing was changed:"),
                     context.connection.query(stagedRowsBeyondTheLargestNumber()),
                     [](const std::vector<db::Value>& row) {
                         return QStringLiteral("SYSADM.TRN_JDFLAG2 client %1, scrip %2, %3, '%4' %5: %6 '%7'")
                             .arg(row[0].toText(), row[1].toText(), row[2].toText(), row[3].toText(),
                                  row[4].toText(), row[5].toText(), row[6].toText());
                     });
}

} // namespace

QString StagingStep::doing(const RunContext&) const {
    return QStringLiteral("building the staging table SYSADM.TRN_JDFLAG2");
}

// Per client, scrip, trade date, brokerage type and side, the day's quantity with weighted rates; then the
// index, which every later statement of the run selects by.
void StagingStep::run(RunContext& context) {
    TableRebuild rebuild(context.connection);
    context.openBuilt(statements::stagingTableProbe());
    if (!context.results.isEOF() || !context.results.isBOF())
        context.connection.execute(statements::dropStaging());
    context.closeResults();
    context.connection.execute(statements::createStaging(context.fromDate, context.toDate));
    context.connection.execute(statements::createStagingIndex());
    requireFiniteStagedSums(context);
    rebuild.commit();
}

} // namespace brenvik::process
