/*
 * Supplies the SQL that matches one client and scrip of a cash table, and the insert that splits a
 * partly matched trade. cap_setBFlag2 builds a CashStatements and hands it to flagGroup, which
 * asks it for each text in turn and calls its split when a leg is cut; that leads through
 * CAP_SplitTrd2 to insertRemainder. The bulk route builds its insert from the same remainderInsert
 * text, with parameter markers for the values, so both routes write the same kind of remainder
 * row.
 */
#include "flagging/cash/CashFlagging.h"

#include "db/DbError.h"
#include "db/Quoting.h"
#include "flagging/MatchingWalk.h"
#include "flagging/Segment.h"

namespace brenvik::flagging::cash {

namespace {

// The statements of one client and scrip of a cash table. Offset quantity 'DL', open quantity 'SP'. The
// buy total leaves out legs at market rate 0 or NULL, which the buy leg list keeps.
class CashStatements final : public GroupStatements {
public:
    // Keeps a reference to the context, which must outlive this object. The table name is stored
    // as given; flagGroup checks it before asking for any statement.
    CashStatements(const FlaggingContext& context, const QString& table, const QString& client,
                   const QString& scrip)
        : context_(context)
        , table_(table)
        , rawClient_(client)
        , rawScrip_(scrip)
        , client_(db::quoted(client))
        , scrip_(db::quoted(scrip)) {}

    // Reopens earlier offsets so that they are matched again together with new trades. Rows
    // flagged 'SP' stay as they are, and so do 'DL' rows at rate 0 or NULL, since NULL <> 0 isn't
    // true.
    QStringList resets() const override {
        return {" update SYSADM." + table_ +
                " set jdflag1=null where "
                " trn_clientcd='" +
                client_ + "' and trn_scrip='" + scrip_ + "' AND TRN_MKTRATE <>0 and jdflag1='DL'"};
    }

    // Sells are stored as negative quantities, so abs makes the two totals comparable, and NVL
    // turns the sum over no rows into 0. With buys of 100 at rate 5 and 50 at rate 0, the buy
    // total is 100 while the leg list holds both.
    QString total(Side side) const override {
        if (side == Side::Buy)
            return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + table_ +
                   " where "
                   " trn_qty>0 and trn_clientcd='" +
                   client_ + "' and trn_scrip='" + scrip_ + "' AND TRN_MKTRATE <>0   and jdflag1 IS NULL   ";
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + table_ +
               " where "
               " trn_qty<0 and trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ + "'  and jdflag1 IS NULL  ";
    }

    // Oldest trades come first, so they are the first to be offset. Quantities keep their sign
    // here, unlike in the totals: a sell of 40 is read as -40.
    QString legs(Side side) const override {
        if (side == Side::Buy)
            return " select rowid,trn_qty from SYSADM." + table_ +
                   " where "
                   " trn_qty>0 and trn_clientcd='" +
                   client_ + "' and trn_scrip='" + scrip_ +
                   "'   and jdflag1 IS NULL  "
                   " order by TRn_DATE ";
        return " select rowid,trn_qty from SYSADM." + table_ +
               " where "
               " trn_qty<0 and trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ +
               "'   and jdflag1 IS NULL  "
               " order by TRn_DATE ";
    }

    // No test on the quantity's sign is needed, since the group has legs on one side only; an
    // unflagged row with quantity 0 is marked open along with them.
    QString oneSidedGroup(Side onlySide) const override {
        if (onlySide == Side::Buy)
            return " update SYSADM." + table_ +
                   " set jdflag1='SP' "
                   " where  trn_clientcd='" +
                   client_ + "' and trn_scrip='" + scrip_ + "'   and jdflag1 IS NULL  ";
        return "update SYSADM." + table_ +
               " set jdflag1='SP' where "
               "  trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ + "'    and jdflag1 IS NULL  ";
    }

    // Flags both sides at once, including buys the total left out: buys of 100 at a rate and 20 at
    // rate 0 against sells of 100 all become 'DL'.
    QString equalTotals() const override {
        return "update SYSADM." + table_ +
               " set jdflag1='DL' where "
               " trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ + "'   and jdflag1 IS NULL  ";
    }

    // The sign tested is the opposite of the larger side's: when buys are larger, the negative
    // quantities are flagged.
    QString smallerSideWhole(Side larger) const override {
        if (larger == Side::Buy)
            return "update SYSADM." + table_ + " set jdflag1='DL' where TRN_CLIENTCD='" + client_ +
                   "'"
                   "  and trn_scrip='" +
                   scrip_ + "' and trn_qty<0     and jdflag1 IS NULL  ";
        return "update SYSADM." + table_ +
               " set jdflag1='DL' where "
               "  trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ + "'   and jdflag1 IS NULL  and trn_qty>0      ";
    }

    QString legWhole(const QString& rowId) const override {
        return "update SYSADM." + table_ + " set jdflag1='DL' where rowid='" + db::quoted(rowId) + "'";
    }

    // The matched part goes into the text unquoted, so it must already be a valid SQL number; send
    // passes it through decimalText.
    QString cut(Side side, const QString& rowId, const QString& matchedPart) const override {
        if (side == Side::Buy)
            return "update SYSADM." + table_ + " set jdflag1='DL',trn_qty=" + matchedPart +
                   "  where rowid='" + db::quoted(rowId) + "'";
        return " update SYSADM." + table_ + " set jdflag1='DL',trn_qty=" + matchedPart + " where rowid='" +
               db::quoted(rowId) + "'";
    }

    // Reaches neither the cut leg, which is 'DL' by now, nor its remainder row, which was inserted
    // as 'SP'.
    QString finish(Side larger) const override {
        if (larger == Side::Buy)
            return "update SYSADM." + table_ +
                   " set jdflag1='SP' where "
                   "  trn_clientcd='" +
                   client_ + "' and trn_scrip='" + scrip_ + "'   and jdflag1 IS NULL  and trn_qty>0  ";
        return " update SYSADM." + table_ + " set jdflag1='SP' where TRN_CLIENTCD='" + client_ +
               "'"
               " and trn_clientcd='" +
               client_ + "' and trn_scrip='" + scrip_ + "'   and jdflag1 IS NULL   AND  trn_qty<0  ";
    }

    // Goes through the context rather than straight to the connection, so the statement sink sees
    // this insert, unlike the updates flagGroup sends.
    void split(const QString& rowId, const db::Decimal& remainder) override {
        CAP_SplitTrd2(context_, table_, rowId, remainder, rawClient_, rawScrip_);
    }

private:
    const FlaggingContext& context_;
    const QString table_;
    const QString rawClient_;
    const QString rawScrip_;
    // The quoted values, as the statements write them.
    const QString client_;
    const QString scrip_;
};

// The one statement of a cash split, with the report tag, the quantity and the row identifier as SQL
// expressions: literals in the split's own statement, parameter markers in the bulk engine's.
QString remainderInsert(const QString& table, const QString& tag, const QString& quantity,
                        const QString& rowId, const char* flagPiece) {
    // Copies the trade from the row being split, but takes a new serial number from the sequence
    // and the quantity from the caller, so it doesn't matter that the row was cut before. The flag
    // piece must fill the last two columns, the flag and TRN_orgclientid. Tag, quantity and row
    // identifier appear in that order, which is the order in which markers are bound.
    return " insert into SYSADM." + table + "(REPDATE,TRN_SCRIP,trN_date,TRN_CLIENTCD ,trn_slno,trn_qty," +
           " TRN_MKTRATE,TRN_NETRATE," + "JDFLAG1,TRN_orgclientid)" + " select " + tag +
           " repdate,TRN_SCRIP,trN_date,TRN_CLIENTCD,SYSADM.sysdbsequence.nextval," + quantity + "," +
           " TRN_MKTRATE,TRN_NETRATE," + flagPiece + " From SYSADM." + table + " where rowid=" + rowId;
}

// The two splits differ only in the remainder row's flag.
void insertRemainder(const FlaggingContext& context, const QString& table, const QString& rowId,
                     const db::Decimal& quantity, const char* flagPiece) {
    // Checked here as well because the split functions can be called directly, without flagGroup's
    // check.
    db::requireTableName(table);
    // The report tag is asked for at each split, so it is the one in force at that moment.
    context.execute(remainderInsert(table, db::quotedLiteral(context.reportTag()), db::decimalText(quantity),
                                    db::quotedLiteral(rowId), flagPiece));
}

const char* const splitTrd2Flag = " 'SP',TRN_orgclientid";

} // namespace

std::unique_ptr<GroupStatements> cashStatements(const FlaggingContext& context, const QString& table,
                                                const QString& client, const QString& scrip) {
    return std::make_unique<CashStatements>(context, table, client, scrip);
}

FlagOutcome cap_setBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                          const QString& scrip) {
    const auto statements = cashStatements(context, table, client, scrip);
    // Both values are filled in by one call, so a client code that itself contains %2 isn't
    // replaced by the scrip.
    return flagGroup(context, table, QStringLiteral("flagging client %1, scrip %2").arg(client, scrip),
                     *statements);
}

// The client and scrip are accepted but not used: the row identifier alone finds the trade to
// copy.
void CAP_SplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
                   const db::Decimal& quantity, const QString&, const QString&) {
    insertRemainder(context, table, rowId, quantity, splitTrd2Flag);
}

// Leaves the remainder as 'DL', so at a non-zero rate the reset of a later cap_setBFlag2 call for
// the same client and scrip clears it for matching again.
void CAP_SplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
                  const db::Decimal& quantity, const QString&, const QString&) {
    insertRemainder(context, table, rowId, quantity, " 'DL',TRN_orgclientid");
}

BulkSegment cashBulkSegment(const QString& table) {
    const QString& T = db::requireTableName(table);
    // The three markers stand for the tag, the quantity and the row identifier. The flag is
    // written into the text, the same one CAP_SplitTrd2 uses, so a remainder is open whichever
    // engine cut the leg.
    return bulkSegment(cashSegment(), T, remainderInsert(T, "?", "?", "?", splitTrd2Flag));
}

} // namespace brenvik::flagging::cash
