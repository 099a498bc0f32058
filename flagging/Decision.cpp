/*
 * Works out in memory how the buys and sells of one group offset each other. inputsOf sorts the
 * rows into legs and totals, decideMatch picks the rule and finds the leg to cut, and fatesOf
 * turns that plan into a fate for each leg. pairOffsets then matches offset quantities leg by leg.
 * Nothing is kept between calls; plans and fates count positions in the leg lists, and buyRows and
 * sellRows lead from there back to the rows.
 */
#include "flagging/Decision.h"

#include <algorithm>

namespace brenvik::flagging {

namespace {

// Sells are held as negative quantities, while the walk computes in magnitudes.
db::Decimal signedFor(Side side, const db::Decimal& magnitude) {
    return side == Side::Buy ? magnitude : -magnitude;
}

} // namespace

// Buys of 100 and 50 against a sell of -120 give totals of 150 and 120, so the buys are walked
// towards 120. The first leg brings the running sum to 100 and is whole; the second brings it to
// 150, an excess of 30, and is cut into 20 matched and 30 open.
MatchPlan decideMatch(const MatchInputs& inputs) {
    MatchPlan plan;
    // The lists are tested, not the totals: buys that do not count leave a buy total of 0 but are
    // still buys.
    if (!inputs.buys.empty() && inputs.sells.empty()) {
        plan.rule = MatchRule::OnlyBuys;
        return plan;
    }
    if (inputs.buys.empty() && !inputs.sells.empty()) {
        plan.rule = MatchRule::OnlySells;
        return plan;
    }
    // A group without any leg also ends here, as 0 equals 0.
    if (inputs.buyTotal == inputs.sellTotal) {
        plan.rule = MatchRule::EqualTotals;
        return plan;
    }
    const Side larger = inputs.buyTotal > inputs.sellTotal ? Side::Buy : Side::Sell;
    plan.rule = larger == Side::Buy ? MatchRule::BuysLarger : MatchRule::SellsLarger;
    const std::vector<db::Decimal>& legs = larger == Side::Buy ? inputs.buys : inputs.sells;
    const db::Decimal& target = larger == Side::Buy ? inputs.sellTotal : inputs.buyTotal;
    db::Decimal running = 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const db::Decimal size = boost::multiprecision::abs(legs[i]);
        running += size;
        if (running <= target) {
            ++plan.legsWhole;
            // Landing exactly on the target resolves the walk without a cut: buys of 100 and 50
            // against 100 leave the second buy open.
            plan.resolved = running == target;
            if (plan.resolved)
                return plan;
            continue;
        }
        // Strictly above the target: the crossing leg.
        const db::Decimal excess = running - target;
        // size - excess is what the target still lacked before this leg, so the two parts add up
        // to the leg.
        plan.crossing = CrossingLeg{i, signedFor(larger, size - excess), signedFor(larger, excess)};
        plan.resolved = true;
        return plan;
    }
    return plan; // the legs ran out first: only when the group changed between the queries
}

void inputsOf(const std::vector<RowRead>& rows, GroupInputs& into) {
    MatchInputs& inputs = into.inputs;
    inputs.buyTotal = inputs.sellTotal = 0;
    inputs.buys.clear();
    inputs.sells.clear();
    into.buyRows.clear();
    into.sellRows.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<db::Decimal>& quantity = rows[i].quantity;
        // The NULL test must stay first, because the quantity is dereferenced from here on.
        // Skipped rows still use up an index, so rows of 100, 0 and -40 give buyRows 0 and
        // sellRows 2.
        if (!quantity || quantity->is_zero())
            continue;
        if (*quantity > 0) {
            into.buyRows.push_back(i);
            inputs.buys.push_back(*quantity);
            // A buy that does not count stays in the leg list, so buyTotal can be less than the
            // sum of the buys.
            if (rows[i].countsInBuyTotal)
                inputs.buyTotal += *quantity;
        } else {
            into.sellRows.push_back(i);
            inputs.sells.push_back(*quantity);
            // Subtracting a negative quantity keeps the sell total positive, as the comparison
            // with buyTotal needs.
            inputs.sellTotal -= *quantity;
        }
    }
}

GroupInputs inputsOf(const std::vector<RowRead>& rows) {
    GroupInputs result;
    inputsOf(rows, result);
    return result;
}

void fatesOf(const MatchInputs& inputs, const MatchPlan& plan, GroupFates& into) {
    const auto every = [](std::vector<LegFate>& fates, std::size_t size, LegFate fate) {
        fates.assign(size, fate);
    };
    // 'into' may still hold the cut of the previous group, and the whole-group rules return
    // without setting one.
    into.cutSide.reset();
    into.cut.reset();
    switch (plan.rule) {
    case MatchRule::OnlyBuys:
    case MatchRule::OnlySells:
        every(into.buys, inputs.buys.size(), {Fate::Open, false});
        every(into.sells, inputs.sells.size(), {Fate::Open, false});
        into.noQuantity = Fate::Open;
        return;
    case MatchRule::EqualTotals:
        every(into.buys, inputs.buys.size(), {Fate::Offset, true});
        every(into.sells, inputs.sells.size(), {Fate::Offset, true});
        into.noQuantity = Fate::Offset;
        return;
    case MatchRule::BuysLarger:
    case MatchRule::SellsLarger:
        break;
    }
    // larger() answers Buy for the whole-group rules too, so it means something only past the
    // switch.
    const Side larger = plan.larger();
    const bool buysLarger = larger == Side::Buy;
    every(buysLarger ? into.sells : into.buys, (buysLarger ? inputs.sells : inputs.buys).size(),
          {Fate::Offset, true});
    std::vector<LegFate>& walked = buysLarger ? into.buys : into.sells;
    const std::size_t legs = (buysLarger ? inputs.buys : inputs.sells).size();
    // The legs up to the target offset (all of them where they ran out first), the later ones open.
    every(walked, legs, {Fate::Open, false});
    // The side starts out all open and is then overwritten from the front: with one whole leg, a
    // crossing at index 1 and three legs, the fates are Offset, Cut, Open. The bounds on legs keep
    // the writes inside the list.
    std::size_t next = 0;
    for (; next < plan.legsWhole && next < legs; ++next)
        walked[next] = {Fate::Offset, false};
    if (plan.crossing && plan.crossing->index < legs) {
        walked[plan.crossing->index] = {Fate::Cut, false};
        into.cutSide = larger;
        into.cut = plan.crossing;
    }
    into.noQuantity = Fate::Untouched;
}

// The answer is taken from the rules themselves, run on a group without legs, so a change to them
// carries over here.
Fate noQuantityNextCall() {
    const MatchInputs noLegs;
    return fatesOf(noLegs, decideMatch(noLegs)).noQuantity;
}

GroupFates fatesOf(const MatchInputs& inputs, const MatchPlan& plan) {
    GroupFates result;
    fatesOf(inputs, plan, result);
    return result;
}

// Buys of 100 and 50 against sells of 120 and 30 give three lines: buy 0 with sell 0 for 100, buy
// 1 with sell 0 for 20, buy 1 with sell 1 for 30.
std::vector<Paired> pairOffsets(const std::vector<db::Decimal>& buyOffsets,
                                const std::vector<db::Decimal>& sellOffsets) {
    std::vector<Paired> pairs;
    std::size_t b = 0, s = 0;
    db::Decimal buyLeft = buyOffsets.empty() ? 0 : buyOffsets[0];
    db::Decimal sellLeft = sellOffsets.empty() ? 0 : sellOffsets[0];
    while (true) {
        // Moves past used-up legs and offsets of 0. The index is raised inside the condition, so
        // the next quantity is read only while it is in range.
        while (b < buyOffsets.size() && buyLeft.is_zero() && ++b < buyOffsets.size())
            buyLeft = buyOffsets[b];
        while (s < sellOffsets.size() && sellLeft.is_zero() && ++s < sellOffsets.size())
            sellLeft = sellOffsets[s];
        if (b >= buyOffsets.size() || s >= sellOffsets.size())
            return pairs;
        // The smaller remainder empties at least one of the two legs, so each round moves on and
        // the loop ends.
        const db::Decimal matched = std::min(buyLeft, sellLeft);
        pairs.push_back({b, s, matched});
        buyLeft -= matched;
        sellLeft -= matched;
    }
}

} // namespace brenvik::flagging
