#pragma once

// The cash staging table for the flagging tests, as the Process run builds it; rows are written as
// "day qty rate flag" ("-" for NULL).

#include "db/Quoting.h"
#include "flagging/FlaggingFixture.h"

namespace brenvik::test::flagging {

// The staging table as the Process run builds it, in its column order.
inline void createStagingTable(test::TestDatabase& db) {
    db.run({QStringLiteral(
        "create table SYSADM.TRN_JDFLAG2 (REPDATE VARCHAR2(21), TRN_SCRIP VARCHAR2(20), TRN_DATE DATE, "
        "TRN_SETTNO VARCHAR2(2), TRN_CLIENTCD VARCHAR2(20), TRN_SLNO NUMBER, TRN_QTY NUMBER, TRN_MKTRATE "
        "NUMBER, "
        "TRN_NETRATE NUMBER, TRN_BALQTY NUMBER, TRN_DELVSETTNO VARCHAR2(10), TRN_TRNTYPE VARCHAR2(2), "
        "TRN_ORDNO NUMBER, TRN_TRDNO NUMBER, TRN_TIME NUMBER, TRN_PUR NUMBER, TRN_BALPUR NUMBER, TRN_SALE "
        "NUMBER, "
        "TRN_BALSALE NUMBER, TRN_ORGCLIENTID VARCHAR2(20), JDFLAG1 VARCHAR2(2))")});
}

// Rows "day qty rate flag", "-" for NULL, as the Process run stages them.
inline void insertRows(test::TestDatabase& db, const QString& client, const QString& scrip,
                       const QString& rows) {
    for (const QString& row : rowTexts(rows)) {
        const QStringList f = row.split(QLatin1Char(' '));
        db.run(
            {QStringLiteral("insert into SYSADM.TRN_JDFLAG2 values ('01-04-2022-30-04-2022', '%1', %2, 'DL', "
                            "'%3', 0, %4, %5, %5, 0, 'NORMAL', 'DL', 0, 0, 0, 0, 0, 0, 0, 'NORMAL', %6)")
                 .arg(db::quoted(scrip), storedDate(f[0]), db::quoted(client), sqlValue(f[1], false),
                      sqlValue(f[2], false), sqlValue(f[3], true))});
    }
}

} // namespace brenvik::test::flagging
