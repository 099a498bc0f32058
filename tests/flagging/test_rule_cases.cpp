// The matching's rule cases, once, run on each segment's table through its own flagging of one group: a
// row's flag is written by its fate (o offset, x open, - unflagged) and compared through the segment's
// codes, so the three segments are held to the same rules. Each segment's own cases (the cash reset, the
// dated reset, the split's columns) stay with its tests.

#include "flagging/CashTable.h"
#include "flagging/ContractTables.h"

#include "flagging/Segment.h"
#include "flagging/cash/CashFlagging.h"
#include "flagging/commodity/CommodityFlagging.h"
#include "flagging/derivatives/DerivativesFlagging.h"

#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;

namespace {

// Picks the table and the flagging call a data row runs against. Cash takes its own path through
// the test, while derivatives and commodity share one, with the same contract flags and key, and
// differ only in table name and function called.
enum class SegmentTable { Cash, Derivatives, Commodity };

// Turns a fate letter into the code the segment writes. Text other than o and x comes back
// unchanged, which is how "-" stays the mark of an unflagged row in both the inserted and the
// expected rows.
QString codeOf(const QString& fate, const brenvik::flagging::GroupFlags& flags) {
    if (fate == QLatin1String("o"))
        return QString::fromLatin1(flags.offset);
    if (fate == QLatin1String("x"))
        return QString::fromLatin1(flags.open);
    return fate;
}

// Rows ("day qty fate") or expected rows ("qty fate") with the fates as the segment's codes; the cash rows
// at a market rate of 10.
QString withCodes(const QString& rows, const brenvik::flagging::GroupFlags& flags, bool cash) {
    // Only the last field of a row is translated, so a "-" standing for a missing quantity is
    // kept. With cash set, "1 10 -" becomes "1 10 10 -": day, quantity, rate, flag. Expected rows
    // have no day and no rate, so they must be passed with cash false even for the cash segment.
    QStringList result;
    for (const QString& row : rowTexts(rows)) {
        QStringList f = row.split(QLatin1Char(' '));
        f.last() = codeOf(f.last(), flags);
        if (cash)
            f.insert(2, QStringLiteral("10"));
        result << f.join(QLatin1Char(' '));
    }
    return result.join(QStringLiteral("; "));
}

} // namespace

class RuleCasesTest : public QObject {
    Q_OBJECT

private slots:
    void everySegmentFollowsTheRules_data();
    void everySegmentFollowsTheRules();
};

void RuleCasesTest::everySegmentFollowsTheRules_data() {
    QTest::addColumn<SegmentTable>("segment");
    QTest::addColumn<QString>("rows");     // "day qty fate" in the order inserted
    QTest::addColumn<QString>("expected"); // "qty fate" in the same order, remainder rows last
    // The walk takes legs of the larger side by trade date until the smaller side's total is met.
    // In the first case buys are 22 and sells 12: the buy of 10 is offset whole, the buy of 5
    // keeps 2 as offset and its other 3 become a new open row, and the buy of 7 stays open.
    const QList<std::tuple<const char*, const char*, const char*>> cases = {
        {"buys larger, the second buy cut", "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -",
         "10 o; 2 o; 7 x; -8 o; -4 o; 3 x"},
        {"sells larger, the second sell cut", "1 6 -; 1 -4 -; 2 -5 -", "6 o; -4 o; -2 o; -3 x"},
        {"exact meet: no cut, the later buy open", "1 4 -; 2 6 -; 3 5 -; 4 -10 -", "4 o; 6 o; 5 x; -10 o"},
        {"legs walked in trade-date order", "3 5 -; 1 4 -; 2 6 -; 4 -10 -", "5 x; 4 o; 6 o; -10 o"},
        {"the first leg alone crosses the target", "1 10 -; 2 5 -; 3 -3 -", "3 o; 5 x; -3 o; 7 x"},
        {"only buys: every unflagged row open, no quantity too", "1 10 -; 2 0 -; 3 - -", "10 x; 0 x; - x"},
        {"only sells: every unflagged row open", "1 -10 -; 2 0 -; 3 - -", "-10 x; 0 x; - x"},
        {"no legs: the rows of no quantity offset", "1 0 -; 2 - -", "0 o; - o"},
        {"equal totals: every unflagged row offset", "1 10 -; 2 -6 -; 3 -4 -; 4 0 -",
         "10 o; -6 o; -4 o; 0 o"},
        {"a walk leaves the rows of no quantity unflagged", "1 10 -; 2 -4 -; 3 0 -; 4 - -",
         "4 o; -4 o; 0 -; - -; 6 x"},
        {"rows left open before take no part", "1 10 x; 3 -3 -; 4 2 -", "10 x; -2 o; 2 o; -1 x"},
        {"fractional crossing leg cut into two exact pieces", "1 10.5 -; 2 -4.25 -",
         "4.25 o; -4.25 o; 6.25 x"},
        {"quantities beyond 32 bits", "1 6000000000 -; 2 -1000000000 -",
         "1000000000 o; -1000000000 o; 5000000000 x"},
    };
    // Crosses the 13 cases with the three segments into 39 data rows, each named by segment and
    // case so that a failure shows which segment departs from the rule.
    for (const auto& [segment, name] :
         {std::pair{SegmentTable::Cash, "cash"}, std::pair{SegmentTable::Derivatives, "derivatives"},
          std::pair{SegmentTable::Commodity, "commodity"}})
        for (const auto& [what, rows, expected] : cases)
            QTest::addRow("%s: %s", name, what)
                << segment << QString::fromLatin1(rows) << QString::fromLatin1(expected);
}

void RuleCasesTest::everySegmentFollowsTheRules() {
    QFETCH(SegmentTable, segment);
    QFETCH(QString, rows);
    QFETCH(QString, expected);
    test::TestDatabase db;
    Window window(db.connection());
    if (segment == SegmentTable::Cash) {
        const brenvik::flagging::GroupFlags flags = brenvik::flagging::cashSegment().flags;
        createStagingTable(db);
        insertRows(db, "C01", "INFY", withCodes(rows, flags, true));
        const QString group = " from SYSADM.TRN_JDFLAG2 where TRN_CLIENTCD='C01' and TRN_SCRIP='INFY'";
        // Taken before flagging, because a cut rewrites one row and adds another. The total must
        // come out the same, as when 10.5 is split into 4.25 and 6.25.
        const db::Decimal before = exactSum(db.connection(), "select trn_qty" + group);
        brenvik::flagging::cash::cap_setBFlag2(window.context, "TRN_JDFLAG2", "C01", "INFY");
        // Row identifier order keeps the rows as they were inserted and puts a cut's remainder
        // last, the order the expected texts are written in.
        QCOMPARE(rowsText(db.connection(), "select trn_qty, jdflag1" + group + " order by rowid"),
                 withCodes(expected, flags, false));
        QCOMPARE(db::decimalText(exactSum(db.connection(), "select trn_qty" + group)),
                 db::decimalText(before));
        // The cash group has been checked in full here; what follows is for the contract tables
        // only.
        return;
    }
    const brenvik::flagging::GroupFlags flags = brenvik::flagging::contractSegment().flags;
    const QString table =
        segment == SegmentTable::Commodity ? QStringLiteral("COMMTRADES") : QStringLiteral("DERIV");
    const Contract c;
    // The callback makes the one call that differs between the two contract segments, so the rows
    // going in and the rows expected are identical for both.
    verifyContractCall(db, table, c, c, withCodes(rows, flags, false), withCodes(expected, flags, false),
                       QString(), [&](const brenvik::flagging::FlaggingContext& context, const Contract& k) {
                           if (segment == SegmentTable::Commodity)
                               brenvik::flagging::commodity::CommsetBFlag2(context, table, k.client, k.scrip,
                                                                           k.optiontype, k.strike, 1);
                           else
                               brenvik::flagging::derivatives::setBFlag2(context, table, k.client, k.scrip,
                                                                         k.optiontype, k.strike);
                       });
}

QTEST_GUILESS_MAIN(RuleCasesTest)
#include "test_rule_cases.moc"
