/*
 * Counts the staging table's rows by flag and its distinct client and scrip pairs. Each count is
 * split in two: an ask function starts the query and a take function collects its result, so other
 * work can go on between them. The count functions do both at once.
 */
#include "process/StagedFlags.h"

#include "db/ErrorContext.h"
#include "flagging/Names.h"

namespace brenvik::process {

db::PendingQuery askStagedFlags(db::Connection& connection) {
    return connection.queryAside(
        QStringLiteral("select JDFLAG1, count(*) from SYSADM.TRN_JDFLAG2 group by JDFLAG1"));
}

StagedFlags takeStagedFlags(db::PendingQuery& read) {
    namespace flag = flagging::names::flag;
    // The result is fetched inside the context, so an error that surfaces only then still says
    // what was being counted.
    return db::withContext(QStringLiteral("counting the flags of SYSADM.TRN_JDFLAG2"), [&read] {
        db::ResultSet rows = read.result();
        StagedFlags counts;
        for (; !rows.isEOF(); rows.MoveNext()) {
            const db::Value& code = rows.field(0);
            const qint64 count = rows.field(1).toNumber().convert_to<qint64>();
            // Grouping puts the NULL flags in one row of their own, told apart here before the
            // code is read as text. A code other than the three adds to no count.
            if (code.isNull())
                counts.unflagged += count;
            else if (code.toText() == QLatin1String(flag::DL))
                counts.DL += count;
            else if (code.toText() == QLatin1String(flag::SP))
                counts.SP += count;
            else if (code.toText() == QLatin1String(flag::NN))
                counts.NN += count;
        }
        return counts;
    });
}

StagedFlags countStagedFlags(db::Connection& connection) {
    db::PendingQuery read = askStagedFlags(connection);
    return takeStagedFlags(read);
}

db::PendingQuery askStagedGroups(db::Connection& connection) {
    // Distinct treats NULLs as equal and count(*) keeps them: rows (A, X), (A, X), (A, NULL), (A,
    // NULL) make 2 groups.
    return connection.queryAside(QStringLiteral(
        "select count(*) from (select distinct TRN_CLIENTCD, TRN_SCRIP from SYSADM.TRN_JDFLAG2)"));
}

qint64 takeStagedGroups(db::PendingQuery& read) {
    return db::withContext(QStringLiteral("counting the groups of SYSADM.TRN_JDFLAG2"), [&read] {
        db::ResultSet rows = read.result();
        return rows.isEOF() ? qint64(0) : rows.field(0).toNumber().convert_to<qint64>();
    });
}

qint64 countStagedGroups(db::Connection& connection) {
    db::PendingQuery read = askStagedGroups(connection);
    return takeStagedGroups(read);
}

} // namespace brenvik::process
