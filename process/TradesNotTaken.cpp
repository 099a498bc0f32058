#include "process/TradesNotTaken.h"

#include "db/ErrorContext.h"
#include "db/Quoting.h"

namespace brenvik::process {

namespace {

qint64 count(db::PendingQuery& read, const QString& what) {
    db::ResultSet rows =
        db::withContext(QStringLiteral("counting the %1").arg(what), [&] { return read.result(); });
    return rows.isEOF() ? 0 : rows.field(0).toNumber().convert_to<qint64>();
}

} // namespace

TradesNotTakenReads askTradesNotTaken(db::Connection& connection, const QString& fromDate,
                                      const QString& toDate) {
    TradesNotTakenReads reads;
    // All trades less those whose client is listed: an uncorrelated IN is read once into a lookup (SQLite
    // keeps it as a temporary index, Oracle as a hash semi-join), where a NOT EXISTS against a client
    // master without an index on par_code was one scan of partymst per trade. A NULL client is never
    // IN the list, so it counts as missing, as with NOT EXISTS.
    reads.clientNotInPartymst = connection.queryAside(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK) - (SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK T "
        "WHERE T.TRN_CLIENTCD IN (SELECT p.par_code FROM SYSADM.partymst p)) FROM DUAL"));
    reads.fundFlagNotY = connection.queryAside(
        QStringLiteral("SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE >= TO_DATE('%1','DD-MM-YYYY') AND "
                       "TRN_DATE <= TO_DATE('%2','DD-MM-YYYY') AND (fund_flag IS NULL OR fund_flag <> 'Y')")
            .arg(db::quoted(fromDate), db::quoted(toDate)));
    return reads;
}

TradesNotTaken takeTradesNotTaken(TradesNotTakenReads& reads) {
    TradesNotTaken result;
    result.clientNotInPartymst =
        count(reads.clientNotInPartymst, QStringLiteral("trades of clients missing from SYSADM.partymst"));
    result.fundFlagNotY =
        count(reads.fundFlagNotY, QStringLiteral("trades of the period whose fund flag is not 'Y'"));
    return result;
}

TradesNotTaken countTradesNotTaken(db::Connection& connection, const QString& fromDate,
                                   const QString& toDate) {
    TradesNotTakenReads reads = askTradesNotTaken(connection, fromDate, toDate);
    return takeTradesNotTaken(reads);
}

} // namespace brenvik::process
