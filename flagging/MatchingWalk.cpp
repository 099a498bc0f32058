/*
 * Matches one group's buy legs against its sell legs on the database. flagGroup opens an atomic
 * group, in which match sends the resets, reads both sides' totals and legs, lets decideMatch
 * choose a rule, and has send write the outcome; only after the commit does the decision sink hear
 * of it. The SQL comes from the GroupStatements passed in, so the order of steps here holds for
 * whatever segment supplies the texts. Every read comes before the first flag is written, since
 * those writes change what the queries would find.
 */
#include "flagging/MatchingWalk.h"

#include "db/AtomicGroup.h"
#include "db/ErrorContext.h"
#include "db/Quoting.h"

#include <vector>

namespace brenvik::flagging {

// The result holds references and pointers into this group and into the two vectors, so both must
// outlive it, and a second call with the same vectors replaces the texts an earlier view shows.
GroupDecision ReportedGroup::view(std::vector<QString>& buyRowTexts,
                                  std::vector<QString>& sellRowTexts) const {
    for (const auto& [rows, texts] :
         {std::pair{&buyRows, &buyRowTexts}, std::pair{&sellRows, &sellRowTexts}}) {
        // Clearing keeps the capacity, so a caller passing the same vectors for group after group
        // reuses their memory.
        texts->clear();
        texts->reserve(rows->size());
        for (const db::Value& row : *rows)
            texts->push_back(row.toText());
    }
    return {inputs,
            buyRowTexts,
            sellRowTexts,
            plan,
            &key,
            buyDetails ? &*buyDetails : nullptr,
            sellDetails ? &*sellDetails : nullptr};
}

namespace {

struct Leg {
    QString rowId;
    db::Decimal quantity;
};

// A result without any row counts as 0; a row's value must convert to a number, which the cash
// totals ensure with NVL.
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
    for (; !result.isEOF(); result.MoveNext()) {
        const QString rowId = result.field(0).toText();
        // The row identifier is read first so that a quantity that can't be read is reported with
        // the row it belongs to.
        legs.push_back({rowId, db::withContext(QStringLiteral("reading the quantity of row %1").arg(rowId),
                                               [&] { return result.field(1).toNumber(); })});
    }
    return legs;
}

std::vector<db::Decimal> quantities(const std::vector<Leg>& legs) {
    std::vector<db::Decimal> result;
    result.reserve(legs.size());
    for (const Leg& leg : legs)
        result.push_back(leg.quantity);
    return result;
}

// Sends what the plan decided, statement by statement, as the fates of the legs have it: the whole-group
// rule, or the smaller side whole, then each walked leg by row identifier as the walk reaches it, the cut
// before the split's insert, and the finishing statement once resolved.
void send(db::Connection& connection, GroupStatements& statements, const MatchPlan& plan,
          const GroupFates& fates, const std::vector<Leg>& buys, const std::vector<Leg>& sells) {
    // The first three rules settle the group with one statement. Only unequal totals with legs on
    // both sides go on to the walk.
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
    const std::vector<LegFate>& walkedFates = fates.of(larger);
    // Fates and legs are paired by position, so the legs must keep the order in which their
    // quantities went into the inputs. A fate other than Offset or Cut sends nothing here and
    // leaves the leg to the finishing statement.
    for (std::size_t i = 0; i < walkedFates.size(); ++i) {
        if (walkedFates[i].fate == Fate::Offset) {
            connection.execute(statements.legWhole(walked[i].rowId));
        } else if (walkedFates[i].fate == Fate::Cut) {
            // The leg keeps its matched part and the excess becomes a row of its own: a buy of 100
            // with 60 matched is cut to 60, and the split inserts 40.
            connection.execute(
                statements.cut(larger, walked[i].rowId, db::decimalText(fates.cut->matchedPart)));
            statements.split(walked[i].rowId, fates.cut->excess);
        }
    }
    // Comes last because it picks legs by their missing flag, which the matched ones have lost by
    // now.
    if (plan.resolved)
        connection.execute(statements.finish(larger));
}

std::vector<QString> rowIds(const std::vector<Leg>& legs) {
    std::vector<QString> result;
    result.reserve(legs.size());
    for (const Leg& leg : legs)
        result.push_back(leg.rowId);
    return result;
}

// What one group's matching read and decided, kept until the group has committed.
struct Matched {
    MatchInputs inputs;
    std::vector<Leg> buys;
    std::vector<Leg> sells;
    MatchPlan plan;
};

Matched match(db::Connection& connection, GroupStatements& statements) {
    // Rows cleared here count as unflagged in the totals and leg lists below, so the resets can't
    // be sent later.
    for (const QString& reset : statements.resets())
        connection.execute(reset);
    Matched matched;
    MatchInputs& inputs = matched.inputs;
    // The total is queried rather than summed from the legs, as the two may differ: a cash buy at
    // rate 0 is in the list but not in the total.
    inputs.buyTotal = readTotal(connection, statements.total(Side::Buy));
    matched.buys = readLegs(connection, statements.legs(Side::Buy));
    inputs.sellTotal = readTotal(connection, statements.total(Side::Sell));
    matched.sells = readLegs(connection, statements.legs(Side::Sell));
    inputs.buys = quantities(matched.buys);
    inputs.sells = quantities(matched.sells);

    matched.plan = decideMatch(inputs);
    send(connection, statements, matched.plan, fatesOf(inputs, matched.plan), matched.buys, matched.sells);
    return matched;
}

} // namespace

FlagOutcome flagGroup(const FlaggingContext& context, const QString& table, const QString& what,
                      GroupStatements& statements) {
    const Matched matched = db::withContext(what, [&] {
        db::requireTableName(table);
        // An exception before the commit leaves this scope with the group uncommitted, which
        // undoes the resets too.
        db::AtomicGroup group(context.connection);
        Matched result = match(context.connection, statements);
        group.commit();
        return result;
    });
    // Outside the atomic group, so a sink that throws can't undo the flags. The row identifier
    // lists are temporaries: the sink must copy what it wants to keep beyond the call.
    if (context.decided)
        context.decided({matched.inputs, rowIds(matched.buys), rowIds(matched.sells), matched.plan});
    return {matched.plan.crossing.has_value()};
}

} // namespace brenvik::flagging
