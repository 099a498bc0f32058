#include "process/TradeValuesStep.h"

#include "db/DbError.h"
#include "db/Quoting.h"

namespace brenvik::process {

namespace {

// The rows of the period whose column is not a number, as "rowid, column, value".
QString notANumber(const QString& column, const QString& period) {
    return QStringLiteral("select rowid, '%1', %1 from SYSADM.trnmast where %2 and typeof(%1) not in "
                          "('integer', 'real', 'null')")
        .arg(column, period);
}

// Dates anywhere in the table: one in another form cannot be placed in or out of the period. Adding no
// days normalises a day that does not exist (30 February becomes 2 March), which then differs.
QString notADate() {
    return QStringLiteral(
        "select rowid, 'TRN_DATE', TRN_DATE from SYSADM.trnmast where fund_flag = 'Y' and TRN_DATE is not "
        "null and not (typeof(TRN_DATE) = 'text' and TRN_DATE glob "
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]' and "
        "date(substr(TRN_DATE, 1, 10), '+0 days') = substr(TRN_DATE, 1, 10))");
}

} // namespace

QString TradeValuesStep::doing(const RunContext&) const {
    return QStringLiteral("checking the period's trades in SYSADM.trnmast");
}

void TradeValuesStep::run(RunContext& context) {
    if (context.connection.databaseFile().isEmpty())
        return;
    const QString period =
        QStringLiteral("fund_flag = 'Y' and TRN_DATE >= TO_DATE('%1','DD-MM-YYYY') and TRN_DATE <= "
                       "TO_DATE('%2','DD-MM-YYYY')")
            .arg(db::quoted(context.fromDate), db::quoted(context.toDate));
    const db::ResultSet found =
        context.connection.query(QStringList{notANumber(QStringLiteral("TRN_QTY"), period),
                                             notANumber(QStringLiteral("TRN_MKTRATE"), period),
                                             notANumber(QStringLiteral("TRN_NETRATE"), period), notADate()}
                                     .join(QStringLiteral(" union all ")) +
                                 QStringLiteral(" limit %1").arg(rowsNamed + 1));
    if (found.isEmpty())
        return;
    QStringList rows;
    for (std::size_t i = 0; i < found.rows().size() && i < std::size_t(rowsNamed); ++i) {
        const std::vector<db::Value>& row = found.rows()[i];
        rows.append(QStringLiteral("SYSADM.trnmast rowid %1, %2: '%3'")
                        .arg(row[0].toText(), row[1].toText(), row[2].toText()));
    }
    if (found.rowCount() > std::size_t(rowsNamed))
        rows.append(QStringLiteral("and more"));
    throw db::DbError(QStringLiteral("Trades hold values that are not numbers or dates as the embedded "
                                     "database requires; nothing was changed:\n") +
                      rows.join(QLatin1Char('\n')));
}

} // namespace brenvik::process
