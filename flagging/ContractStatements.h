#pragma once

#include "flagging/BulkSegment.h"
#include "flagging/MatchingWalk.h"

#include <functional>

namespace brenvik::flagging {

// A derivatives or commodity contract as its statements write it: each value already quoted.
struct ContractKey {
    QString client;
    QString scrip;
    QString optionType;
    QString strike;

    static ContractKey quoted(const QString& client, const QString& scrip, const QString& optionType,
                              const QString& strike);
    // client' and securityname='scrip' and OPTIONTYPE='optionType' AND STRIKEPRICE='strike
    QString tail() const;
    // The same with two blanks before "and OPTIONTYPE", as the statements for one trade date write it.
    QString datedTail() const;
};

// The statements of one contract over every trade date, as the derivatives and the commodity segments
// send them: offset quantity 'NN', open quantity 'DL'. The segment supplies its split.
class ContractStatements : public GroupStatements {
public:
    using Split = std::function<void(const QString& rowId, const db::Decimal& remainder)>;
    ContractStatements(const QString& table, ContractKey key, Split split);

    QString total(Side side) const override;
    QString legs(Side side) const override;
    QString oneSidedGroup(Side onlySide) const override;
    QString equalTotals() const override;
    QString smallerSideWhole(Side larger) const override;
    QString legWhole(const QString& rowId) const override;
    QString cut(Side side, const QString& rowId, const QString& matchedPart) const override;
    QString finish(Side larger) const override;
    void split(const QString& rowId, const db::Decimal& remainder) override { split_(rowId, remainder); }

protected:
    const QString table;
    const ContractKey key;

private:
    Split split_;
};

// The insert of a contract split: the remainder row copies the source row, with the report tag, a new
// serial number, the remainder quantity and the flag of copiedFlagPiece. The segments' splits differ in
// three pieces only.
struct ContractSplitPieces {
    const char* flagAndKeyColumns; // " ordERno,trADENO,JDFLAG1,orgclientid,OPTIONTYPE,STRIKEPRICE...)"
    const char* repdatePiece;      // " repdate,securityname,...nextval," after the report tag
    const char* copiedFlagPiece;   // " ordERno,trAdEno,'DL',orgclientid,..."
};
void insertContractRemainder(const FlaggingContext& context, const QString& table, const QString& rowId,
                             const db::Decimal& quantity, const ContractSplitPieces& pieces);

// What the bulk engine needs to flag every contract of a segment table as the per-contract flagging does,
// with the segment's split: over every trade date (tradeDate null) or on one date, from scratch.
BulkSegment contractBulkSegment(const QString& table, const ContractSplitPieces& pieces,
                                const QString& tradeDate = {});

// What a contract call adds to a DbError on its way up.
QString contractContext(const QString& client, const QString& scrip, const QString& optionType,
                        const QString& strike);

} // namespace brenvik::flagging
