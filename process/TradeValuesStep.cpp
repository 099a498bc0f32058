#include "process/TradeValuesStep.h"

#include "db/DbError.h"
#include "db/Quoting.h"

namespace brenvik::process {

namespace {

// One scan of the trade master: for each fund_flag 'Y' row, the first column found wrong. A date is
// checked in every row, as one in another form cannot be placed in or out of the period; it must read
// back unchanged as a date and time, which a day that does not exist (30 February) or another form
// ('2022-04-01', '01/04/2022') does not. Quantity and rates are checked in the period's rows.
QString firstWrongColumns(const QString& fromDate, const QString& toDate, int limit) {
    const QString notANumber = QStringLiteral(" not in ('integer', 'real', 'null') then ");
    return QStringLiteral(
               "select rid, col, case col when 'TRN_DATE' then TRN_DATE when 'TRN_QTY' then TRN_QTY when "
               "'TRN_MKTRATE' then TRN_MKTRATE else TRN_NETRATE end from (select rowid rid, TRN_DATE, "
               "TRN_QTY, TRN_MKTRATE, TRN_NETRATE, case when TRN_DATE is not null and datetime(TRN_DATE, "
               "'+0 days') is not TRN_DATE then 'TRN_DATE' when TRN_DATE is null or TRN_DATE < "
               "TO_DATE('%1','DD-MM-YYYY') or TRN_DATE > TO_DATE('%2','DD-MM-YYYY') then null when "
               "typeof(TRN_QTY)%3'TRN_QTY' when typeof(TRN_MKTRATE)%3'TRN_MKTRATE' when "
               "typeof(TRN_NETRATE)%3'TRN_NETRATE' end col from SYSADM.trnmast where fund_flag = 'Y') "
               "where col is not null limit %4")
        .arg(db::quoted(fromDate), db::quoted(toDate), notANumber)
        .arg(limit);
}

} // namespace

QString TradeValuesStep::doing(const RunContext&) const {
    return QStringLiteral("checking the period's trades in SYSADM.trnmast");
}

void TradeValuesStep::run(RunContext& context) {
    if (context.connection.databaseFile().isEmpty())
        return;
    context.aside.tradeValues =
        context.connection.queryAside(firstWrongColumns(context.fromDate, context.toDate, rowsNamed + 1));
}

void requireSoundTradeValues(RunContext& context) {
    if (!context.aside.tradeValues.asked())
        return;
    const db::ResultSet found = context.aside.tradeValues.result();
    if (found.isEmpty())
        return;
    QStringList rows;
    for (std::size_t i = 0; i < found.rows().size() && i < std::size_t(TradeValuesStep::rowsNamed); ++i) {
        const std::vector<db::Value>& row = found.rows()[i];
        rows.append(QStringLiteral("SYSADM.trnmast rowid %1, %2: '%3'")
                        .arg(row[0].toText(), row[1].toText(), row[2].toText()));
    }
    if (found.rowCount() > std::size_t(TradeValuesStep::rowsNamed))
        rows.append(QStringLiteral("and more"));
    throw db::DbError(QStringLiteral("Trades hold values that are not numbers or dates as the embedded "
                                     "database requires; nothing was changed:\n") +
                      rows.join(QLatin1Char('\n')));
}

} // namespace brenvik::process
