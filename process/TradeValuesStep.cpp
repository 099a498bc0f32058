#include "process/TradeValuesStep.h"

#include "db/DbError.h"
#include "db/Quoting.h"

namespace brenvik::process {

// Beyond the largest double: an infinity, which SQLite keeps as a real and sums as one. (Not abs(), which
// fails on the smallest integer.)
QString beyondTheLargestNumber(const QString& expression) {
    return QStringLiteral("%1 not between -1.7976931348623157e308 and 1.7976931348623157e308")
        .arg(expression);
}

namespace {

// One scan of the trade master: for each fund_flag 'Y' row, the first column found wrong. A date is
// checked in every row, as one in another form cannot be placed in or out of the period; it must read
// back unchanged as a date and time, which a day that does not exist (30 February) or another form
// ('2022-04-01', '01/04/2022') does not. Quantity and rates are checked in the period's rows: each a
// finite number, and each rate weighted by its quantity as the staging sums it finite too. What is found
// is given as text, an infinity as 'Inf'.
QString firstWrongColumns(const QString& fromDate, const QString& toDate, int limit) {
    const QStringList checked{QStringLiteral("TRN_QTY"), QStringLiteral("TRN_MKTRATE"),
                              QStringLiteral("TRN_NETRATE"), QStringLiteral("TRN_MKTRATE*TRN_QTY"),
                              QStringLiteral("TRN_NETRATE*TRN_QTY")};
    QString wrong, shown;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        const QString& expression = checked[i];
        const QString notANumber =
            i < 3 ? QStringLiteral("typeof(%1) not in ('integer', 'real', 'null') or ").arg(expression)
                  : QString();
        wrong += QStringLiteral(" when %1%2 then '%3'")
                     .arg(notANumber, beyondTheLargestNumber(expression), expression);
        shown += QStringLiteral(" when '%1' then (%1) || ''").arg(expression);
    }
    return QStringLiteral(
               "select rid, col, case col when 'TRN_DATE' then TRN_DATE || ''%1 end from (select "
               "rowid rid, TRN_DATE, TRN_QTY, TRN_MKTRATE, TRN_NETRATE, case when TRN_DATE is not null "
               "and datetime(TRN_DATE, '+0 days') is not TRN_DATE then 'TRN_DATE' when TRN_DATE is null "
               "or TRN_DATE < TO_DATE('%2','DD-MM-YYYY') or TRN_DATE > TO_DATE('%3','DD-MM-YYYY') then "
               "null%4 end col from SYSADM.trnmast where fund_flag = 'Y') where col is not null limit %5")
        .arg(shown, db::quoted(fromDate), db::quoted(toDate), wrong)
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
    refuseNamingRows(
        QStringLiteral("Trades hold values that are not numbers or dates as the embedded database "
                       "requires; nothing was changed:"),
        context.aside.tradeValues.result(), [](const std::vector<db::Value>& row) {
            return QStringLiteral("SYSADM.trnmast rowid %1, %2: '%3'")
                .arg(row[0].toText(), row[1].toText(), row[2].toText());
        });
}

void refuseNamingRows(const QString& what, const db::ResultSet& found,
                      const std::function<QString(const std::vector<db::Value>&)>& named) {
    if (found.isEmpty())
        return;
    QStringList lines{what};
    for (std::size_t i = 0; i < found.rowCount() && i < std::size_t(TradeValuesStep::rowsNamed); ++i)
        lines.append(named(found.row(i)));
    if (found.rowCount() > std::size_t(TradeValuesStep::rowsNamed))
        lines.append(QStringLiteral("and more"));
    throw db::DbError(lines.join(QLatin1Char('\n')));
}

} // namespace brenvik::process
