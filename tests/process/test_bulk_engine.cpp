// The bulk engine against the described statements on the cash segment: on the same database the staging
// table after a bulk run equals the described run's row for row and column for column (flags, quantities,
// remainder rows with their serial numbers, report tags and copied columns), and so do the sequence and
// what the run reports.
#include "db/Quoting.h"
#include "db/sqlite/SqliteBackend.h"
#include "process/BulkSteps.h"
#include "process/DatesStep.h"
#include "process/MarkingStep.h"
#include "process/PairsStep.h"
#include "process/ProcessRun.h"
#include "process/SnapshotStep.h"
#include "process/StagingStep.h"
#include "sample/SampleDatabase.h"
#include "sample/TradeTables.h"
#include "support/TableDump.h"
#include "support/TestDatabase.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

namespace {

const QString fromDate = QStringLiteral("01-04-2022");
const QString toDate = QStringLiteral("30-04-2022");

QString literal(const QString& text) {
    return db::quotedLiteral(text);
}

// A quantity as a random book has them: mostly small whole numbers, some fractional, some beyond 32 bits.
QString quantity(QRandomGenerator& random) {
    const int kind = random.bounded(20);
    const qint64 whole = 1 + random.bounded(200);
    if (kind == 0)
        return QString::number(whole) + QStringLiteral(".5");
    if (kind == 1)
        return QString::number(whole) + QStringLiteral(".25");
    if (kind == 2)
        return QString::number(5000000000LL + whole);
    return QString::number(whole);
}

QString rate(QRandomGenerator& random) {
    const int kind = random.bounded(10);
    return kind == 0 ? QStringLiteral("0") : kind == 1 ? QStringLiteral("NULL") : QStringLiteral("10.5");
}

// A cash trade master over April 2022: pairs traded on both sides, on one side only, with equal totals
// and summing to zero, codes with quotes and an empty one, a client missing from the client master.
void writeTradeMaster(test::TestDatabase& db, quint32 seed, int pairs) {
    QRandomGenerator random(seed);
    db.run({sample::tradeMasterTable(), sample::partyMasterTable()});
    const QStringList clients = {"C1", "C2", "C3", "O'NEIL", "", "C6", "NOPARTY"};
    const QStringList scrips = {"S1", "S2", "A'B", "S4"};
    for (const QString& client : clients)
        if (client != QLatin1String("NOPARTY"))
            db.run({"insert into SYSADM.partymst values (" + literal(client) + ", 'x')"});
    auto trade = [&](const QString& client, const QString& scrip, const QString& qty, const QString& rate) {
        const int day = 1 + random.bounded(28);
        db.run({QStringLiteral("insert into SYSADM.trnmast (fund_flag, TRN_DATE, TRN_CLIENTCD, TRN_SCRIP, "
                               "TRN_QTY, TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE) values (%1, "
                               "TO_DATE('%2-04-2022','DD-MM-YYYY'), %3, %4, %5, %6, %7, %8)")
                    .arg(random.bounded(20) == 0 ? "'N'" : "'Y'")
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(literal(client), literal(scrip), qty, rate, QStringLiteral("9.75"),
                         random.bounded(5) == 0 ? "'NN'" : "'DL'")});
    };
    for (int p = 0; p < pairs; ++p) {
        const QString client = clients[random.bounded(clients.size())];
        const QString scrip = scrips[random.bounded(scrips.size())];
        const int kind = random.bounded(5);
        const int legs = 1 + random.bounded(6);
        for (int l = 0; l < legs; ++l) {
            const QString q = quantity(random);
            const bool sell = kind == 1 ? false : kind == 2 ? true : random.bounded(2) == 0;
            trade(client, scrip, sell ? "-" + q : q, rate(random));
            if (kind >= 3) // the same quantity on the other side: equal totals, or a sum of zero
                trade(client, scrip, sell ? q : "-" + q, kind == 3 ? rate(random) : QStringLiteral("10.5"));
        }
    }
}

// Flags and values a staging table can hold before the pairs are walked: 'DL' rows at a market rate (the
// reset takes them back) and at rate 0, 'SP' and 'NN' rows, rates and quantities of 0 and NULL, NULL codes.
void unsettleStagingTable(test::TestDatabase& db, quint32 seed) {
    QRandomGenerator random(seed ^ 0x5eed);
    static const QStringList changes = {"JDFLAG1='DL'",      "JDFLAG1='DL', TRN_MKTRATE=0",
                                        "JDFLAG1='SP'",      "JDFLAG1='NN'",
                                        "TRN_MKTRATE=NULL",  "TRN_MKTRATE=0",
                                        "TRN_QTY=NULL",      "TRN_QTY=0",
                                        "TRN_CLIENTCD=NULL", "TRN_SCRIP=NULL"};
    db::ResultSet rows = db.connection().query("select rowid from SYSADM.TRN_JDFLAG2 order by rowid");
    QStringList statements;
    for (; !rows.isEOF(); rows.MoveNext()) {
        const int pick = random.bounded(30);
        if (pick < changes.size())
            statements.append("update SYSADM.TRN_JDFLAG2 set " + changes[pick] +
                              " where rowid=" + rows.field(0).toText());
    }
    db.run(statements);
}

process::ProcessSteps steps(std::initializer_list<process::ProcessStep*> list) {
    process::ProcessSteps result;
    for (process::ProcessStep* step : list)
        result.emplace_back(step);
    return result;
}

QString summaryText(const process::ProcessSummary& s) {
    return QStringLiteral("marked %1, listed %2, flagged %3, skipped %4, cut %5, archive %6")
        .arg(s.groupsMarked)
        .arg(s.pairs.listed)
        .arg(s.pairs.flagged)
        .arg(s.pairs.skipped)
        .arg(s.pairs.legsCut)
        .arg(s.archiveTable);
}

struct RunResult {
    QStringList staging;
    QStringList archive;
    QStringList sequences;
    QString summary;
    quint64 statements = 0;
};

RunResult resultOf(db::Connection& connection, const process::ProcessSummary& summary, quint64 statements) {
    RunResult result{test::tableDump(connection, "TRN_JDFLAG2"),
                     {},
                     test::sequenceDump(connection),
                     summaryText(summary),
                     statements};
    if (!summary.archiveTable.isEmpty())
        result.archive = test::tableDump(connection, "TRN_JDFLAG2_30042022");
    return result;
}

// The pairs step alone, on a staging table built by the described steps and then unsettled.
RunResult pairsStepOnRandomStaging(quint32 seed, int pairs, session::Engine engine) {
    test::TestDatabase db;
    writeTradeMaster(db, seed, pairs);
    process::RunContext built(db.connection(), fromDate, toDate);
    process::ProcessRun(steps({new process::DatesStep, new process::SnapshotStep, new process::StagingStep,
                               new process::MarkingStep}))
        .run(built);
    unsettleStagingTable(db, seed);
    process::RunContext context(db.connection(), fromDate, toDate);
    process::ProcessStep* pairsStep = engine == session::Engine::Bulk
                                          ? static_cast<process::ProcessStep*>(new process::BulkPairsStep)
                                          : new process::PairsStep;
    const quint64 before = db.connection().statementsSent();
    const process::ProcessSummary summary = process::ProcessRun(steps({pairsStep})).run(context);
    return resultOf(db.connection(), summary, db.connection().statementsSent() - before);
}

// Batches of a few rows: a small book's run crosses many of them, as a large book's does.
constexpr flagging::BatchLimits smallBatches{5, 3600 * 1000};

RunResult wholeRun(db::Connection& connection, session::Engine engine, flagging::BatchLimits limits = {}) {
    process::RunContext context(connection, fromDate, toDate);
    const quint64 before = connection.statementsSent();
    const process::ProcessSummary summary =
        process::ProcessRun(engine == session::Engine::Bulk ? process::bulkSteps(limits)
                                                            : process::describedSteps())
            .run(context);
    return resultOf(connection, summary, connection.statementsSent() - before);
}

// Asks the run to stop once this many pairs are done.
struct StoppingObserver final : process::ProcessObserver {
    explicit StoppingObserver(std::size_t after)
        : after(after) {}
    void pairFinished(std::size_t done, std::size_t) override { finished = done; }
    bool stopRequested() override { return finished >= after; }
    std::size_t after;
    std::size_t finished = 0;
};

RunResult stoppedRun(quint32 seed, session::Engine engine, std::size_t after) {
    test::TestDatabase db;
    writeTradeMaster(db, seed, 80);
    StoppingObserver observer(after);
    process::RunContext context(db.connection(), fromDate, toDate, observer);
    const process::ProcessSummary summary = process::ProcessRun(process::stepsFor(engine)).run(context);
    return resultOf(db.connection(), summary, 0);
}

RunResult wholeRunOnRandomBook(quint32 seed, int pairs, session::Engine engine,
                               flagging::BatchLimits limits = {}) {
    test::TestDatabase db;
    writeTradeMaster(db, seed, pairs);
    return wholeRun(db.connection(), engine, limits);
}

void verifySame(const RunResult& described, const RunResult& bulk) {
    QVERIFY(test::sameRows(described.staging, bulk.staging, "TRN_JDFLAG2"));
    QVERIFY(test::sameRows(described.archive, bulk.archive, "the archive table"));
    QCOMPARE(bulk.sequences, described.sequences);
    QCOMPARE(bulk.summary, described.summary);
}

} // namespace

class TestBulkEngine : public QObject {
    Q_OBJECT

private slots:
    void pairsStepMatchesTheDescribedOne_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("pairs");
        for (quint32 seed = 1; seed <= 12; ++seed)
            QTest::addRow("unsettled staging table, seed %u", seed) << seed << int(20 + 10 * seed);
    }
    void pairsStepMatchesTheDescribedOne() {
        QFETCH(quint32, seed);
        QFETCH(int, pairs);
        const RunResult described = pairsStepOnRandomStaging(seed, pairs, session::Engine::Described);
        const RunResult bulk = pairsStepOnRandomStaging(seed, pairs, session::Engine::Bulk);
        QVERIFY(described.staging.size() > pairs);
        verifySame(described, bulk);
    }

    void processRunMatchesTheDescribedOne_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 101; seed <= 106; ++seed)
            QTest::addRow("random book, seed %u", seed) << seed;
    }
    void processRunMatchesTheDescribedOne() {
        QFETCH(quint32, seed);
        const RunResult described = wholeRunOnRandomBook(seed, 80, session::Engine::Described);
        const RunResult bulk = wholeRunOnRandomBook(seed, 80, session::Engine::Bulk);
        QVERIFY(!described.archive.isEmpty());
        verifySame(described, bulk);
        // Across many batches: the remainder rows take their serial numbers in the same order.
        const RunResult inBatches = wholeRunOnRandomBook(seed, 80, session::Engine::Bulk, smallBatches);
        QVERIFY2(inBatches.statements > bulk.statements + 20,
                 qPrintable(QStringLiteral("%1 against %2").arg(inBatches.statements).arg(bulk.statements)));
        verifySame(described, inBatches);
    }

    void processRunMatchesOnTheSampleDatabase() {
        std::vector<RunResult> results;
        for (session::Engine engine : {session::Engine::Described, session::Engine::Bulk}) {
            QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath()) + "/bulk-XXXXXX");
            QVERIFY(dir.isValid());
            sample::createSampleDatabase(dir.filePath("sample.db"));
            db::Connection connection(db::sqlite::openBackend(dir.filePath("sample.db")));
            results.push_back(wholeRun(connection, engine));
        }
        QVERIFY(results[0].summary.contains(QLatin1String("cut ")) && !results[0].archive.isEmpty());
        verifySame(results[0], results[1]);
    }

    // Stopped after a pair, the bulk run has written the pairs before it and no archive, as the described.
    void stoppedRunMatchesTheDescribedOne() {
        const RunResult described = stoppedRun(11, session::Engine::Described, 9);
        const RunResult bulk = stoppedRun(11, session::Engine::Bulk, 9);
        // Stopped before the last of its pairs.
        QVERIFY2(described.summary.contains(QLatin1String("flagged 9,")) &&
                     !described.summary.contains(QLatin1String("listed 9,")),
                 qPrintable(described.summary));
        QVERIFY(described.archive.isEmpty());
        verifySame(described, bulk);
    }

    // Each prepared statement is traced once per batch with the number of rows bound, and counts once.
    void traceShowsEachBatchOnceWithItsRows() {
        test::TestDatabase db;
        writeTradeMaster(db, 3, 60);
        QStringList traced;
        const quint64 before = db.connection().statementsSent();
        db.connection().setTraceHook([&traced](const QString& sql) { traced.append(sql); });
        process::RunContext context(db.connection(), fromDate, toDate);
        process::ProcessRun(process::bulkSteps()).run(context);
        db.connection().setTraceHook({});
        QCOMPARE(quint64(traced.size()), db.connection().statementsSent() - before);
        const QRegularExpression batch(QStringLiteral(
            R"(^update SYSADM\.TRN_JDFLAG2 set jdflag1=\? where rowid=\? /\* (\d+) rows bound \*/$)"));
        const QStringList batches = traced.filter(batch);
        QCOMPARE(batches.size(), 1);
        QVERIFY(batch.match(batches[0]).captured(1).toInt() > 60);
        QCOMPARE(traced.filter(QStringLiteral("insert into SYSADM.TRN_JDFLAG2")).size(), 1);
    }

    // The described run sends statements for every pair; the bulk run about as many for 20 pairs as for
    // 400: one batch of each prepared statement more or less, as the books have rows for it or not.
    void bulkStatementsDoNotGrowWithThePairs() {
        const RunResult few = wholeRunOnRandomBook(7, 20, session::Engine::Bulk);
        const RunResult many = wholeRunOnRandomBook(7, 400, session::Engine::Bulk);
        const RunResult described = wholeRunOnRandomBook(7, 400, session::Engine::Described);
        QVERIFY2(many.statements <= few.statements + 3,
                 qPrintable(QStringLiteral("%1 against %2").arg(many.statements).arg(few.statements)));
        QVERIFY2(described.statements > 10 * many.statements,
                 qPrintable(QStringLiteral("%1 against %2").arg(described.statements).arg(many.statements)));
    }
};

QTEST_GUILESS_MAIN(TestBulkEngine)
#include "test_bulk_engine.moc"
