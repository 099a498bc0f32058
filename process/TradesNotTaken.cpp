#include "process/TradesNotTaken.h"

#include "db/ErrorContext.h"
#include "db/Quoting.h"

namespace brenvik::process {

namespace {

qint64 count(db::Connection& connection, const QString& sql, const QString& what) {
    db::ResultSet rows =
        db::withContext(QStringLiteral("counting the %1").arg(what), [&] { return connection.query(sql); });
    return rows.isEOF() ? 0 : rows.field(0).toNumber().convert_to<qint64>();
}

} // namespace

TradesNotTaken countTradesNotTaken(db::Connection& connection, const QString& fromDate,
                                   const QString& toDate) {
    TradesNotTaken result;
    result.clientNotInPartymst =
        count(connection,
              QStringLiteral("SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK T WHERE NOT EXISTS (SELECT 1 FROM "
                             "SYSADM.partymst p WHERE p.par_code=T.TRN_CLIENTCD)"),
              QStringLiteral("trades of clients missing from SYSADM.partymst"));
    result.fundFlagNotY = count(
        connection,
        QStringLiteral("SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE >= TO_DATE('%1','DD-MM-YYYY') AND "
                       "TRN_DATE <= TO_DATE('%2','DD-MM-YYYY') AND (fund_flag IS NULL OR fund_flag <> 'Y')")
            .arg(db::quoted(fromDate), db::quoted(toDate)),
        QStringLiteral("trades of the period whose fund flag is not 'Y'"));
    return result;
}

} // namespace brenvik::process
