// Both engines tell the same events in the same order for the same groups: a crossing group, one with a
// NULL key column, one with sells only and one with equal totals, on a real file, walked whole or stopped
// between groups. The decisions they hand over name the same groups in the same order, skipped one among
// them, and the tables they leave are the same.
#include "db/Value.h"
#include "flagging/ContractTables.h"
#include "flagging/GroupEngine.h"
#include "flagging/Segment.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace brenvik;

namespace {

const QString table = QStringLiteral("FOTRADES");

void writeGroups(test::TestDatabase& db) {
    using test::flagging::Contract;
    test::flagging::createContractTable(db, table);
    test::flagging::insertContractRows(db, table, Contract{"C01", "ABC", "CE", "500"},
                                       "1 10 -; 2 -4 -; 3 -8 -");
    test::flagging::insertContractRows(db, table, Contract{"C02", "ABC", "CE", ""}, "1 5 -");
    test::flagging::insertContractRows(db, table, Contract{"C03", "ABC", "CE", "500"}, "1 -6 -");
    test::flagging::insertContractRows(db, table, Contract{"C04", "ABC", "CE", "500"}, "1 7 -; 2 -7 -");
}

QString keyText(const std::vector<db::Value>& key) {
    QStringList texts;
    for (const db::Value& value : key)
        texts.append(value.isNull() ? QStringLiteral("NULL") : value.toText());
    return texts.join(QLatin1Char('/'));
}

// Every event as a line, the decisions apart (the bulk engine hands them over a batch at a time).
class Recorder final : public flagging::GroupEvents {
public:
    explicit Recorder(std::size_t stopAfter)
        : stopAfter_(stopAfter) {}
    QStringList events;
    QStringList decisions;
    std::size_t listedTotal = 0;
    int listedTimes = 0;

    void listed(std::size_t total) override {
        listedTotal = total;
        ++listedTimes;
    }
    void groupStarted(const QStringList& key) override { events << "started " + key.join(QLatin1Char('/')); }
    void skipped(const std::vector<db::Value>& key) override { events << "skipped " + keyText(key); }
    void finished(std::size_t done) override { events << QStringLiteral("finished %1").arg(done); }
    bool stopAsked() override {
        events << QStringLiteral("stop?");
        return stopAfter_ != 0 && events.count(QStringLiteral("stop?")) == int(stopAfter_);
    }
    void decided(std::vector<flagging::ReportedGroup>&& groups) override {
        for (const flagging::ReportedGroup& group : groups) {
            QStringList rows;
            for (const auto* legs : {&group.buyRows, &group.sellRows})
                for (const db::Value& row : *legs)
                    rows << row.toText();
            decisions << keyText(group.key) + (group.skipped ? QStringLiteral(" skipped")
                                                             : QStringLiteral(" rule %1 cut %2 legs %3")
                                                                   .arg(int(group.plan.rule))
                                                                   .arg(group.plan.crossing.has_value())
                                                                   .arg(rows.join(QLatin1Char(','))));
        }
        spent_ = std::move(groups);
    }
    std::vector<flagging::ReportedGroup> spent() override { return std::exchange(spent_, {}); }

private:
    const std::size_t stopAfter_;
    std::vector<flagging::ReportedGroup> spent_;
};

struct Run {
    Recorder events;
    flagging::GroupTally tally;
    QString rows;
};

const flagging::EventsWanted wanted{true, flagging::DecisionsKept{true, true}};

void runEngine(bool bulk, Run& run) {
    test::TestDatabase db;
    writeGroups(db);
    db::Connection& connection = db.connection();
    const flagging::FlaggingContext context{connection, [] { return test::flagging::reportTag; }};
    if (bulk) {
        flagging::BulkEngine engine(connection, flagging::derivatives::derivativesBulkSegment(table),
                                    test::flagging::reportTag, {2, 3600 * 1000});
        run.tally = engine.flagAll(run.events, wanted);
    } else {
        db::ResultSet list =
            connection.query(flagging::groupsToFlagQuery(flagging::contractSegment(), table));
        flagging::DescribedEngine engine(
            context, list, [](const flagging::FlaggingContext& c, const QStringList& k) {
                return flagging::derivatives::setBFlag2(c, table, k[0], k[1], k[2], k[3]);
            });
        run.tally = engine.flagAll(run.events, wanted);
    }
    run.rows = test::flagging::rowsText(connection,
                                        "select clientcode, STRIKEPRICE, trn_qty, jdflag1 from SYSADM." +
                                            table + " order by clientcode, STRIKEPRICE, trn_qty, jdflag1");
}

} // namespace

class TestGroupEngines : public QObject {
    Q_OBJECT

private slots:
    void bothEnginesTellTheSameEventsInOrder_data() {
        QTest::addColumn<std::size_t>("stopAfter");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("decisions");
        const QStringList all = {
            "started C01/ABC/CE/500", "finished 1", "stop?", "skipped C02/ABC/CE/NULL", "finished 2", "stop?",
            "started C03/ABC/CE/500", "finished 3", "stop?", "started C04/ABC/CE/500",  "finished 4"};
        // Rules by number: 1 sells only, 2 equal totals, 4 sells larger; the legs by row identifier.
        const QStringList decided = {"C01/ABC/CE/500 rule 4 cut 1 legs 1,2,3", "C02/ABC/CE/NULL skipped",
                                     "C03/ABC/CE/500 rule 1 cut 0 legs 5",
                                     "C04/ABC/CE/500 rule 2 cut 0 legs 6,7"};
        QTest::newRow("walked whole") << std::size_t(0) << all << decided;
        QTest::newRow("stopped after the first group")
            << std::size_t(1) << all.mid(0, 3) << decided.mid(0, 1);
        QTest::newRow("stopped after the skipped group")
            << std::size_t(2) << all.mid(0, 6) << decided.mid(0, 2);
    }
    void bothEnginesTellTheSameEventsInOrder() {
        QFETCH(std::size_t, stopAfter);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, decisions);
        Run described{Recorder(stopAfter), {}, {}};
        Run bulk{Recorder(stopAfter), {}, {}};
        runEngine(false, described);
        runEngine(true, bulk);

        for (const Run* run : {&described, &bulk}) {
            QCOMPARE(run->events.events, expected);
            QCOMPARE(run->events.decisions, decisions);
            QCOMPARE(run->tally.stopped, stopAfter != 0);
            QCOMPARE(run->tally.skipped, std::size_t(stopAfter == 1 ? 0 : 1));
            QCOMPARE(run->tally.flagged, std::size_t(stopAfter == 0 ? 3 : 1));
            QCOMPARE(run->tally.legsCut, std::size_t(1));
        }
        // The count once, before the first group from the list; beside the walk in bulk on this file, so
        // a stopped bulk run may end before it is in, and knows only the groups it reached.
        QCOMPARE(described.events.listedTimes, 1);
        QCOMPARE(described.events.listedTotal, std::size_t(4));
        QCOMPARE(described.tally.listed, std::size_t(4));
        QVERIFY(bulk.events.listedTimes <= 1);
        if (bulk.tally.counted) {
            QCOMPARE(bulk.events.listedTimes, 1);
            QCOMPARE(bulk.tally.listed, std::size_t(4));
        } else {
            QVERIFY(stopAfter != 0);
            QCOMPARE(bulk.tally.listed, stopAfter);
        }
        QCOMPARE(bulk.rows, described.rows);
    }
};

QTEST_GUILESS_MAIN(TestGroupEngines)
#include "test_group_engines.moc"
