#include "audit/LegShares.h"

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

// Every leg flagged as offset: those the total counts are offset, the others unpaired.
std::vector<LegShare> offsetWhole(const std::vector<db::Decimal>& legs, const std::vector<bool>& counted) {
    std::vector<LegShare> shares(legs.size());
    for (std::size_t i = 0; i < legs.size(); ++i)
        (counted[i] ? shares[i].offset : shares[i].unpaired) = abs(legs[i]);
    return shares;
}

std::vector<LegShare> openWhole(const std::vector<db::Decimal>& legs) {
    std::vector<LegShare> shares(legs.size());
    for (std::size_t i = 0; i < legs.size(); ++i)
        shares[i].open = abs(legs[i]);
    return shares;
}

// The walked side: the walk adds every listed leg, counted or not, until it reaches the target.
std::vector<LegShare> walked(const std::vector<db::Decimal>& legs, const flagging::MatchPlan& plan) {
    std::vector<LegShare> shares = openWhole(legs);
    for (std::size_t i = 0; i < plan.legsWhole && i < legs.size(); ++i)
        shares[i] = {abs(legs[i]), 0, 0, false};
    if (plan.crossing)
        shares[plan.crossing->index] = {abs(plan.crossing->matchedPart), abs(plan.crossing->excess), 0, true};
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
                     const flagging::MatchPlan& plan) {
    switch (plan.rule) {
    case MatchRule::OnlyBuys:
        return {openWhole(inputs.buys), {}};
    case MatchRule::OnlySells:
        return {{}, openWhole(inputs.sells)};
    case MatchRule::EqualTotals:
        return {offsetWhole(inputs.buys, counted.buys), offsetWhole(inputs.sells, counted.sells)};
    case MatchRule::BuysLarger:
        return {walked(inputs.buys, plan), offsetWhole(inputs.sells, counted.sells)};
    case MatchRule::SellsLarger:
        return {offsetWhole(inputs.buys, counted.buys), walked(inputs.sells, plan)};
    }
    return {};
}

GroupTotals totalsOf(const flagging::MatchInputs& inputs, const flagging::MatchPlan& plan) {
    db::Decimal buys = 0, sells = 0;
    for (const db::Decimal& q : inputs.buys)
        buys += abs(q);
    for (const db::Decimal& q : inputs.sells)
        sells += abs(q);
    GroupTotals totals;
    totals.cut = plan.crossing.has_value();
    // The walked side is offset up to its target, unless the legs ran out first (the group changed).
    const auto walkedOffset = [&plan](const db::Decimal& walked, const db::Decimal& target) {
        return plan.resolved ? target : walked;
    };
    switch (plan.rule) {
    case MatchRule::OnlyBuys:
        totals.openBuys = buys;
        break;
    case MatchRule::OnlySells:
        totals.openSells = sells;
        break;
    case MatchRule::EqualTotals:
        totals.offset = inputs.sellTotal;
        totals.unpaired = (buys - inputs.buyTotal) + (sells - inputs.sellTotal);
        break;
    case MatchRule::BuysLarger:
        totals.offset = walkedOffset(buys, inputs.sellTotal);
        totals.openBuys = buys - totals.offset;
        totals.unpaired = sells - inputs.sellTotal;
        break;
    case MatchRule::SellsLarger:
        totals.offset = walkedOffset(sells, inputs.buyTotal);
        totals.openSells = sells - totals.offset;
        totals.unpaired = buys - inputs.buyTotal;
        break;
    }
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
