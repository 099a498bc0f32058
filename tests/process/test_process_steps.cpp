// The runner of the Process steps: order, the context of a failure, a stop, a step put in another's place.
#include "db/DbError.h"
#include "process/ProcessRun.h"
#include "process/SnapshotStep.h"
#include "process/TradeMaster.h"

#include <QTest>

using namespace brenvik;

class TestProcessSteps : public QObject {
    Q_OBJECT

private slots:
    void aFailureNamesWhatTheStepWasDoingOnce_data();
    void aFailureNamesWhatTheStepWasDoingOnce();
    void aStepTakesThePlaceOfThePairs();
    void aStopEndsTheRunThere();
    void aStepRunsAlone();
};

namespace {

const QString april1 = QStringLiteral("01-04-2022");
const QString april30 = QStringLiteral("30-04-2022");

// A1/ZS sums to 100 - 100 = 0 and is flagged by the marking. B2/CR sums to 100 - 120 = -20, so it
// is the one pair left for the pairs step.
void buildTrades(test::TestDatabase& database) {
    test::createTradeTables(database, {"A1", "B2"});
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"}});
}

// Records that it ran, and fails or stops the run when asked to.
class MarkerStep final : public process::ProcessStep {
public:
    MarkerStep(QStringList& ran, QString name, bool fails = false, bool stops = false)
        : ran_(ran)
        , name_(std::move(name))
        , fails_(fails)
        , stops_(stops) {}
    QString doing(const process::RunContext&) const override { return name_; }
    // The name is recorded before a failure or stop, so the list shows each step that was started,
    // not just those that finished.
    void run(process::RunContext& context) override {
        ran_.append(name_);
        if (fails_)
            context.connection.execute("select * from SYSADM.no_such_table");
        // Written on each run, so a marker that does not stop also sets the flag back to false.
        context.summary.stopped = stops_;
    }

private:
    // Held by reference: the test's list must outlive the step.
    QStringList& ran_;
    QString name_;
    bool fails_;
    bool stops_;
};

} // namespace

void TestProcessSteps::aFailureNamesWhatTheStepWasDoingOnce_data() {
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("message");
    // Two trades have a quantity of 100, one for each client, so both get a text where a number
    // belongs.
    QTest::newRow("trades' values") << "UPDATE SYSADM.trnmast SET TRN_QTY = 'ten' WHERE TRN_QTY = 100"
                                    << "Failed checking the period's trades in SYSADM.trnmast:\n";
    QTest::newRow("snapshot: a view in its place cannot be dropped as a table")
        << "CREATE VIEW SYSADM.TRNMAST_GREEK AS SELECT 1 x"
        << "Failed taking the snapshot SYSADM.TRNMAST_GREEK:\n";
    // The snapshot reads trnmast alone and still succeeds; the staging statement is the first to
    // join partymst.
    QTest::newRow("staging table") << "DROP TABLE SYSADM.partymst"
                                   << "Failed building the staging table SYSADM.TRN_JDFLAG2:\n";
    // The steps before the flagging get by without the sequence, so the failure surfaces at B2/CR,
    // the only pair the marking leaves.
    QTest::newRow("a pair: named by the flagging alone") << "DROP SEQUENCE SYSADM.sysdbsequence"
                                                         << "Failed flagging client B2, scrip CR:\n";
}

void TestProcessSteps::aFailureNamesWhatTheStepWasDoingOnce() {
    QFETCH(QString, breakage);
    QFETCH(QString, message);
    test::TestDatabase database;
    buildTrades(database);
    database.run({breakage});
    process::RunContext context(database.connection(), april1, april30);
    try {
        process::ProcessRun().run(context);
        QFAIL("the run did not fail");
    } catch (const db::DbError& error) {
        // Only the start is compared, because the database's own error text follows the line
        // break.
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        // One entry means that the step and the runner did not both add their description to the
        // same error.
        QCOMPARE(error.context().size(), 1);
    }
}

void TestProcessSteps::aStepTakesThePlaceOfThePairs() {
    test::TestDatabase database;
    buildTrades(database);
    QStringList ran;
    process::RunContext context(database.connection(), april1, april30);
    // describedSteps() puts the marker where the pairs step would be and keeps the other steps, so
    // the run still marks, and still archives at the end.
    const process::ProcessSummary summary =
        process::ProcessRun(process::describedSteps(std::make_unique<MarkerStep>(ran, "pairs in bulk")))
            .run(context);

    QCOMPARE(ran, QStringList{"pairs in bulk"});
    QCOMPARE(summary.groupsMarked, std::size_t(1)); // the steps before it ran
    QCOMPARE(summary.pairs.listed, std::size_t(0)); // the described pairs step did not
    QCOMPARE(summary.archiveTable, "SYSADM.TRN_JDFLAG2_30042022");
    // The marker flags nothing, so B2/CR's buy and sell rows reach the archive with their flags
    // still NULL.
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022 WHERE JDFLAG1 IS NULL"), "2");
}

// No trade tables are built, since these markers send no SQL.
void TestProcessSteps::aStopEndsTheRunThere() {
    test::TestDatabase database;
    QStringList ran;
    process::ProcessSteps steps;
    steps.push_back(std::make_unique<MarkerStep>(ran, "first"));
    steps.push_back(std::make_unique<MarkerStep>(ran, "stops", false, true));
    steps.push_back(std::make_unique<MarkerStep>(ran, "never"));
    process::RunContext context(database.connection(), april1, april30);
    QVERIFY(process::ProcessRun(std::move(steps)).run(context).stopped);
    // The inner brackets keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(ran, (QStringList{"first", "stops"}));
}

void TestProcessSteps::aStepRunsAlone() {
    test::TestDatabase database;
    buildTrades(database);
    // Starting on 03-04-2022 leaves out B2's trade of 01-04-2022 and keeps the one made on the
    // from-date itself, which gives the 3 rows expected below.
    process::RunContext context(database.connection(), "03-04-2022", april30);
    process::SnapshotStep().run(context);
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK"), "3");
}

QTEST_GUILESS_MAIN(TestProcessSteps)
#include "test_process_steps.moc"
