// Each segment's described statements against the segment's one description: the codes they set by what
// each statement means, the key columns they name, the order of their leg lists, the buy total's rate
// rule; and the Process run's pair list against the cash segment's groups to flag.

#include "flagging/ContractStatements.h"
#include "flagging/Segment.h"
#include "flagging/cash/CashFlagging.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "process/ProcessStatements.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using namespace brenvik;
using namespace brenvik::flagging;

namespace {

using Make = std::function<std::unique_ptr<GroupStatements>(const FlaggingContext&)>;

// The codes a statement sets, in order.
QStringList codesSet(const QString& sql) {
    static const QRegularExpression set(QStringLiteral("set jdflag1='(\\w+)'"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList codes;
    for (auto it = set.globalMatch(sql); it.hasNext();)
        codes << it.next().captured(1);
    return codes;
}

bool names(const QString& sql, const QString& column) {
    return sql.contains(column, Qt::CaseInsensitive);
}

} // namespace

class SegmentCodesTest : public QObject {
    Q_OBJECT

private slots:
    void statementsCarryTheSegmentsCodes_data();
    void statementsCarryTheSegmentsCodes();
    void thePairListIsTheCashGroupsToFlag();
};

void SegmentCodesTest::statementsCarryTheSegmentsCodes_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("segment"); // "cash", "contract" or a trade date
    QTest::newRow("cash") << Make([](const FlaggingContext& c) {
        return cash::cashStatements(c, QStringLiteral("TRN_JDFLAG2"), QStringLiteral("C1"),
                                    QStringLiteral("S1"));
    }) << "cash";
    QTest::newRow("derivatives and commodity, every trade date")
        << Make([](const FlaggingContext&) -> std::unique_ptr<GroupStatements> {
               return std::make_unique<ContractStatements>(
                   QStringLiteral("DERIV_TRADES"),
                   ContractKey::quoted(QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("CE"),
                                       QStringLiteral("500")),
                   [](const QString&, const db::Decimal&) {});
           })
        << "contract";
    QTest::newRow("derivatives on one trade date") << Make([](const FlaggingContext& c) {
        return derivatives::datedStatements(c, QStringLiteral("DERIV_TRADES"), QStringLiteral("02-04-2022"),
                                            QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("CE"),
                                            QStringLiteral("500"));
    }) << "02-04-2022";
}

void SegmentCodesTest::statementsCarryTheSegmentsCodes() {
    QFETCH(Make, make);
    QFETCH(QString, segment);
    test::TestDatabase db;
    const FlaggingContext context{db.connection(), [] { return QStringLiteral("-"); }};
    const std::unique_ptr<GroupStatements> statements = make(context);
    const Segment described = segment == QLatin1String("cash")       ? cashSegment()
                              : segment == QLatin1String("contract") ? contractSegment()
                                                                     : contractSegment(segment);
    const QString offset = QString::fromLatin1(described.flags.offset);
    const QString open = QString::fromLatin1(described.flags.open);

    // Left open: a group on one side only, the walked side's legs past the target.
    for (Side side : {Side::Buy, Side::Sell}) {
        QCOMPARE(codesSet(statements->oneSidedGroup(side)), QStringList{open});
        QCOMPARE(codesSet(statements->finish(side)), QStringList{open});
    }
    // Offset: equal totals, the smaller side whole, a walked leg whole or cut.
    QCOMPARE(codesSet(statements->equalTotals()), QStringList{offset});
    for (Side side : {Side::Buy, Side::Sell}) {
        QCOMPARE(codesSet(statements->smallerSideWhole(side)), QStringList{offset});
        QCOMPARE(codesSet(statements->cut(side, QStringLiteral("7"), QStringLiteral("3"))),
                 QStringList{offset});
    }
    QCOMPARE(codesSet(statements->legWhole(QStringLiteral("7"))), QStringList{offset});
    // A reset sets no code; the cash reset clears the offset code where the rate is not 0.
    for (const QString& reset : statements->resets()) {
        QVERIFY(codesSet(reset).isEmpty());
        if (segment == QLatin1String("cash"))
            QVERIFY(reset.contains(QStringLiteral("jdflag1='") + offset + QLatin1Char('\'')));
    }

    // Every statement on the group names its key; the leg lists go in the order of the date column.
    const QStringList grouped = {statements->total(Side::Buy),
                                 statements->total(Side::Sell),
                                 statements->legs(Side::Buy),
                                 statements->legs(Side::Sell),
                                 statements->oneSidedGroup(Side::Buy),
                                 statements->equalTotals(),
                                 statements->smallerSideWhole(Side::Sell),
                                 statements->finish(Side::Buy)};
    for (const QString& sql : grouped)
        for (const QString& column : described.keyColumns)
            QVERIFY2(names(sql, column), qPrintable(column + QStringLiteral(" in ") + sql));
    for (Side side : {Side::Buy, Side::Sell})
        QVERIFY(names(statements->legs(side), QStringLiteral("order by ") + described.dateColumn));
    // The buy total leaves out buys at rate 0 exactly where the segment says so; the sell total never does.
    QCOMPARE(names(statements->total(Side::Buy), described.rateColumn + QStringLiteral(" <>0")),
             !described.rateZeroBuysCount);
    QVERIFY(!names(statements->total(Side::Sell), described.rateColumn));
}

void SegmentCodesTest::thePairListIsTheCashGroupsToFlag() {
    const Segment cash = cashSegment();
    const QString pairs = process::statements::unflaggedPairs();
    QVERIFY(names(pairs, cash.groupsToFlag));
    for (const QString& column : cash.keyColumns)
        QVERIFY(names(pairs, column));
}

QTEST_GUILESS_MAIN(SegmentCodesTest)
#include "test_segment_codes.moc"
