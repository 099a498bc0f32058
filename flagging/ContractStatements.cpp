/*
 * Builds the SQL that reads and flags the legs of one contract in a SYSADM table. A ContractKey
 * holds the four key values, and its tail is spliced into each group statement between quotes that
 * the statement supplies. The group statements touch only rows whose jdflag1 is null, so each sees
 * what the earlier ones left, while those for a single leg go by rowid. One remainder insert text
 * serves two routes: insertContractRemainder fills it with literals and runs it,
 * contractBulkSegment fills it with placeholders for the bulk engine.
 */
#include "flagging/ContractStatements.h"

#include "db/Quoting.h"
#include "flagging/Segment.h"

namespace brenvik::flagging {

// Quoting happens once, here. A key filled in by other means must already hold quoted values,
// because the tails join them in as they stand.
ContractKey ContractKey::quoted(const QString& client, const QString& scrip, const QString& optionType,
                                const QString& strike) {
    return {db::quoted(client), db::quoted(scrip), db::quoted(optionType), db::quoted(strike)};
}

// The text begins inside the client literal and ends inside the strike literal: the caller writes
// clientcode=' before it and a closing ' after it.
QString ContractKey::tail() const {
    return client + "' and securityname='" + scrip + "' and OPTIONTYPE='" + optionType +
           "' AND STRIKEPRICE='" + strike;
}

QString ContractKey::datedTail() const {
    return client + "' and securityname='" + scrip + "'  and OPTIONTYPE='" + optionType +
           "' AND STRIKEPRICE='" + strike;
}

ContractStatements::ContractStatements(const QString& table, ContractKey contract, Split split)
    : table(table)
    , key(std::move(contract))
    , split_(std::move(split)) {}

// Both sides come back as magnitudes, so they compare directly: sells of -30 and -20 give 50. A
// sum over no rows is NULL, which NVL turns into 0.
QString ContractStatements::total(Side side) const {
    if (side == Side::Buy)
        return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + " where " +
               " trn_qty>0 and clientcode='" + key.tail() + "'   and jdflag1 IS NULL   ";
    return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + " where " +
           " trn_qty<0 and clientcode='" + key.tail() + "'   and jdflag1 IS NULL ";
}

// Oldest trades first, so the walk offsets those first. Unlike the totals, the quantities keep
// their sign.
QString ContractStatements::legs(Side side) const {
    const char* sign = side == Side::Buy ? " trn_qty>0 and clientcode='" : " trn_qty<0 and clientcode='";
    return " select rowid,trn_qty from SYSADM." + table + " where " + sign + key.tail() +
           "'  and jdflag1 IS NULL " + " order by TRade_DATE ";
}

// There is no test on trn_qty, so unflagged rows of quantity 0 or NULL become 'DL' too. The two
// texts differ in blanks only.
QString ContractStatements::oneSidedGroup(Side onlySide) const {
    if (onlySide == Side::Buy)
        return " update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
               "'   and jdflag1 IS NULL ";
    return "update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
           "'    and jdflag1 IS NULL ";
}

QString ContractStatements::equalTotals() const {
    return "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.tail() +
           "'   and jdflag1 IS NULL ";
}

// The argument names the larger side, the sign test picks the other: Side::Buy flags the rows
// below 0. Rows of quantity 0 or NULL fail both tests and stay unflagged.
QString ContractStatements::smallerSideWhole(Side larger) const {
    const char* smallerSide = larger == Side::Buy ? "' and trn_qty<0     and jdflag1 IS NULL "
                                                  : "' and trn_qty>0     and jdflag1 IS NULL ";
    return "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.tail() + smallerSide;
}

QString ContractStatements::legWhole(const QString& rowId) const {
    return "update SYSADM." + table + " set jdflag1='NN' where rowid='" + db::quoted(rowId) + "'";
}

// matchedPart is written as a bare number and must carry the sign of the leg: a sell of -100
// matched for 60 becomes -60. Without the sign the row would change sides.
QString ContractStatements::cut(Side side, const QString& rowId, const QString& matchedPart) const {
    if (side == Side::Buy)
        return "update SYSADM." + table + " set jdflag1='NN',trn_qty=" + matchedPart + "  where rowid='" +
               db::quoted(rowId) + "'";
    return " update SYSADM." + table + " set jdflag1='NN',trn_qty=" + matchedPart + " where rowid='" +
           db::quoted(rowId) + "'";
}

// Run this after the walked legs are flagged: it knows the open legs only by their null flag.
QString ContractStatements::finish(Side larger) const {
    if (larger == Side::Buy)
        return "update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
               "' and trn_qty>0 and jdflag1 is null   and jdflag1 IS NULL ";
    return " update SYSADM." + table + " set jdflag1='DL' where clientcode='" + key.tail() +
           "' and trn_qty<0 and jdflag1 is null     and jdflag1 IS NULL ";
}

namespace {

// The tag, quantity and rowId go in as finished SQL, either literals with their own quotes or
// question marks. Their order in the text (tag, quantity, rowid) is the order in which the bulk
// engine's parameters are bound, so moving one here means changing the binding as well.
QString remainderInsert(const QString& table, const QString& tag, const QString& quantity,
                        const QString& rowId, const ContractSplitPieces& pieces) {
    return " insert into SYSADM." + table + "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty," +
           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.flagAndKeyColumns + " select " +
           tag + pieces.repdatePiece + quantity + "," +
           " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," + pieces.copiedFlagPiece +
           " From SYSADM." + table + " where rowid=" + rowId;
}

} // namespace

void insertContractRemainder(const FlaggingContext& context, const QString& table, const QString& rowId,
                             const db::Decimal& quantity, const ContractSplitPieces& pieces) {
    // The name goes through this check before it joins the text, since a table name cannot be sent
    // as a parameter.
    db::requireTableName(table);
    context.execute(remainderInsert(table, db::quotedLiteral(context.reportTag()), db::decimalText(quantity),
                                    db::quotedLiteral(rowId), pieces));
}

BulkSegment contractBulkSegment(const QString& table, const ContractSplitPieces& pieces,
                                const QString& tradeDate) {
    const QString& T = db::requireTableName(table);
    return bulkSegment(contractSegment(tradeDate), T, remainderInsert(T, "?", "?", "?", pieces));
}

QString contractContext(const QString& client, const QString& scrip, const QString& optionType,
                        const QString& strike) {
    // The four values are replaced in a single arg call, so a value that itself contains %2 is not
    // filled in again.
    return QStringLiteral("flagging client %1, security %2, option type %3, strike %4")
        .arg(client, scrip, optionType, strike);
}

} // namespace brenvik::flagging
