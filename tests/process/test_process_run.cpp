/*
 * Runs the whole flagging process on small SQLite databases and checks the rows, counts, observer
 * calls and SQL statements that result. Each test function builds its own database from the same
 * hand-checked trades, so the tests share no data and do not depend on their order. Outside the
 * deleted-file test, a run goes through Run, which joins a connection, two dates and a recording
 * observer into a context. Results are read back from the staging table TRN_JDFLAG2 and from an
 * archive table named after the to-date. A run stopped or failed within its pairs must leave the
 * first without the second.
 */
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "process/ProcessFigures.h"
#include "process/ProcessRun.h"
#include "process/RunDates.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QTest>
#include <cstdio>
#include <functional>

using namespace brenvik;

// QtTest runs the private slots and finds a data function by its name: X_data() supplies the rows
// and X() runs once for each. Renaming one means renaming the other.
class TestProcessRun : public QObject {
    Q_OBJECT

private slots:
    void flagsHandCheckedPairs_data();
    void flagsHandCheckedPairs();
    void countsAndReportsEveryPair();
    void callsTheCashFlaggingOncePerPairLeft();
    void stagesOnlyTheDayOfAOneDayPeriod();
    void replacesTheArchiveOnlyForTheSameToDate();
    void refusedDatesSendNothing_data();
    void refusedDatesSendNothing();
    void failureUndoesThePairAndWritesNoArchive();
    void stopAfterAPairWritesNoArchive();
    void aFileGoneAfterTheLastCommitIsNoSuccess_data();
    void aFileGoneAfterTheLastCommitIsNoSuccess();
};

namespace {

const QString april1 = QStringLiteral("01-04-2022");
const QString april30 = QStringLiteral("30-04-2022");
// REPDATE value expected on the rows of a full April run: from-date and to-date joined by a dash.
// The archive's name holds the to-date only, so this tag is what tells two runs with the same
// to-date apart.
const QString tag = QStringLiteral("01-04-2022-30-04-2022");

// Hand-checked pairs of April 2022 (rates 10 unless given):
//   A1/ZS  zero-sum over the period, an 'NN' sell included: all 'DL'
//   A1/OS  buys only: the 'DL' rows 'SP', the 'NN' row stays 'NN'
//   B2/CR  buys 100 (60 @ 10 and 40 @ 20 on one day) and 50 against a sell of 120: the 50 is cut into 20 'DL'
//          and a remainder of 30 'SP'; a fund_flag 'N' buy that day is not taken
//   B2/OLD traded only outside the period: not staged
//   C9/CR  client missing from partymst: not staged
//   C3/-   NULL scrip: staged, skipped, left unflagged
//   D4/MR  a buy of 80 against sells of 50 and 60: the 60 is cut into -30 'DL' and a remainder of -30 'SP'
void buildHandCheckedTrades(test::TestDatabase& database) {
    // C9 has a trade below but no entry in this list, which makes it the client missing from
    // partymst.
    test::createTradeTables(database, {"A1", "B2", "C3", "D4"});
    // Each entry gives client, scrip, date, quantity and starting flag, then optionally market
    // rate, net rate and fund_flag. A positive quantity is a buy, a negative one a sell. The row
    // counts checked below (15 for all of April) follow from this list, so a trade added here
    // changes them.
    test::addTrades(database, {
                                  {"A1", "ZS", "04-04-2022", 100, "DL"},
                                  {"A1", "ZS", "05-04-2022", -60, "DL"},
                                  {"A1", "ZS", "06-04-2022", -40, "NN"},
                                  {"A1", "OS", "04-04-2022", 10, "DL"},
                                  {"A1", "OS", "05-04-2022", 20, "DL"},
                                  {"A1", "OS", "05-04-2022", 5, "NN"},
                                  {"B2", "CR", "01-04-2022", 60, "DL", 10, 9},
                                  {"B2", "CR", "01-04-2022", 40, "DL", 20, 19},
                                  {"B2", "CR", "02-04-2022", 50, "DL"},
                                  {"B2", "CR", "02-04-2022", 1000, "DL", 10, 10, "N"},
                                  {"B2", "CR", "03-04-2022", -120, "DL"},
                                  {"B2", "OLD", "31-03-2022", 10, "DL"},
                                  {"B2", "OLD", "01-05-2022", -30, "DL"},
                                  {"C9", "CR", "04-04-2022", 70, "DL"},
                                  {"C3", std::nullopt, "04-04-2022", 5, "DL"},
                                  {"D4", "MR", "04-04-2022", 80, "DL"},
                                  {"D4", "MR", "05-04-2022", -50, "DL"},
                                  {"D4", "MR", "06-04-2022", -60, "DL"},
                              });
}

// Records what the run tells its observer, and stops it after a given number of pairs.
struct RecordingObserver : process::ProcessObserver {
    std::size_t listed = 0;
    QStringList started;
    std::vector<std::size_t> finished;
    std::size_t stopAfter = 0; // 0: never
    void pairsListed(std::size_t total) override { listed = total; }
    // A skipped pair is not announced here but still reaches pairFinished(), so 'started' can end
    // up shorter than 'finished'.
    void pairStarted(const QString& client, const QString& scrip, std::size_t index,
                     std::size_t total) override {
        started.append(QStringLiteral("%1/%2 %3 of %4").arg(client, scrip).arg(index).arg(total));
    }
    void pairFinished(std::size_t done, std::size_t) override { finished.push_back(done); }
    // Stays true once the limit is reached, as 'finished' only grows. The test against 0 is needed
    // because finished.size() >= 0 holds from the start and would stop a run that should go to its
    // end.
    bool stopRequested() override { return stopAfter != 0 && finished.size() >= stopAfter; }
};

// One run with its own observer. The observer's lists are not cleared between runs, so a second
// run on the same object would append to the first one's records.
struct Run {
    RecordingObserver observer;
    process::ProcessSummary run(db::Connection& connection, const QString& from, const QString& to) {
        process::RunContext context(connection, from, to, observer);
        return process::ProcessRun().run(context);
    }
};

// What another process may do to the database file once the run's last statement is committed.
struct FileChange final : process::ProcessStep {
    // Takes the change as a function, so one step type serves both the deletion and the rename.
    explicit FileChange(std::function<void()> change)
        : change(std::move(change)) {}
    QString doing(const process::RunContext&) const override { return {}; }
    void run(process::RunContext&) override { change(); }
    std::function<void()> change;
};

} // namespace

// Expected rows are texts of day and month, quantity and flag; '-' stands for a NULL flag or a
// NULL scrip. Rows of one day are listed in flag order, 'DL' before 'SP'.
void TestProcessRun::flagsHandCheckedPairs_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("scrip");
    QTest::addColumn<QStringList>("expected");

    // 100 - 60 - 40 = 0 holds only with the 'NN' sell counted; without it 40 would be left over
    // and the pair would not be zero-sum.
    QTest::newRow("zero-sum pair: every row 'DL', its 'NN' sell too")
        << "A1"
        << "ZS" << QStringList{"04-04 100 DL", "05-04 -60 DL", "06-04 -40 DL"};
    QTest::newRow("one-sided pair: 'SP', the 'NN' row kept")
        << "A1"
        << "OS" << QStringList{"04-04 10 SP", "05-04 5 NN", "05-04 20 SP"};
    // The day's buys of 60 and 40 form one row of 100. The sell of 120 uses that up and takes 20
    // from the next buy of 50, which leaves 30 unmatched.
    QTest::newRow("crossing buy cut into 20 'DL' and 30 'SP'")
        << "B2"
        << "CR" << QStringList{"01-04 100 DL", "02-04 20 DL", "02-04 30 SP", "03-04 -120 DL"};
    // The buy of 80 covers the sell of 50 and 30 of the sell of 60. Both parts of the cut keep the
    // sell's date and sign.
    QTest::newRow("crossing sell cut into -30 'DL' and -30 'SP'")
        << "D4"
        << "MR" << QStringList{"04-04 80 DL", "05-04 -50 DL", "06-04 -30 DL", "06-04 -30 SP"};
    QTest::newRow("pair outside the period: not staged") << "B2"
                                                         << "OLD" << QStringList{};
    QTest::newRow("client missing from partymst: not staged") << "C9"
                                                              << "CR" << QStringList{};
    QTest::newRow("NULL scrip: staged and left unflagged") << "C3"
                                                           << "-" << QStringList{"04-04 5 -"};
}

void TestProcessRun::flagsHandCheckedPairs() {
    QFETCH(QString, client);
    QFETCH(QString, scrip);
    QFETCH(QStringList, expected);

    test::TestDatabase database;
    buildHandCheckedTrades(database);
    Run run;
    run.run(database.connection(), april1, april30);

    // The archive must hold the finished flags and cut rows, so the same expected list serves both
    // tables.
    QCOMPARE(test::pairRows(database.connection(), "TRN_JDFLAG2", client, scrip), expected);
    QCOMPARE(test::pairRows(database.connection(), "TRN_JDFLAG2_30042022", client, scrip), expected);
}

void TestProcessRun::countsAndReportsEveryPair() {
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    Run run;
    const process::ProcessSummary summary = run.run(database.connection(), april1, april30);

    // Five pairs are staged. A1/ZS sums to zero and is marked as a group, which leaves four to
    // list. C3 has no scrip and is skipped, the other three are flagged, and B2/CR and D4/MR have
    // one leg cut each.
    QCOMPARE(summary.groupsMarked, std::size_t(1));
    QCOMPARE(summary.pairs.listed, std::size_t(4));
    QCOMPARE(summary.pairs.flagged, std::size_t(3));
    QCOMPARE(summary.pairs.skipped, std::size_t(1));
    QCOMPARE(summary.pairs.legsCut, std::size_t(2));
    QCOMPARE(summary.archiveTable, "SYSADM.TRN_JDFLAG2_30042022");
    QVERIFY(!summary.stopped);

    QCOMPARE(run.observer.listed, std::size_t(4));
    QCOMPARE(run.observer.finished, (std::vector<std::size_t>{1, 2, 3, 4}));
    // A copy, because the observer's full texts are needed again for the 'of 4' check. Each text
    // is cut at its first space, so "B2/CR 2 of 4" would become "B2/CR", and sorting removes any
    // dependence on the order of the pair list.
    QStringList started = run.observer.started;
    QCOMPARE(started.size(), 3);
    for (QString& line : started)
        line = line.left(line.indexOf(' '));
    started.sort();
    QCOMPARE(started, (QStringList{"A1/OS", "B2/CR", "D4/MR"}));
    // The total counts the listed pairs, the skipped one included, hence 4 although three were
    // started.
    QVERIFY(run.observer.started.last().endsWith(" of 4"));

    // Staged rows and remainder rows carry the report tag; the day's rates are weighted by quantity.
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2 WHERE REPDATE <> '" + tag + "'"), "0");
    // B2 bought 60 at 10 and 40 at 20: (600 + 800) / 100 = 14. The net rates 9 and 19 give (540 +
    // 760) / 100 = 13. A plain mean would give 15 and 14.
    QCOMPARE(database.scalar("SELECT TRN_MKTRATE || ' ' || TRN_NETRATE FROM SYSADM.TRN_JDFLAG2 "
                             "WHERE TRN_CLIENTCD = 'B2' AND TRN_DATE = TO_DATE('01-04-2022','DD-MM-YYYY')"),
             "14.0 13.0");
    QVERIFY(!database.connection().inTransaction());
}

void TestProcessRun::callsTheCashFlaggingOncePerPairLeft() {
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    QStringList resets;
    // Set after the trades are written, so that only the run's statements are seen. Splitting the
    // SQL at its single quotes puts the client at index 1 and the scrip at index 3. The match is
    // on the exact text, so rewording that update leaves the list empty.
    database.connection().setTraceHook([&resets](const QString& sql) {
        if (sql.startsWith(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where "))
            resets.append(sql.section('\'', 1, 1) + '/' + sql.section('\'', 3, 3));
    });
    Run run;
    run.run(database.connection(), april1, april30);
    resets.sort();
    // A1/ZS is absent because the marking has dealt with it, C3 because it is skipped. Repeats are
    // kept in the list, so a pair flagged twice would fail here.
    QCOMPARE(resets, (QStringList{"A1/OS", "B2/CR", "D4/MR"}));
}

void TestProcessRun::stagesOnlyTheDayOfAOneDayPeriod() {
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    Run run;
    // Equal dates are a valid period, with both ends inside it. The buy of 50 has no sell on that
    // day, so it becomes 'SP' without a cut.
    const process::ProcessSummary summary = run.run(database.connection(), "02-04-2022", "02-04-2022");

    QCOMPARE(summary.archiveTable, "SYSADM.TRN_JDFLAG2_02042022");
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRNMAST_GREEK"),
             "1"); // the fund_flag 'N' buy not taken
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2"), "1");
    QCOMPARE(test::pairRows(database.connection(), "TRN_JDFLAG2", "B2", "CR"), QStringList{"02-04 50 SP"});
    QCOMPARE(database.scalar("SELECT REPDATE FROM SYSADM.TRN_JDFLAG2"), "02-04-2022-02-04-2022");
}

void TestProcessRun::replacesTheArchiveOnlyForTheSameToDate() {
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    db::Connection& connection = database.connection();
    // Equal MIN and MAX tags show that all rows come from one run, and the count shows that
    // nothing was added to an older archive.
    const QString tagsOf30 = "SELECT MIN(REPDATE) || ' ' || MAX(REPDATE) || ' ' || COUNT(*) FROM "
                             "SYSADM.TRN_JDFLAG2_30042022";

    Run().run(connection, april1, april30);
    // 3 rows of A1/ZS, 3 of A1/OS, 4 of B2/CR, 4 of D4/MR and 1 of C3 make 15; a cut leg counts as
    // two rows.
    QCOMPARE(database.scalar(tagsOf30), tag + ' ' + tag + " 15");

    // Same to-date, later from-date: the later run wins (B2/CR's day 1 falls out).
    Run().run(connection, "02-04-2022", april30);
    // B2/CR now has a buy of 50 against the sell of 120, which is cut into -50 'DL' and -70 'SP'.
    // That is three rows instead of four, so 14 in all.
    QCOMPARE(database.scalar(tagsOf30), "02-04-2022-30-04-2022 02-04-2022-30-04-2022 14");

    // Another to-date: its own archive, the earlier one left alone.
    Run().run(connection, april1, "29-04-2022");
    QCOMPARE(database.scalar(tagsOf30), "02-04-2022-30-04-2022 02-04-2022-30-04-2022 14");
    QCOMPARE(database.scalar("SELECT MIN(REPDATE) FROM SYSADM.TRN_JDFLAG2_29042022"),
             "01-04-2022-29-04-2022");
}

void TestProcessRun::refusedDatesSendNothing_data() {
    using Reason = process::RunRefused::Reason;
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The enum travels as an int, which QtTest can store in a column and print on a mismatch
    // without further registration.
    QTest::addColumn<int>("reason");
    QTest::newRow("from-date after the to-date") << april30 << april1 << int(Reason::DatesReversed);
    QTest::newRow("from-date not a day") << "31-04-2022" << april30 << int(Reason::InvalidDate);
    QTest::newRow("to-date without dashes") << april1 << "01052022" << int(Reason::InvalidDate);
}

void TestProcessRun::refusedDatesSendNothing() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, reason);

    test::TestDatabase database;
    buildHandCheckedTrades(database);
    db::Connection& connection = database.connection();
    // A completed run comes first, so that there is an archive which a refused run could damage.
    Run().run(connection, april1, april30);
    const QString archiveBefore = test::pairRows(connection, "TRN_JDFLAG2_30042022", "B2", "CR").join('|');

    int sent = 0;
    connection.setTraceHook([&sent](const QString&) { ++sent; });
    Run refused;
    try {
        refused.run(connection, from, to);
        QFAIL("the run was not refused");
    } catch (const process::RunRefused& error) {
        QCOMPARE(int(error.reason()), reason);
    }
    // The dates have to be checked before the first statement goes out; a refusal after that point
    // would find tables already touched.
    QCOMPARE(sent, 0);
    connection.setTraceHook({});
    QCOMPARE(test::pairRows(connection, "TRN_JDFLAG2_30042022", "B2", "CR").join('|'), archiveBefore);
    QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2_30042022"), "15");
}

void TestProcessRun::failureUndoesThePairAndWritesNoArchive() {
    // Without the sequence, the split of B2/CR's crossing leg fails after its cut.
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    db::Connection& connection = database.connection();
    connection.execute("DROP SEQUENCE SYSADM.sysdbsequence");
    QStringList flagged;
    connection.setTraceHook([&flagged](const QString& sql) {
        if (sql.startsWith(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where "))
            flagged.append(sql.section('\'', 1, 1) + '/' + sql.section('\'', 3, 3));
    });

    Run run;
    try {
        run.run(connection, april1, april30);
        QFAIL("the run did not fail");
    } catch (const db::DbError& error) {
        // The message names the step and the pair, while databaseText() carries the database's own
        // words about the missing sequence.
        QVERIFY2(error.message().contains("flagging client B2, scrip CR"), qPrintable(error.message()));
        QVERIFY2(error.databaseText().contains("sysdbsequence"), qPrintable(error.databaseText()));
    }
    QVERIFY(!connection.inTransaction());
    // The failing pair must be the last one tried: the error ends the run instead of letting it go
    // on to D4/MR.
    QCOMPARE(flagged.last(), "B2/CR");
    QVERIFY2(flagged.indexOf("A1/OS") == 0, "A1/OS is expected first in the pair list");

    // Seen from another connection: the failing pair as staged, the pair before it flagged, no archive.
    db::Connection other(db::sqlite::openBackend(database.path()));
    // The buy of 50 is whole again and without a flag, so its cut and the pair's flags were undone
    // together. A second connection sees committed data only, which the run's own connection could
    // not prove.
    QCOMPARE(test::pairRows(other, "TRN_JDFLAG2", "B2", "CR"),
             (QStringList{"01-04 100 -", "02-04 50 -", "03-04 -120 -"}));
    // These flags survive the later failure because they were committed before B2/CR was begun.
    QCOMPARE(test::pairRows(other, "TRN_JDFLAG2", "A1", "OS"),
             (QStringList{"04-04 10 SP", "05-04 5 NN", "05-04 20 SP"}));
    QVERIFY(!process::TableExists(other, "TRN_JDFLAG2_30042022", "SYSADM"));
}

void TestProcessRun::stopAfterAPairWritesNoArchive() {
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    Run run;
    run.observer.stopAfter = 1;
    const process::ProcessSummary summary = run.run(database.connection(), april1, april30);

    QVERIFY(summary.stopped);
    QVERIFY(summary.archiveTable.isEmpty());
    QCOMPARE(run.observer.finished, std::vector<std::size_t>{1});
    // Checking the sum keeps the test valid whether the first pair in the list is flagged or
    // skipped.
    QCOMPARE(summary.pairs.flagged + summary.pairs.skipped, std::size_t(1));
    QVERIFY(!process::TableExists(database.connection(), "TRN_JDFLAG2_30042022", "SYSADM"));
    // C3 is left out because its flag stays NULL even after a full run. Another unflagged row has
    // to remain, or the stop came too late.
    QCOMPARE(
        database.scalar(
                    "SELECT COUNT(*) FROM SYSADM.TRN_JDFLAG2 WHERE JDFLAG1 IS NULL AND TRN_CLIENTCD <> 'C3'")
                .toInt() > 0,
        true);
    QVERIFY(!database.connection().inTransaction());
}

void TestProcessRun::aFileGoneAfterTheLastCommitIsNoSuccess_data() {
    QTest::addColumn<bool>("replaced");      // else deleted
    QTest::addColumn<bool>("beforeFigures"); // else right after the archive
    QTest::newRow("deleted after the archive") << false << false;
    QTest::newRow("another file moved onto the name after the archive") << true << false;
    QTest::newRow("deleted before the figures are read") << false << true;
    QTest::newRow("another file moved onto the name before the figures are read") << true << true;
}

// The work is in no file anyone will find: the run must not end as a success.
void TestProcessRun::aFileGoneAfterTheLastCommitIsNoSuccess() {
    QFETCH(bool, replaced);
    QFETCH(bool, beforeFigures);
    test::TestDatabase database;
    buildHandCheckedTrades(database);
    const QString path = database.path();
    // Made by another process: this one must not open and close the database file.
    const QString other = database.folder() + "/other.db";
    QCOMPARE(test::sqlite3(other, "create table t(x)"), QString());
    const auto change = [&] {
        // On POSIX systems rename() replaces the target in one step but cannot cross file systems,
        // so both files lie in one folder. The open connection keeps its hold on the old file
        // either way, and its statements may go on succeeding.
        if (replaced)
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        else
            QVERIFY(QFile::remove(path));
    };

    RecordingObserver observer;
    process::RunContext context(database.connection(), april1, april30, observer);
    process::ProcessSteps steps = process::describedSteps();
    // As the last step, the change comes after the archive is written but still inside the run,
    // which must then raise the error itself.
    if (!beforeFigures)
        steps.push_back(std::make_unique<FileChange>(change));
    try {
        process::ProcessRun(std::move(steps)).run(context);
        // Here the run has already ended well, and it is the later reading of the figures that
        // must notice the change.
        if (beforeFigures) {
            change();
            process::readProcessFigures(database.connection(), context);
        }
        QFAIL("the run was taken for a success");
    } catch (const db::DbError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("The embedded database %1 was deleted or replaced "
                                                         "during the ")
                                              .arg(path)),
                 qPrintable(error.message()));
    }
}

// Starts without a GUI application object, so the test needs no display.
QTEST_GUILESS_MAIN(TestProcessRun)
#include "test_process_run.moc"
