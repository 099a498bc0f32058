/*
 * Random groups of buys and sells, and one worked by hand, go through decideMatch for a plan and
 * shareOut for each leg's offset, open and unpaired parts. The random rounds check that the parts
 * add up to the leg, and that totalsOf, which never sees the single shares, reaches the same sums.
 * Fixed seeds make a failing round come back on the next run.
 */
#include "audit/LegShares.h"

#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;
using db::Decimal;

// How the matching's plan divides each leg, and the totals the report gives from the plan alone.
class TestLegShares : public QObject {
    Q_OBJECT

private slots:
    void everyLegIsDividedWhole();
    void theTotalsAreTheSharesSums();
    void theWorkedExample();
};

namespace {

// The two members run in parallel: counted.buys[i] says whether inputs.buys[i] went into buyTotal,
// and likewise for the sells.
struct Book {
    flagging::MatchInputs inputs;
    audit::Counted counted;
};

// Legs on both sides or one, some buys left out of the buy total as the cash segment leaves out rate 0.
Book randomBook(QRandomGenerator& random) {
    Book book;
    for (int side = 0; side < 2; ++side) {
        // Zero to five legs a side, so one side or even both can be empty.
        for (int i = 0, n = random.bounded(6); i < n; ++i) {
            const Decimal quantity = 1 + random.bounded(50);
            // Sells are stored negative, but both totals add up the positive quantity. Buys of 30
            // and 20 with the second not counted leave both legs in the list and a buyTotal of 30.
            const bool counted = side == 1 || random.bounded(5) != 0;
            (side == 0 ? book.inputs.buys : book.inputs.sells).push_back(side == 0 ? quantity : -quantity);
            (side == 0 ? book.counted.buys : book.counted.sells).push_back(counted);
            if (counted)
                (side == 0 ? book.inputs.buyTotal : book.inputs.sellTotal) += quantity;
        }
    }
    return book;
}

// The member pointer picks the part to add up; a side without legs gives 0.
Decimal sum(const std::vector<audit::LegShare>& legs, Decimal audit::LegShare::*part) {
    Decimal total = 0;
    for (const audit::LegShare& leg : legs)
        total += leg.*part;
    return total;
}

} // namespace

void TestLegShares::everyLegIsDividedWhole() {
    QRandomGenerator random(7);
    for (int round = 0; round < 2000; ++round) {
        const Book book = randomBook(random);
        const flagging::MatchPlan plan = flagging::decideMatch(book.inputs);
        const audit::GroupShares shares = audit::shareOut(book.inputs, book.counted, plan);
        // The sizes come first: a mismatch ends the test here, before the loops below use one
        // index for both lists.
        QCOMPARE(shares.buys.size(), book.inputs.buys.size());
        QCOMPARE(shares.sells.size(), book.inputs.sells.size());
        for (std::size_t i = 0; i < shares.buys.size(); ++i)
            QCOMPARE(shares.buys[i].offset + shares.buys[i].open + shares.buys[i].unpaired,
                     book.inputs.buys[i]);
        // Shares are positive on both sides, hence the minus: a sell of -120 must divide into
        // parts summing to 120.
        for (std::size_t i = 0; i < shares.sells.size(); ++i)
            QCOMPARE(shares.sells[i].offset + shares.sells[i].open + shares.sells[i].unpaired,
                     -book.inputs.sells[i]);
        // The offset is the same on both sides: what the matches pair.
        QCOMPARE(sum(shares.buys, &audit::LegShare::offset), sum(shares.sells, &audit::LegShare::offset));
    }
}

void TestLegShares::theTotalsAreTheSharesSums() {
    QRandomGenerator random(8);
    for (int round = 0; round < 2000; ++round) {
        const Book book = randomBook(random);
        const flagging::MatchPlan plan = flagging::decideMatch(book.inputs);
        const audit::GroupShares shares = audit::shareOut(book.inputs, book.counted, plan);
        // Unlike shareOut, this call is not given the counted flags.
        const audit::GroupTotals totals = audit::totalsOf(book.inputs, plan);
        QCOMPARE(totals.offset, shares.offsetTotal());
        QCOMPARE(totals.openBuys, sum(shares.buys, &audit::LegShare::open));
        QCOMPARE(totals.openSells, sum(shares.sells, &audit::LegShare::open));
        QCOMPARE(totals.unpaired, shares.unpairedTotal());
        QCOMPARE(totals.cut, shares.anyCut());
    }
}

void TestLegShares::theWorkedExample() {
    // Buys of 100 and 50 against a sell of 120: the second buy is cut, 20 offset and 30 open.
    flagging::MatchInputs inputs{150, 120, {100, 50}, {-120}};
    // The sell of 120 uses up the first buy's 100, then 20 of the second's 50.
    const flagging::MatchPlan plan = flagging::decideMatch(inputs);
    const audit::GroupShares shares = audit::shareOut(inputs, audit::Counted::all(inputs), plan);
    QCOMPARE(shares.buys[0].offset, Decimal(100));
    QCOMPARE(shares.buys[1].offset, Decimal(20));
    QCOMPARE(shares.buys[1].open, Decimal(30));
    QVERIFY(shares.buys[1].cut);
    QCOMPARE(shares.sells[0].offset, Decimal(120));
    QCOMPARE(audit::ruleText(plan.rule), "walked");
}

QTEST_GUILESS_MAIN(TestLegShares)
#include "test_leg_shares.moc"
