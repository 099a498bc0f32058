// A Process run over the sample database (brenvik demo), April 2022, checked on its hand-placed pairs.
#include "db/sqlite/SqliteBackend.h"
#include "process/ProcessRun.h"
#include "process/TradeMaster.h"
#include "sample/SampleCases.h"
#include "sample/SampleDatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;
namespace cases = sample::cases;

// One run, made in initTestCase(), serves all the tests. They only read its tables and its
// summary, and a test that changed rows would disturb those after it.
class TestProcessSample : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void flagsTheHandPlacedPairs_data();
    void flagsTheHandPlacedPairs();
    void leavesNoRowUnflaggedAndKeepsEveryQuantity();

private:
    // Declared before the connection and therefore destroyed after it, so the database is closed
    // before its folder is removed. BRENVIK_TEST_TMP, when set, replaces the system's temporary
    // folder.
    QTemporaryDir dir_{qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath()) + "/brenvik-sample-XXXXXX"};
    std::unique_ptr<db::Connection> connection_;
    process::ProcessSummary summary_;
};

void TestProcessSample::initTestCase() {
    // A failure in initTestCase() makes QtTest skip the test functions, so none of them meets a
    // null connection.
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath("sample.db");
    sample::createSampleDatabase(path);
    connection_ = std::make_unique<db::Connection>(db::sqlite::openBackend(path));
    process::RunContext context(*connection_, "01-04-2022", "30-04-2022");
    summary_ = process::ProcessRun().run(context);
}

void TestProcessSample::flagsTheHandPlacedPairs_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("scrip");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("zero-sum pair: all 'DL', its 'NN' buy too")
        << cases::zeroSumClient << cases::zeroSumScrip
        << QStringList{"04-04 100 DL", "06-04 50 DL", "12-04 -150 DL"};
    QTest::newRow("one-sided pair: all 'SP'")
        << cases::oneSidedClient << cases::oneSidedScrip << QStringList{"05-04 20 SP", "19-04 30 SP"};
    // The 'NN' sell of 10 takes no part in the matching. The sell of 150 uses the buy of 100 and
    // 50 of the buy of 200; with the 10 counted, the cut would fall at 60 and 140.
    QTest::newRow("crossing pair: the 200 cut into 50 'DL' and 150 'SP'")
        << cases::crossingClient << cases::crossingScrip
        << QStringList{"01-04 100 DL", "07-04 50 DL", "07-04 150 SP", "08-04 -10 NN", "11-04 -150 DL"};
    // The buy of 100 covers the sell of 60 and 40 of the sell of 80.
    QTest::newRow("sells larger: the -80 cut into -40 'DL' and -40 'SP'")
        << cases::sellsLargerClient << cases::sellsLargerScrip
        << QStringList{"04-04 100 DL", "12-04 -60 DL", "25-04 -40 DL", "25-04 -40 SP"};
    // The cut keeps the quantity here too: 0 and -60 add up to the sell's -60, and the part of 0
    // stays as a row of its own.
    QTest::newRow("buy at rate 0: the sell is cut to 0 'DL' and -60 'SP'")
        << cases::zeroRateClient << cases::zeroRateScrip
        << QStringList{"08-04 100 DL", "20-04 0 DL", "20-04 -60 SP"};
    // A single quote ends an SQL text unless it is doubled, so this client is found and flagged
    // only if the statements escape it.
    QTest::newRow("quote in the client code") << cases::quoteClient << cases::quoteScrip
                                              << QStringList{"04-04 25 DL", "04-04 15 SP", "13-04 -25 DL"};
    QTest::newRow("fund_flag 'N' sell not taken")
        << cases::fundFlagClient << cases::fundFlagScrip << QStringList{"05-04 50 SP"};
    // The day's buys are staged as one row of 25, apart from the day's sell of 20, and that row is
    // then cut into 20 and 5.
    QTest::newRow("two buys of one day staged as one row")
        << cases::sameDayClient << cases::sameDayScrip
        << QStringList{"21-04 -20 DL", "21-04 20 DL", "21-04 5 SP"};
    QTest::newRow("pair traded in May only: not staged")
        << cases::mayOnlyClient << cases::mayOnlyScrip << QStringList{};
    QTest::newRow("client missing from partymst: not staged")
        << cases::missingPartyClient << cases::missingPartyScrip << QStringList{};
}

void TestProcessSample::flagsTheHandPlacedPairs() {
    QFETCH(QString, client);
    QFETCH(QString, scrip);
    QFETCH(QStringList, expected);
    QCOMPARE(test::pairRows(*connection_, "TRN_JDFLAG2", client, scrip), expected);
    QCOMPARE(test::pairRows(*connection_, "TRN_JDFLAG2_30042022", client, scrip), expected);
}

void TestProcessSample::leavesNoRowUnflaggedAndKeepsEveryQuantity() {
    QCOMPARE(summary_.pairs.skipped, std::size_t(0));
    QCOMPARE(summary_.pairs.flagged, summary_.pairs.listed);
    // Guards against an empty or tiny sample, for which the two comparisons above would hold
    // without proving much.
    QVERIFY(summary_.pairs.listed > 100);
    db::ResultSet unflagged =
        connection_->query("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2 WHERE JDFLAG1 IS NULL");
    QCOMPARE(unflagged.field(0).toText(), "0");

    // Per pair, the staged and cut rows carry what the period's taken trades of known clients carry.
    db::ResultSet differing = connection_->query(
        "SELECT COUNT(*) FROM (SELECT TRN_CLIENTCD, TRN_SCRIP, SUM(TRN_QTY) q FROM SYSADM.TRN_JDFLAG2 "
        "GROUP BY TRN_CLIENTCD, TRN_SCRIP) s LEFT JOIN (SELECT TRN_CLIENTCD, TRN_SCRIP, SUM(TRN_QTY) q "
        "FROM SYSADM.TRNMAST_GREEK, SYSADM.partymst WHERE TRN_CLIENTCD = par_code GROUP BY TRN_CLIENTCD, "
        "TRN_SCRIP) t USING (TRN_CLIENTCD, TRN_SCRIP) WHERE t.q IS NULL OR t.q <> s.q");
    QCOMPARE(differing.field(0).toText(), "0");
}

QTEST_GUILESS_MAIN(TestProcessSample)
#include "test_process_sample.moc"
