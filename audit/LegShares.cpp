#include "audit/LegShares.h"

#include <algorithm>

namespace brenvik::audit {

namespace {

using boost::multiprecision::abs;
using flagging::MatchRule;

db::Decimal sum(const std::vector<LegShare>& legs, db::Decimal LegShare::*part) {
    db::Decimal total = 0;
    for (const LegShare& leg : legs)
        total += leg.*part;
    return total;
}

// A leg's fate as the report divides it: a leg offset with its whole side is paired only as far as its
// side's total counts it, the rest of it unpaired.
LegShare shareOf(const db::Decimal& quantity, bool counted, const flagging::LegFate& fate,
                 const std::optional<flagging::CrossingLeg>& cut) {
    switch (fate.fate) {
    case flagging::Fate::Offset:
        if (fate.wholeSide && !counted)
            return {0, 0, abs(quantity), false};
        return {abs(quantity), 0, 0, false};
    case flagging::Fate::Open:
        return {0, abs(quantity), 0, false};
    case flagging::Fate::Cut:
        return {abs(cut->matchedPart), abs(cut->excess), 0, true};
    case flagging::Fate::Untouched:
        break;
    }
    return {0, 0, 0, false};
}

std::vector<LegShare> sharesOf(const std::vector<db::Decimal>& legs, const std::vector<bool>& counted,
                               const std::vector<flagging::LegFate>& fates,
                               const std::optional<flagging::CrossingLeg>& cut) {
    std::vector<LegShare> shares;
    shares.reserve(legs.size());
    for (std::size_t i = 0; i < legs.size(); ++i)
        shares.push_back(shareOf(legs[i], counted[i], fates[i], cut));
    return shares;
}

} // namespace

db::Decimal GroupShares::offsetTotal() const {
    return sum(buys, &LegShare::offset);
}

db::Decimal GroupShares::openTotal() const {
    return sum(buys, &LegShare::open) + sum(sells, &LegShare::open);
}

db::Decimal GroupShares::unpairedTotal() const {
    return sum(buys, &LegShare::unpaired) + sum(sells, &LegShare::unpaired);
}

bool GroupShares::anyCut() const {
    for (const auto* side : {&buys, &sells})
        for (const LegShare& leg : *side)
            if (leg.cut)
                return true;
    return false;
}

Counted Counted::all(const flagging::MatchInputs& inputs) {
    return {std::vector<bool>(inputs.buys.size(), true), std::vector<bool>(inputs.sells.size(), true)};
}

GroupShares shareOut(const flagging::MatchInputs& inputs, const Counted& counted,
                     const flagging::GroupFates& fates) {
    return {sharesOf(inputs.buys, counted.buys, fates.buys, fates.cut),
            sharesOf(inputs.sells, counted.sells, fates.sells, fates.cut)};
}

GroupShares shareOut(const flagging::MatchInputs& inputs, const Counted& counted,
                     const flagging::MatchPlan& plan) {
    return shareOut(inputs, counted, flagging::fatesOf(inputs, plan));
}

GroupTotals totalsOf(const flagging::MatchInputs& inputs, const flagging::MatchPlan& plan) {
    const flagging::GroupFates fates = flagging::fatesOf(inputs, plan);
    GroupTotals totals;
    totals.cut = fates.cut.has_value();
    // Per side: what its legs pair (a leg offset whole, the matched part of the cut one), what they leave
    // open, and what of a side offset whole its total leaves out.
    struct SideSums {
        db::Decimal paired = 0, open = 0, unpaired = 0;
    };
    const auto sums = [&fates](const std::vector<db::Decimal>& legs,
                               const std::vector<flagging::LegFate>& legFates, const db::Decimal& total) {
        SideSums side;
        db::Decimal wholeSide = 0;
        bool offsetWhole = false;
        for (std::size_t i = 0; i < legs.size(); ++i) {
            const LegShare share = shareOf(legs[i], true, legFates[i], fates.cut);
            side.paired += share.offset;
            side.open += share.open;
            if (legFates[i].wholeSide) {
                offsetWhole = true;
                wholeSide += abs(legs[i]);
            }
        }
        if (offsetWhole)
            side.unpaired = wholeSide - total;
        side.paired -= side.unpaired;
        return side;
    };
    const SideSums buys = sums(inputs.buys, fates.buys, inputs.buyTotal);
    const SideSums sells = sums(inputs.sells, fates.sells, inputs.sellTotal);
    // Both sides pair the same quantity, unless the walk's legs ran out first (the group changed between
    // its queries): then what the walked side reached.
    totals.offset = std::min(buys.paired, sells.paired);
    totals.openBuys = buys.open;
    totals.openSells = sells.open;
    totals.unpaired = buys.unpaired + sells.unpaired;
    return totals;
}

QString ruleText(flagging::MatchRule rule) {
    switch (rule) {
    case MatchRule::OnlyBuys:
    case MatchRule::OnlySells:
        return QStringLiteral("one side only");
    case MatchRule::EqualTotals:
        return QStringLiteral("equal totals");
    case MatchRule::BuysLarger:
    case MatchRule::SellsLarger:
        return QStringLiteral("walked");
    }
    return {};
}

} // namespace brenvik::audit
