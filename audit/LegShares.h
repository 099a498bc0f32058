#pragma once

#include "db/Decimal.h"
#include "flagging/MatchingWalk.h"

#include <QString>
#include <vector>

namespace brenvik::audit {

// How the matching of one group divides one leg's quantity (all magnitudes, 0 or more).
struct LegShare {
    db::Decimal offset;   // offset against the other side
    db::Decimal open;     // left open
    db::Decimal unpaired; // flagged as offset though its side's total leaves it out (cash buys at rate 0)
    bool cut = false;     // the crossing leg: 'offset' stays in its row, 'open' goes to a remainder row
};

struct GroupShares {
    std::vector<LegShare> buys;
    std::vector<LegShare> sells;
    db::Decimal offsetTotal() const; // the same on both sides
    db::Decimal openTotal() const;
    db::Decimal unpairedTotal() const;
    bool anyCut() const;
};

// Which legs count in their side's total: all of them, except the cash buys at market rate 0 or NULL.
struct Counted {
    std::vector<bool> buys;
    std::vector<bool> sells;
    static Counted all(const flagging::MatchInputs& inputs);
};

// The shares of every leg as its fate has it. The smaller side of a walk, and every leg at equal totals, is
// offset with its whole side; of those, the legs its total leaves out are unpaired. The walked side is
// offset up to the target, cut at the crossing leg, open after it.
GroupShares shareOut(const flagging::MatchInputs& inputs, const Counted& counted,
                     const flagging::GroupFates& fates);
// The same under a plan that decideMatch gave for these inputs.
GroupShares shareOut(const flagging::MatchInputs& inputs, const Counted& counted,
                     const flagging::MatchPlan& plan);

// The same sums without knowing which legs their side's total leaves out, only how much: the plan's totals.
struct GroupTotals {
    db::Decimal offset = 0;
    db::Decimal openBuys = 0;
    db::Decimal openSells = 0;
    db::Decimal unpaired = 0;
    bool cut = false;
};
GroupTotals totalsOf(const flagging::MatchInputs& inputs, const flagging::MatchPlan& plan);

// "zero sum, marked whole", "one side only", "equal totals", "walked", as the report writes a decision.
QString ruleText(flagging::MatchRule rule);

} // namespace brenvik::audit
