// The bulk engine against the described statements on the derivatives and commodity segments, through
// the commands with --all: on the same table, the table after a bulk run equals the described run's row
// for row and column for column, and so do the sequence and the summary.
#include "cli/Commands.h"
#include "db/Quoting.h"
#include "db/sqlite/SqliteBackend.h"
#include "flagging/FlaggingFixture.h"
#include "flagging/derivatives/DerivativesFlagging.h"
#include "sample/SampleDatabase.h"
#include "sample/TradeTables.h"
#include "support/TableDump.h"
#include "support/TestDatabase.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

namespace {

// The list entry "NULL" becomes the bare keyword, so the column holds a real NULL; every other
// text, the empty one too, goes through db::quotedLiteral, which takes care of the quote in
// O'NEIL.
QString orNull(const QString& text) {
    return text == QLatin1String("NULL") ? text : db::quotedLiteral(text);
}

// Contracts with quotes, empty texts and NULLs in their keys, fractional strikes; legs on the same day and
// at times of day, fractional and beyond 32 bits, of 0 and NULL; some rows flagged before.
void writeContractTable(test::TestDatabase& db, const QString& table, quint32 seed, int contracts) {
    // The seed alone decides the rows, so two databases written with one seed start out identical.
    // The values depend on the order of the draws: one more draw anywhere shifts all that follow
    // it.
    QRandomGenerator random(seed);
    const bool commodity = table.startsWith(QLatin1String("COMM"));
    db.run({sample::contractTable(table, commodity ? sample::ContractSegment::commodity
                                                   : sample::ContractSegment::derivatives)});
    const QStringList clients = {"C1", "C2", "O'NEIL", "", "NULL"};
    const QStringList scrips = {"X", "A'B", "Y", "NULL"};
    const QStringList options = {"CE", "PE", "XX", "NULL"};
    const QStringList strikes = {"500", "262.5", "100", "NULL"};
    const QStringList quantities = {"7", "12", "30", "2.5", "6000000000", "0", "NULL", "1"};
    const QStringList flags = {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "'NN'", "'DL'"};
    int n = 0;
    for (int c = 0; c < contracts; ++c) {
        // Mostly ordinary keys, now and then a quote, an empty text or a NULL.
        auto pick = [&](const QStringList& values) {
            // One pick in eight draws from the whole list, the others from its first two entries.
            // With five clients, a given later entry comes up once in 40 picks, so the first two
            // decide what most contracts look like.
            return values[random.bounded(8) == 0 ? random.bounded(values.size()) : random.bounded(2)];
        };
        // Nothing keeps the keys apart. The first two entries of the four lists give only 2*2*2*2
        // = 16 combinations, so with 40 rounds several of them add legs to the same contract, and
        // a one-sided round may join one of the other side.
        const QString client = pick(clients), scrip = pick(scrips), option = pick(options),
                      strike = pick(strikes);
        const int side = random.bounded(4); // 0 buys only, 1 sells only, else both
        const int legs = 1 + random.bounded(7);
        for (int l = 0; l < legs; ++l, ++n) {
            QString qty = quantities[random.bounded(quantities.size())];
            // The coin is tossed for each leg, and only when both sides are wanted. NULL and 0
            // take no minus sign, since they count as neither a buy nor a sell.
            const bool sell = side == 1 || (side > 1 && random.bounded(2) == 0);
            if (sell && qty != QLatin1String("NULL") && qty != QLatin1String("0"))
                qty.prepend(QLatin1Char('-'));
            const QString time =
                random.bounded(6) == 0 ? QStringLiteral("10:30:00") : QStringLiteral("00:00:00");
            // The values follow the table's column order, as no columns are named. Every %6
            // becomes the running row number: row 3 gets SYM3, ORG3, prices 103 and 103.5 and, on
            // a commodity table, multiplier 30. A remainder row therefore shows which row it was
            // copied from.
            db.run(
                {QStringLiteral("insert into SYSADM.%1 values ('old', %2, '2022-04-%3 %4', %5, %6, %7, %8, "
                                "%9, 'SYM%6', '2022-04-28 00:00:00', 'OPTSTK', %6, %6, %10, 'ORG%6', %11, "
                                "%12%13)")
                     .arg(table, orNull(scrip))
                     .arg(1 + random.bounded(4), 2, 10, QLatin1Char('0'))
                     .arg(time, orNull(client))
                     .arg(n)
                     .arg(qty)
                     .arg(100 + n)
                     .arg(100.5 + n)
                     .arg(flags[random.bounded(flags.size())], orNull(option), strike,
                          commodity ? QStringLiteral(", %1").arg(10 * n) : QString())});
        }
    }
}

// What a series of commands leaves behind: the table and the sequences as they stand after the
// last command, and one exit code for each command in the order run.
struct Outcome {
    QStringList table;
    QStringList sequences;
    QList<int> exitCodes;
};

// Goes by the same COMM prefix as writeContractTable, so the command chosen fits the columns the
// table was created with.
int runCommand(const QString& table, const QStringList& args) {
    return table.startsWith(QLatin1String("COMM")) ? cli::runFlagCommodityCommand(args)
                                                   : cli::runFlagDerivativesCommand(args);
}

// The commands, one after the other, on a table, with the engine given.
Outcome flagWith(test::TestDatabase& db, const QString& table, const QList<QStringList>& commands,
                 const QString& engine) {
    Outcome outcome;
    // Every command gets the same table, engine, tag and --all; its own options come last, and an
    // empty list of them means no limit to one trade date.
    for (const QStringList& options : commands)
        outcome.exitCodes.append(
            runCommand(table, QStringList{"--data-source", db.path(), "--table", table, "--engine", engine,
                                          "--all", "--tag-from", "01-04-2022", "--tag-to", "30-04-2022"} +
                                  options));
    outcome.table = test::tableDump(db.connection(), table);
    outcome.sequences = test::sequenceDump(db.connection());
    return outcome;
}

// Each inner list holds the extra options of one command, so this is one command without any, not
// an empty series.
const QList<QStringList> overEveryDate = {{}};
// The second command meets rows the first has already flagged and cut; the rows written lie on 1
// to 4 April, so its date can match some.
const QList<QStringList> thenOneDate = {{}, {"--date", "03-04-2022"}};
// The reverse order: 2 April is settled by itself, then the run over every date has to work around
// those flags.
const QList<QStringList> oneDateFirst = {{"--date", "02-04-2022"}, {}};
const QList<QStringList> sampleThenOneDate = {{}, {"--date", "04-04-2022"}};

} // namespace

// Each comparison treats the described engine as the reference and gives the bulk engine the same
// starting data in a database of its own.
class TestBulkContracts : public QObject {
    Q_OBJECT

private slots:
    void bulkMatchesTheDescribedCommands_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<quint32>("seed");
        // Six seeds with four series each give 24 cases.
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QTest::addRow("derivatives, every date, seed %u", seed)
                << "DERIV_TRADES" << overEveryDate << seed;
            QTest::addRow("derivatives, then one date again, seed %u", seed)
                << "DERIV_TRADES" << thenOneDate << seed;
            QTest::addRow("derivatives, one date first, seed %u", seed)
                << "DERIV_TRADES" << oneDateFirst << seed;
            QTest::addRow("commodity, every date, seed %u", seed) << "COMM_TRADES" << overEveryDate << seed;
        }
    }
    void bulkMatchesTheDescribedCommands() {
        QFETCH(QString, table);
        QFETCH(QList<QStringList>, commands);
        QFETCH(quint32, seed);
        // Two databases are needed because a run changes both the rows and the sequence.
        test::TestDatabase described, bulk;
        writeContractTable(described, table, seed, 40);
        writeContractTable(bulk, table, seed, 40);
        const Outcome expected = flagWith(described, table, commands, "described");
        const Outcome actual = flagWith(bulk, table, commands, "bulk");
        // The bulk codes are held against success first, so the next comparison proves success for
        // the described run as well.
        QCOMPARE(actual.exitCodes, QList<int>(commands.size(), cli::exitSuccess));
        QCOMPARE(expected.exitCodes, actual.exitCodes);
        // Forty contracts have at least one leg each; this keeps two nearly empty dumps from
        // passing as equal.
        QVERIFY(expected.table.size() > 40);
        QVERIFY(test::sameRows(expected.table, actual.table, qPrintable(table)));
        QCOMPARE(actual.sequences, expected.sequences);
    }

    void bulkMatchesOnTheSampleDatabase() {
        std::vector<std::pair<Outcome, Outcome>> results;
        // The order of the engines fixes the positions in results: 0 is described, 1 is bulk.
        for (const char* engine : {"described", "bulk"}) {
            QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath()) + "/bulk-XXXXXX");
            QVERIFY(dir.isValid());
            sample::createSampleDatabase(dir.filePath("sample.db"));
            // Declared after the directory, so it is destroyed first and the file is closed before
            // the directory is removed.
            db::Connection connection(db::sqlite::openBackend(dir.filePath("sample.db")));
            Outcome derivatives, commodity;
            for (const QStringList& options : sampleThenOneDate)
                derivatives.exitCodes.append(cli::runFlagDerivativesCommand(
                    QStringList{"--data-source", dir.filePath("sample.db"), "--table",
                                sample::derivativesTable, "--engine", engine, "--all"} +
                    options));
            commodity.exitCodes.append(
                cli::runFlagCommodityCommand({"--data-source", dir.filePath("sample.db"), "--table",
                                              sample::commodityTable, "--engine", engine, "--all"}));
            derivatives.table = test::tableDump(connection, sample::derivativesTable);
            commodity.table = test::tableDump(connection, sample::commodityTable);
            // Taken after the commodity command too, so this one dump covers the numbers drawn by
            // both segments; the commodity outcome's own list stays empty.
            derivatives.sequences = test::sequenceDump(connection);
            results.emplace_back(derivatives, commodity);
        }
        const auto& [described, bulk] = std::pair(results[0], results[1]);
        QCOMPARE(bulk.first.exitCodes, QList<int>({cli::exitSuccess, cli::exitSuccess}));
        QCOMPARE(bulk.second.exitCodes, QList<int>{cli::exitSuccess});
        QVERIFY(test::sameRows(described.first.table, bulk.first.table, "DERIV_TRADES"));
        QVERIFY(test::sameRows(described.second.table, bulk.second.table, "COMM_TRADES"));
        QCOMPARE(bulk.first.sequences, described.first.sequences);
    }

    // An index on trn_qty leads the embedded database to read a leg list in quantity order; legs of one
    // trade date must still be walked oldest row first, as on Oracle: 30 whole, then 20 cut to 5.
    void legsOfOneDateAreWalkedInRowidOrder() {
        test::TestDatabase db;
        db.run({sample::contractTable("DERIV_TRADES", sample::ContractSegment::derivatives),
                "create index DERIV_QTY on DERIV_TRADES(trn_qty)"});
        // The order of insertion gives the rowids, and it is the opposite of the quantity order.
        // Walking by quantity would take 10 and 20 whole and cut the 30 to 5, leaving 25.
        for (const char* qty : {"30", "20", "10", "-35"})
            db.run({QStringLiteral(
                        "insert into SYSADM.DERIV_TRADES (securityname, trade_date, clientcode, trn_qty, "
                        "OPTIONTYPE, STRIKEPRICE) values ('X', '2022-04-02 00:00:00', 'C1', %1, 'CE', "
                        "500)")
                        .arg(qty)});
        test::flagging::Window window(db.connection());
        flagging::derivatives::setBFlag2(window.context, "DERIV_TRADES", "C1", "X", "CE", "500");
        // The buys come to 60 against 35 sold: 30 is matched whole, 5 of the 20 completes the 35,
        // and the other 15 becomes a new row, which has the highest rowid and so is listed last.
        QCOMPARE(test::flagging::rowsText(db.connection(),
                                          "select trn_qty, jdflag1 from SYSADM.DERIV_TRADES order by rowid"),
                 QStringLiteral("30 NN; 5 NN; 10 DL; -35 NN; 15 DL"));
    }
};

// The guiless main needs no display. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestBulkContracts)
#include "test_bulk_contracts.moc"
