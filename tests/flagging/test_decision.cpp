// The matching's rules alone, with no database: which rule a group's rows get, what becomes of each row,
// and how the offset buys pair with the offset sells.

#include "flagging/Decision.h"

#include <QStringList>
#include <QTest>

using namespace brenvik;
using namespace brenvik::flagging;

namespace {

// "100" a buy, "-120" a sell, "20*" a buy the buy total leaves out (cash, market rate 0), "0" and "-" (NULL)
// rows of no quantity.
std::vector<RowRead> rowsOf(const QString& text) {
    // Tokens keep their order, because the position of a row here is what the fates are later
    // reported against. For example "5* 10 -8" gives three rows, the first marked as not counted.
    std::vector<RowRead> rows;
    for (QString token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The star has to be noted and removed before parsing, as it is not part of the number.
        const bool uncounted = token.endsWith(QLatin1Char('*'));
        token.remove(QLatin1Char('*'));
        rows.push_back({token == QLatin1String("-") ? std::nullopt : db::parseDecimal(token), !uncounted});
    }
    return rows;
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a rule is added. The empty return is reached only by a value outside the enumeration.
QString ruleName(MatchRule rule) {
    switch (rule) {
    case MatchRule::OnlyBuys:
        return QStringLiteral("only buys");
    case MatchRule::OnlySells:
        return QStringLiteral("only sells");
    case MatchRule::EqualTotals:
        return QStringLiteral("equal totals");
    case MatchRule::BuysLarger:
        return QStringLiteral("buys larger");
    case MatchRule::SellsLarger:
        return QStringLiteral("sells larger");
    }
    return {};
}

// o offset as walked, O offset with its whole side, x open, c cut, . untouched.
QChar letter(Fate fate, bool wholeSide) {
    // wholeSide makes a difference only for an offset row; the other fates give the same letter
    // either way.
    switch (fate) {
    case Fate::Offset:
        return wholeSide ? u'O' : u'o';
    case Fate::Open:
        return u'x';
    case Fate::Cut:
        return u'c';
    case Fate::Untouched:
        break;
    }
    return u'.';
}

// Each row's fate, in the order of the rows.
QString fatesByRow(std::size_t rows, const GroupInputs& legs, const GroupFates& fates) {
    // Every position starts with the fate of rows without quantity, and the legs then overwrite
    // their own. buyRows and sellRows map a leg's index to its row, and the fates are parallel to
    // them. A row in neither list keeps the starting letter, which is a capital O when such rows
    // are offset.
    QString text(static_cast<qsizetype>(rows), letter(fates.noQuantity, true));
    for (std::size_t i = 0; i < legs.buyRows.size(); ++i)
        text[static_cast<qsizetype>(legs.buyRows[i])] = letter(fates.buys[i].fate, fates.buys[i].wholeSide);
    for (std::size_t i = 0; i < legs.sellRows.size(); ++i)
        text[static_cast<qsizetype>(legs.sellRows[i])] =
            letter(fates.sells[i].fate, fates.sells[i].wholeSide);
    return text;
}

// Each token must be a number, since the parsed value is dereferenced without a check. The dash
// that rowsOf accepts for NULL has no place here.
std::vector<db::Decimal> decimals(const QString& text) {
    std::vector<db::Decimal> values;
    for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.push_back(*db::parseDecimal(token));
    return values;
}

} // namespace

// These tests call plain functions on values built in memory, so a failure here points to the
// rules themselves and not to the SQL that applies them.
class DecisionTest : public QObject {
    Q_OBJECT

private slots:
    void decidesEveryRow_data();
    void decidesEveryRow();
    void pairsFirstInFirstOut_data();
    void pairsFirstInFirstOut();
};

// Quantities are signed, and so are both parts of a cut: a sell of -60 cut in half reads "-30
// -30".
void DecisionTest::decidesEveryRow_data() {
    QTest::addColumn<QString>("rows"); // in the order read, the walk's order within a side
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("fates"); // one letter per row
    QTest::addColumn<QString>("cut");   // "matched excess", signed, or empty

    // The target is the sell total 120. The 100 fits whole and leaves 20, so the 50 is cut into 20
    // matched and 30 excess. The sell is offset with its whole side, hence the capital O.
    QTest::newRow("buys larger: the second buy cut") << "100 50 -120"
                                                     << "buys larger"
                                                     << "ocO"
                                                     << "20 30";
    QTest::newRow("sells larger: the second sell cut") << "80 -50 -60"
                                                       << "sells larger"
                                                       << "Ooc"
                                                       << "-30 -30";
    // Buys total 180 against 150, and 100 + 50 meets the target exactly. The walk ends without a
    // cut and the 30 stays open.
    QTest::newRow("exact meet: nothing cut, the last buy open") << "100 50 30 -150"
                                                                << "buys larger"
                                                                << "ooxO"
                                                                << "";
    QTest::newRow("the first leg alone crosses the target") << "10 5 -3"
                                                            << "buys larger"
                                                            << "cxO"
                                                            << "3 7";
    QTest::newRow("only buys: every row open, no quantity too") << "10 0 - 5"
                                                                << "only buys"
                                                                << "xxxx"
                                                                << "";
    QTest::newRow("only sells: every row open") << "-10 - -2"
                                                << "only sells"
                                                << "xxx"
                                                << "";
    // 10 against 6 + 4 needs no walk, so both sides are offset whole and the row of 0 goes with
    // them.
    QTest::newRow("equal totals: every row offset") << "10 -6 0 -4"
                                                    << "equal totals"
                                                    << "OOOO"
                                                    << "";
    QTest::newRow("no legs: equal totals of 0, the rows of no quantity offset") << "0 -"
                                                                                << "equal totals"
                                                                                << "OO"
                                                                                << "";
    // Compare the case above: the same kind of rows is offset under equal totals but left alone
    // once one side is walked.
    QTest::newRow("a walk leaves the rows of no quantity untouched") << "10 -4 0 -"
                                                                     << "buys larger"
                                                                     << "cO.."
                                                                     << "4 6";
    // Without the starred 100 the buys total 20 and equal the sells. The 100 is still a buy leg,
    // so it is offset along with its side.
    QTest::newRow("a buy at rate 0 counts in no total") << "100* 20 -20"
                                                        << "equal totals"
                                                        << "OOO"
                                                        << "";
    // The buy total is 0, yet a buy leg exists, so the rule is sells larger and not only sells.
    // With a target of 0 the first sell is cut into 0 matched and -30 excess, and the second stays
    // open.
    QTest::newRow("buys all at rate 0: the first sell cut to nothing") << "100* -30 -40"
                                                                       << "sells larger"
                                                                       << "Ocx"
                                                                       << "0 -30";
    // The 5 is left out of the total that picks the rule, 10 against 8, but the walk does use it
    // up: 8 - 5 leaves 3, so the 10 is cut into 3 and 7.
    QTest::newRow("a walked buy at rate 0 is walked whole") << "5* 10 -8"
                                                            << "buys larger"
                                                            << "ocO"
                                                            << "3 7";
    QTest::newRow("fractional quantities cut exactly") << "10.5 -4.25"
                                                       << "buys larger"
                                                       << "cO"
                                                       << "4.25 6.25";
    // Five thousand million of excess does not fit in 32 bits, so a narrowing step in the walk
    // would show here.
    QTest::newRow("beyond 32 bits") << "6000000000 -1000000000"
                                    << "buys larger"
                                    << "cO"
                                    << "1000000000 5000000000";
}

// The three steps build on each other: inputsOf sorts the rows into legs, decideMatch picks the
// rule from them, and fatesOf applies the plan to the same legs.
void DecisionTest::decidesEveryRow() {
    QFETCH(QString, rows);
    QFETCH(QString, rule);
    QFETCH(QString, fates);
    QFETCH(QString, cut);
    const std::vector<RowRead> read = rowsOf(rows);
    const GroupInputs legs = inputsOf(read);
    const MatchPlan plan = decideMatch(legs.inputs);
    const GroupFates decided = fatesOf(legs.inputs, plan);

    QCOMPARE(ruleName(plan.rule), rule);
    QCOMPARE(fatesByRow(read.size(), legs, decided), fates);
    // An empty expected text means no cut at all, which differs from a cut whose matched part is
    // 0.
    QCOMPARE(decided.cut.has_value(), !cut.isEmpty());
    if (decided.cut)
        QCOMPARE(db::decimalText(decided.cut->matchedPart) + QLatin1Char(' ') +
                     db::decimalText(decided.cut->excess),
                 cut);
    // A cut leg keeps its quantity across its two parts.
    if (decided.cut) {
        // The cut's index counts within its own side, so cutSide has to choose the list before the
        // index can be used.
        const std::vector<db::Decimal>& side =
            *decided.cutSide == Side::Buy ? legs.inputs.buys : legs.inputs.sells;
        QCOMPARE(decided.cut->matchedPart + decided.cut->excess, side[decided.cut->index]);
    }
}

// Both sides are given as positive quantities here, unlike the signed rows above. The numbers in a
// pair are zero-based positions in the buys and sells lists.
void DecisionTest::pairsFirstInFirstOut_data() {
    QTest::addColumn<QString>("buys"); // offset quantities, in pairing order
    QTest::addColumn<QString>("sells");
    QTest::addColumn<QString>("paired"); // "buy-sell quantity; ..."

    // The sell of 120 takes all of the first buy, 100, and the remaining 20 from the second.
    QTest::newRow("one sell against two buys") << "100 20"
                                               << "120"
                                               << "0-0 100; 1-0 20";
    QTest::newRow("a buy across two sells") << "9"
                                            << "4 5"
                                            << "0-0 4; 0-1 5";
    // Passed-over legs still hold their positions: the buy of 5 is number 1, and it pairs 3 with
    // sell 0 and 2 with sell 2.
    QTest::newRow("legs with nothing offset are passed over") << "0 5"
                                                              << "3 0 2"
                                                              << "1-0 3; 1-2 2";
    // A quantity with no counterpart yields no pair, so the expected text is empty and not a line
    // with quantity 0.
    QTest::newRow("one side offset nothing") << "10"
                                             << ""
                                             << "";
    QTest::newRow("fractions") << "1.5 1"
                               << "2.5"
                               << "0-0 1.5; 1-0 1";
}

void DecisionTest::pairsFirstInFirstOut() {
    QFETCH(QString, buys);
    QFETCH(QString, sells);
    QFETCH(QString, paired);
    QStringList lines;
    // The pairs are written in the order returned, so the comparison checks the pairing order as
    // well as the quantities.
    for (const Paired& p : pairOffsets(decimals(buys), decimals(sells)))
        lines << QStringLiteral("%1-%2 %3").arg(p.buy).arg(p.sell).arg(db::decimalText(p.quantity));
    QCOMPARE(lines.join(QStringLiteral("; ")), paired);
}

QTEST_GUILESS_MAIN(DecisionTest)
#include "test_decision.moc"
