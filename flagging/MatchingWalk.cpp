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
    for (; !result.isEOF(); result.MoveNext()) {
        const QString rowId = result.field(0).toText();
        legs.push_back({rowId, db::withContext(QStringLiteral("reading the quantity of row %1").arg(rowId),
                                               [&] { return result.field(1).toNumber(); })});
    }
    return legs;
}

db::Decimal signedFor(Side side, const db::Decimal& magnitude) {
    return side == Side::Buy ? magnitude : -magnitude;
}

bool walk(db::Connection& connection, GroupStatements& statements, Side larger, const std::vector<Leg>& legs,
          const db::Decimal& target) {
    db::Decimal running = 0;
    for (const Leg& leg : legs) {
        const db::Decimal size = boost::multiprecision::abs(leg.quantity);
        running += size;
        if (running <= target) {
            connection.execute(statements.legWhole(leg.rowId));
            if (running < target)
                continue;
            connection.execute(statements.finish(larger));
            return false;
        }
        // The crossing leg: its matched part keeps the leg's row, the excess goes to a remainder row. The
        // cut is always sent before the split's insert.
        const db::Decimal excess = running - target;
        connection.execute(
            statements.cut(larger, leg.rowId, db::decimalText(signedFor(larger, size - excess))));
        statements.split(leg.rowId, signedFor(larger, excess));
        connection.execute(statements.finish(larger));
        return true;
    }
    return false; // only when the group changed between the queries
}

FlagOutcome match(db::Connection& connection, GroupStatements& statements) {
    for (const QString& reset : statements.resets())
        connection.execute(reset);
    const db::Decimal buyTotal = readTotal(connection, statements.total(Side::Buy));
    const std::vector<Leg> buys = readLegs(connection, statements.legs(Side::Buy));
    const db::Decimal sellTotal = readTotal(connection, statements.total(Side::Sell));
    const std::vector<Leg> sells = readLegs(connection, statements.legs(Side::Sell));

    FlagOutcome outcome;
    bool pending = true;
    if (!buys.empty() && sells.empty()) {
        connection.execute(statements.oneSidedGroup(Side::Buy));
        pending = false;
    }
    if (buys.empty() && !sells.empty()) {
        connection.execute(statements.oneSidedGroup(Side::Sell));
        pending = false;
    }
    if (pending && buyTotal == sellTotal) {
        connection.execute(statements.equalTotals());
        pending = false;
    }
    if (pending && buyTotal > sellTotal) {
        connection.execute(statements.smallerSideWhole(Side::Buy));
        outcome.legCut = walk(connection, statements, Side::Buy, buys, sellTotal);
    } else if (pending && sellTotal > buyTotal) {
        connection.execute(statements.smallerSideWhole(Side::Sell));
        outcome.legCut = walk(connection, statements, Side::Sell, sells, buyTotal);
    }
    return outcome;
}

} // namespace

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
