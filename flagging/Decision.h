#pragma once

#include "db/Decimal.h"

#include <cstddef>
#include <optional>
#include <vector>

// The rules of the matching, in one place: what a group's rows make of its inputs, which rule applies, and
// what becomes of each row. Both engines, the report and the checks take their flags from here.
namespace brenvik::flagging {

enum class Side { Buy, Sell };

// What a group's matching reads before it decides: the two totals and the quantities of the two leg lists,
// each in the order the walk takes them. The totals are the segment's own (the cash buy total leaves out
// legs at market rate 0 or NULL, which its buy leg list keeps).
struct MatchInputs {
    db::Decimal buyTotal = 0;
    db::Decimal sellTotal = 0;
    std::vector<db::Decimal> buys;
    std::vector<db::Decimal> sells;
};

// Which rule applies to a group; the first that holds, in this order.
enum class MatchRule { OnlyBuys, OnlySells, EqualTotals, BuysLarger, SellsLarger };

// The leg at which the offset runs out: its matched part stays in its row, the excess goes to a remainder
// row. Both carry the sign of the leg's side.
struct CrossingLeg {
    std::size_t index;
    db::Decimal matchedPart;
    db::Decimal excess;
};

// What the matching of one group does. For a walk (BuysLarger, SellsLarger) the smaller side is offset
// whole, the first legsWhole legs of the larger side are offset whole, then the crossing leg (if any) is
// cut; once resolved, the larger side's later legs are left open.
struct MatchPlan {
    MatchRule rule = MatchRule::EqualTotals;
    std::size_t legsWhole = 0;
    std::optional<CrossingLeg> crossing;
    bool resolved = false;

    bool walks() const { return rule == MatchRule::BuysLarger || rule == MatchRule::SellsLarger; }
    Side larger() const { return rule == MatchRule::SellsLarger ? Side::Sell : Side::Buy; }
};

MatchPlan decideMatch(const MatchInputs& inputs);

// One row of a group as read: its quantity (nullopt: NULL), and whether a buy counts in the buy total.
struct RowRead {
    std::optional<db::Decimal> quantity;
    bool countsInBuyTotal = true;
};

// A group's inputs with the rows they came from: each leg by its index among the rows. A row of quantity 0
// or NULL is a leg of neither side; the whole-group rules flag it, a walk leaves it.
struct GroupInputs {
    MatchInputs inputs;
    std::vector<std::size_t> buyRows;
    std::vector<std::size_t> sellRows;
};

// Fills 'into' (its storage reused): the legs in the order of the rows.
void inputsOf(const std::vector<RowRead>& rows, GroupInputs& into);
GroupInputs inputsOf(const std::vector<RowRead>& rows);

// What the matching makes of one row.
enum class Fate {
    Offset,   // offset against the other side
    Open,     // left open
    Cut,      // the crossing leg: its matched part offset in its row, the excess open in a remainder row
    Untouched // left as it was: a row of no quantity beside a walk
};

struct LegFate {
    Fate fate = Fate::Untouched;
    // Offset together with its whole side (the smaller side of a walk, both sides at equal totals): paired
    // against the other side only as far as its side's total counts it. A walked leg is paired whole.
    bool wholeSide = false;
};

struct GroupFates {
    std::vector<LegFate> buys;
    std::vector<LegFate> sells;
    // Every row of the group in neither list (quantity 0 or NULL): the whole-group rules take it along.
    Fate noQuantity = Fate::Untouched;
    // The crossing leg, where one is cut: its side, its place in that side's list, its two parts.
    std::optional<Side> cutSide;
    std::optional<CrossingLeg> cut;

    const std::vector<LegFate>& of(Side side) const { return side == Side::Buy ? buys : sells; }
};

// A row of no quantity left untouched beside a walk stays unflagged until the next call on its group. That
// call finds the group's legs all flagged and no leg left, and the rule for equal totals of 0 takes the row
// along: this is its fate then.
Fate noQuantityNextCall();

// Fills 'into' (its storage reused) with the fate of every leg under a plan decideMatch gave for these
// inputs.
void fatesOf(const MatchInputs& inputs, const MatchPlan& plan, GroupFates& into);
GroupFates fatesOf(const MatchInputs& inputs, const MatchPlan& plan);

// One line of the pairing of offset buys with offset sells: buy leg 'buy' against sell leg 'sell'.
struct Paired {
    std::size_t buy;
    std::size_t sell;
    db::Decimal quantity;
};

// First in, first out: each buy's offset quantity against the sells' in the order given, until one side
// runs out. The offsets are magnitudes, in the order the legs are to be paired.
std::vector<Paired> pairOffsets(const std::vector<db::Decimal>& buyOffsets,
                                const std::vector<db::Decimal>& sellOffsets);

} // namespace brenvik::flagging
