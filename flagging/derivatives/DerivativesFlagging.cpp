/*
 * Builds the SQL that flags one derivatives contract, either over every trade date or on a single
 * one, and hands it to flagGroup. The undated way uses ContractStatements as it is; the dated way
 * overrides its statements to add a date condition and to begin with a reset. Each way brings its
 * own split callback, which inserts the remainder row of a cut leg through SplitTrd2 or SplitTrd.
 * The bulk segment picks between the same two sets of pieces, so both engines write the same
 * remainder rows.
 */
#include "flagging/derivatives/DerivativesFlagging.h"

#include "db/Quoting.h"
#include "flagging/ContractStatements.h"

namespace brenvik::flagging::derivatives {

namespace {

// Column list first, then the values in two parts. The flag literal must stay in the position of
// JDFLAG1, and a column added to the first piece needs its value in one of the others.
const ContractSplitPieces splitTrd2Pieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE)",
    " repdate,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'DL',orgclientid,OPTIONTYPE,STRIKEPRICE"};
// Remainder rows of the dated flagging get 'NN' here, so the null test in finish does not match
// them.
const ContractSplitPieces splitTrdPieces{
    " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE)",
    " repdate ,securityname,trade_date,clientcode,SYSADM.sysdbsequence.nextval,",
    " ordERno,trAdEno,'NN',orgclientid,OPTIONTYPE,STRIKEPRICE"};

// The statements of one contract on one trade date. Every statement but the leg updates is limited to the
// date; after the reset D0 the totals and lists take every row of the date, flagged or not before.
class DatedContractStatements final : public ContractStatements {
public:
    // The date is quoted once here and then pasted into to_date with the mask dd-mm-yyyy, so
    // tradeDate must be text in that form, such as 01-04-2022.
    DatedContractStatements(const QString& table, const QString& tradeDate, ContractKey contract, Split split)
        : ContractStatements(table, std::move(contract), std::move(split))
        , quotedDate_(db::quoted(tradeDate)) {}

    // Clearing the flags first is what makes a repeated run start afresh: finish looks for null
    // flags and would pass over rows still flagged from an earlier run.
    QStringList resets() const override {
        return {" update SYSADM." + table + " set jdflag1=null where trade_date=to_date('" + quotedDate_ +
                "','dd-mm-yyyy')" + " and clientcode='" + key.tail() + "'  "};
    }

    // abs makes the sell total positive, so the two sides can be compared directly: sells of -60
    // and -40 give 100. NVL turns the null sum of a side without rows into 0. A row with quantity
    // 0 belongs to neither side.
    QString total(Side side) const override {
        if (side == Side::Buy)
            return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + onDate() +
                   " and trn_qty>0 and clientcode='" + key.datedTail() + "'   ";
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + table + onDate() +
               " and trn_qty<0 and clientcode='" + key.datedTail() + "' ";
    }

    // The quantities come back signed, unlike the totals: a sell leg of 60 is read as -60.
    QString legs(Side side) const override {
        const char* sign =
            side == Side::Buy ? " and trn_qty>0 and clientcode='" : " and trn_qty<0 and clientcode='";
        return " select rowid,trn_qty from SYSADM." + table + onDate() + sign + key.datedTail() + "' " +
               " order by trade_date,trade_date ";
    }

    // With only one side present nothing can be offset, so the whole date is flagged open. There
    // is no sign condition, and onlySide changes nothing but the leading space.
    QString oneSidedGroup(Side onlySide) const override {
        const char* start = onlySide == Side::Buy ? " update SYSADM." : "update SYSADM.";
        return start + table + " set jdflag1='DL' where clientcode='" + key.datedTail() + andDate() + "  ";
    }

    // Buys of 100 against sells of 60 and 40 offset completely, so one update flags all three rows
    // and no leg has to be cut. Rows of quantity 0 are flagged along with them.
    QString equalTotals() const override {
        return "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.datedTail() +
               andDate() + "   ";
    }

    // The smaller side is used up entirely, so the sign test is the opposite of larger: when the
    // buys are larger, it is the sells, trn_qty<0, that become 'NN'.
    QString smallerSideWhole(Side larger) const override {
        const QString start =
            "update SYSADM." + table + " set jdflag1='NN' where clientcode='" + key.datedTail() + andDate();
        if (larger == Side::Buy)
            return start + " and trn_qty<0   ";
        return start + " " + " and trn_qty>0    ";
    }

    // A buy leg of 100 of which 60 is matched becomes a row of 60 flagged 'NN'; the other 40 goes
    // to the split callback as the remainder. The row is found by rowid alone, and matchedPart is
    // pasted in unquoted, so it must be plain number text. Sell legs use the base class's
    // statement.
    QString cut(Side side, const QString& rowId, const QString& matchedPart) const override {
        if (side == Side::Sell)
            return ContractStatements::cut(side, rowId, matchedPart);
        return "update SYSADM." + table + " set jdflag1='NN',trn_qty=" + matchedPart + " where rowid='" +
               db::quoted(rowId) + "'";
    }

    // Flags what is still open on the larger side. The null test leaves alone the legs already
    // flagged 'NN', and the sign test keeps the update off the smaller side.
    QString finish(Side larger) const override {
        const char* start = larger == Side::Buy ? "update SYSADM." : " update SYSADM.";
        const char* rest = larger == Side::Buy ? " and trn_qty>0 and jdflag1 is null   "
                                               : " and trn_qty<0 and jdflag1 is null   ";
        return start + table + " set jdflag1='DL' where clientcode='" + key.datedTail() + andDate() + " " +
               rest;
    }

private:
    // The two date conditions are not interchangeable: onDate opens the where clause, while
    // andDate starts with the quote that closes the literal left open by datedTail. Using andDate
    // after a closed literal would break the statement.
    QString onDate() const { return " where trade_date=to_date('" + quotedDate_ + "','dd-mm-yyyy') "; }
    QString andDate() const { return "' and trade_date=to_date('" + quotedDate_ + "','dd-mm-yyyy')"; }
    const QString quotedDate_;
};

// The strings are copied into the callback but context is held by reference, because the callback
// can outlive this call inside the object datedStatements returns. The context must therefore live
// as long as that object. SplitTrd and SplitTrd2 share one signature, so either fits operation.
ContractStatements::Split splitThrough(const FlaggingContext& context, const QString& table,
                                       const QString& client, const QString& scrip, const QString& optionType,
                                       const QString& strike, decltype(&SplitTrd) operation) {
    return [&context, table, client, scrip, optionType, strike, operation](const QString& rowId,
                                                                           const db::Decimal& remainder) {
        operation(context, table, rowId, remainder, client, scrip, optionType, strike);
    };
}

} // namespace

FlagOutcome setBFlag2(const FlaggingContext& context, const QString& table, const QString& client,
                      const QString& scrip, const QString& optionType, const QString& strike) {
    ContractStatements statements(
        table, ContractKey::quoted(client, scrip, optionType, strike),
        splitThrough(context, table, client, scrip, optionType, strike, &SplitTrd2));
    return flagGroup(context, table, contractContext(client, scrip, optionType, strike), statements);
}

std::unique_ptr<GroupStatements> datedStatements(const FlaggingContext& context, const QString& table,
                                                 const QString& tradeDate, const QString& client,
                                                 const QString& scrip, const QString& optionType,
                                                 const QString& strike) {
    return std::make_unique<DatedContractStatements>(
        table, tradeDate, ContractKey::quoted(client, scrip, optionType, strike),
        splitThrough(context, table, client, scrip, optionType, strike, &SplitTrd));
}

// The date is added to the description passed to flagGroup, which tells this call apart from one
// over all dates for the same contract.
FlagOutcome setBFlag(const FlaggingContext& context, const QString& table, const QString& tradeDate,
                     const QString& client, const QString& scrip, const QString& optionType,
                     const QString& strike) {
    const auto statements = datedStatements(context, table, tradeDate, client, scrip, optionType, strike);
    return flagGroup(context, table,
                     contractContext(client, scrip, optionType, strike) + QStringLiteral(" on ") + tradeDate,
                     *statements);
}

void SplitTrd2(const FlaggingContext& context, const QString& table, const QString& rowId,
               const db::Decimal& quantity, const QString&, const QString&, const QString&, const QString&) {
    insertContractRemainder(context, table, rowId, quantity, splitTrd2Pieces);
}

void SplitTrd(const FlaggingContext& context, const QString& table, const QString& rowId,
              const db::Decimal& quantity, const QString&, const QString&, const QString&, const QString&) {
    insertContractRemainder(context, table, rowId, quantity, splitTrdPieces);
}

// The choice rests on isNull, not isEmpty: the default argument is null and selects the undated
// pieces, while an empty but non-null string would select the dated ones.
BulkSegment derivativesBulkSegment(const QString& table, const QString& tradeDate) {
    return contractBulkSegment(table, tradeDate.isNull() ? splitTrd2Pieces : splitTrdPieces, tradeDate);
}

} // namespace brenvik::flagging::derivatives
