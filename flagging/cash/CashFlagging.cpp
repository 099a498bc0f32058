#include "flagging/cash/CashFlagging.h"

#include "db/DbError.h"
#include "db/Quoting.h"
#include "flagging/MatchingWalk.h"

namespace brenvik::flagging::cash {

namespace {

// The statements of one client and scrip of a cash table. Offset quantity 'DL', open quantity 'SP'. The
// buy total leaves out legs at market rate 0 or NULL, which the buy leg list keeps.
class CashStatements final : public GroupStatements {
public:
    CashStatements(FlaggingContext& context, const QString& TableName, const QString& client,
                   const QString& Scrip)
        : context_(context)
        , TableName_(TableName)
        , client_(client)
        , Scrip_(Scrip)
        , T(TableName)
        , c(db::quoted(client))
        , s(db::quoted(Scrip)) {}

    QStringList resets() const override {
        return {" update SYSADM." + T +
                " set jdflag1=null where "
                " trn_clientcd='" +
                c + "' and trn_scrip='" + s + "' AND TRN_MKTRATE <>0 and jdflag1='DL'"};
    }

    QString total(Side side) const override {
        if (side == Side::Buy)
            return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + T +
                   " where "
                   " trn_qty>0 and trn_clientcd='" +
                   c + "' and trn_scrip='" + s + "' AND TRN_MKTRATE <>0   and jdflag1 IS NULL   ";
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + T +
               " where "
               " trn_qty<0 and trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'  and jdflag1 IS NULL  ";
    }

    QString legs(Side side) const override {
        if (side == Side::Buy)
            return " select rowid,trn_qty from SYSADM." + T +
                   " where "
                   " trn_qty>0 and trn_clientcd='" +
                   c + "' and trn_scrip='" + s +
                   "'   and jdflag1 IS NULL  "
                   " order by TRn_DATE ";
        return " select rowid,trn_qty from SYSADM." + T +
               " where "
               " trn_qty<0 and trn_clientcd='" +
               c + "' and trn_scrip='" + s +
               "'   and jdflag1 IS NULL  "
               " order by TRn_DATE ";
    }

    QString oneSidedGroup(Side onlySide) const override {
        if (onlySide == Side::Buy)
            return " update SYSADM." + T +
                   " set jdflag1='SP' "
                   " where  trn_clientcd='" +
                   c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  ";
        return "update SYSADM." + T +
               " set jdflag1='SP' where "
               "  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'    and jdflag1 IS NULL  ";
    }

    QString equalTotals() const override {
        return "update SYSADM." + T +
               " set jdflag1='DL' where "
               " trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  ";
    }

    QString smallerSideWhole(Side larger) const override {
        if (larger == Side::Buy)
            return "update SYSADM." + T + " set jdflag1='DL' where TRN_CLIENTCD='" + c +
                   "'"
                   "  and trn_scrip='" +
                   s + "' and trn_qty<0     and jdflag1 IS NULL  ";
        return "update SYSADM." + T +
               " set jdflag1='DL' where "
               "  trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  and trn_qty>0      ";
    }

    QString legWhole(const QString& rowId) const override {
        return "update SYSADM." + T + " set jdflag1='DL' where rowid='" + db::quoted(rowId) + "'";
    }

    QString cut(Side side, const QString& rowId, const QString& matchedPart) const override {
        if (side == Side::Buy)
            return "update SYSADM." + T + " set jdflag1='DL',trn_qty=" + matchedPart + "  where rowid='" +
                   db::quoted(rowId) + "'";
        return " update SYSADM." + T + " set jdflag1='DL',trn_qty=" + matchedPart + " where rowid='" +
               db::quoted(rowId) + "'";
    }

    QString finish(Side larger) const override {
        if (larger == Side::Buy)
            return "update SYSADM." + T +
                   " set jdflag1='SP' where "
                   "  trn_clientcd='" +
                   c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL  and trn_qty>0  ";
        return " update SYSADM." + T + " set jdflag1='SP' where TRN_CLIENTCD='" + c +
               "'"
               " and trn_clientcd='" +
               c + "' and trn_scrip='" + s + "'   and jdflag1 IS NULL   AND  trn_qty<0  ";
    }

    void split(const QString& rowId, const db::Decimal& remainder) override {
        CAP_SplitTrd2(context_, TableName_, rowId, remainder, client_, Scrip_);
    }

private:
    FlaggingContext& context_;
    const QString TableName_;
    const QString client_;
    const QString Scrip_;
    // The table and the quoted values, as the statements write them.
    const QString T;
    const QString c;
    const QString s;
};

// The one statement of a cash split; the two splits differ only in the remainder row's flag.
void insertRemainder(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                     const db::Decimal& QTY, const char* flagPiece) {
    const QString& T = db::requireTableName(TableName);
    context.sqlText = " insert into SYSADM." + T +
                      "(REPDATE,TRN_SCRIP,trN_date,TRN_CLIENTCD ,trn_slno,trn_qty," +
                      " TRN_MKTRATE,TRN_NETRATE," + "JDFLAG1,TRN_orgclientid)" + " select '" +
                      db::quoted(context.reportTag()) +
                      "' repdate,TRN_SCRIP,trN_date,TRN_CLIENTCD,SYSADM.sysdbsequence.nextval," +
                      db::decimalText(QTY) + "," + " TRN_MKTRATE,TRN_NETRATE," + flagPiece + " From SYSADM." +
                      T + " where rowid='" + db::quoted(ROWID) + "'";
    context.connection.execute(context.sqlText);
}

} // namespace

FlagOutcome cap_setBFlag2(FlaggingContext& context, const QString& TableName, const QString& client,
                          const QString& Scrip) {
    CashStatements statements(context, TableName, client, Scrip);
    return flagGroup(context.connection, TableName,
                     QStringLiteral("flagging client %1, scrip %2").arg(client, Scrip), statements);
}

void CAP_SplitTrd2(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                   const db::Decimal& QTY, const QString&, const QString&) {
    insertRemainder(context, TableName, ROWID, QTY, " 'SP',TRN_orgclientid");
}

void CAP_SplitTrd(FlaggingContext& context, const QString& TableName, const QString& ROWID,
                  const db::Decimal& QTY, const QString&, const QString&) {
    insertRemainder(context, TableName, ROWID, QTY, " 'DL',TRN_orgclientid");
}

} // namespace brenvik::flagging::cash
