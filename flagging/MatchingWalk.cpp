#include "flagging/MatchingWalk.h"

#include "db/AtomicGroup.h"
#include "db/ErrorContext.h"
#include "db/Quoting.h"

#include <vector>

namespace brenvik::flagging {

namespace {

struct Leg {
    QString rowId;
    db::Decimal quantity;
};

db::Decimal readTotal(db::Connection& connection, const QString& sql) {
    const db::ResultSet result = connection.query(sql);
    if (result.isEOF() && result.isBOF())
        return 0;
    return result.field(0).toNumber();
}

// The list is read in full at once: the walk must see the legs as they were before its own updates.
std::vector<Leg> readLegs(db::Connection& connection, const QString& sql) {
    db::ResultSet result = connection.query(sql);
    std::vector<Leg> legs;
    for (; !result.isEOF(); result.MoveNext())
        legs.push_back({result.field(0).toText(), result.field(1).toNumber()});
    return legs;
}

db::Decimal signedFor(Side side, const db::Decimal& magnitude) {
    return side == Side::Buy ? magnitude : -magnitude;
}

std::vector<db::Decimal> quantities(const std::vector<Leg>& legs) {
    std::vector<db::Decimal> result;
    result.reserve(legs.size());
    for (const Leg& leg : legs)
        result.push_back(leg.quantity);
    return result;
}

// Sends what the plan decided, statement by statement: the walked legs by row identifier, the cut before
// the split's insert, the finishing statement once resolved.
void send(db::Connection& connection, GroupStatements& statements, const MatchPlan& plan,
          const std::vector<Leg>& buys, const std::vector<Leg>& sells) {
    switch (plan.rule) {
    case MatchRule::OnlyBuys:
        connection.execute(statements.oneSidedGroup(Side::Buy));
        return;
    case MatchRule::OnlySells:
        connection.execute(statements.oneSidedGroup(Side::Sell));
        return;
    case MatchRule::EqualTotals:
        connection.execute(statements.equalTotals());
        return;
    case MatchRule::BuysLarger:
    case MatchRule::SellsLarger:
        break;
    }
    const Side larger = plan.larger();
    const std::vector<Leg>& walked = larger == Side::Buy ? buys : sells;
    connection.execute(statements.smallerSideWhole(larger));
    for (std::size_t i = 0; i < plan.legsWhole; ++i)
        connection.execute(statements.legWhole(walked[i].rowId));
    if (plan.crossing) {
        const QString& rowId = walked[plan.crossing->index].rowId;
        connection.execute(statements.cut(larger, rowId, db::decimalText(plan.crossing->matchedPart)));
        statements.split(rowId, plan.crossing->excess);
    }
    if (plan.resolved)
        connection.execute(statements.finish(larger));
}

FlagOutcome match(db::Connection& connection, GroupStatements& statements) {
    for (const QString& reset : statements.resets())
        connection.execute(reset);
    MatchInputs inputs;
    inputs.buyTotal = readTotal(connection, statements.total(Side::Buy));
    const std::vector<Leg> buys = readLegs(connection, statements.legs(Side::Buy));
    inputs.sellTotal = readTotal(connection, statements.total(Side::Sell));
    const std::vector<Leg> sells = readLegs(connection, statements.legs(Side::Sell));
    inputs.buys = quantities(buys);
    inputs.sells = quantities(sells);

    const MatchPlan plan = decideMatch(inputs);
    send(connection, statements, plan, buys, sells);
    return {plan.crossing.has_value()};
}

} // namespace

MatchPlan decideMatch(const MatchInputs& inputs) {
    MatchPlan plan;
    if (!inputs.buys.empty() && inputs.sells.empty()) {
        plan.rule = MatchRule::OnlyBuys;
        return plan;
    }
    if (inputs.buys.empty() && !inputs.sells.empty()) {
        plan.rule = MatchRule::OnlySells;
        return plan;
    }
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
            plan.resolved = running == target;
            if (plan.resolved)
                return plan;
            continue;
        }
        // Strictly above the target: the crossing leg.
        const db::Decimal excess = running - target;
        plan.crossing = CrossingLeg{i, signedFor(larger, size - excess), signedFor(larger, excess)};
        plan.resolved = true;
        return plan;
    }
    return plan; // the legs ran out first: only when the group changed between the queries
}

FlagOutcome flagGroup(db::Connection& connection, const QString& table, const QString& what,
                      GroupStatements& statements) {
    return db::withContext(what, [&] {
        db::requireTableName(table);
        db::AtomicGroup group(connection);
        const FlagOutcome outcome = match(connection, statements);
        group.commit();
        return outcome;
    });
}

} // namespace brenvik::flagging
