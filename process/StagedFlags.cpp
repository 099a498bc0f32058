#include "process/StagedFlags.h"

#include "db/DbError.h"
#include "db/Names.h"

namespace brenvik::process {

StagedFlags countStagedFlags(db::Connection& connection) {
    namespace flag = db::names::flag;
    StagedFlags counts;
    try {
        db::ResultSet rows = connection.query(
            QStringLiteral("select JDFLAG1, count(*) from SYSADM.TRN_JDFLAG2 group by JDFLAG1"));
        for (; !rows.isEOF(); rows.MoveNext()) {
            const db::Value& code = rows.field(0);
            const qint64 count = rows.field(1).toNumber().convert_to<qint64>();
            if (code.isNull())
                counts.unflagged += count;
            else if (code.toText() == QLatin1String(flag::offset))
                counts.offset += count;
            else if (code.toText() == QLatin1String(flag::open))
                counts.open += count;
            else if (code.toText() == QLatin1String(flag::normal))
                counts.normal += count;
        }
    } catch (db::DbError& error) {
        error.addContext(QStringLiteral("counting the flags of SYSADM.TRN_JDFLAG2"));
        throw;
    }
    return counts;
}

} // namespace brenvik::process
