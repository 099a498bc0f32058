/*
 * Runs the built brenvik on scratch books with --report and --matches, then opens the database it
 * left and works out the same figures from the flagged rows. flaggedGroups gathers those rows by
 * group and checkAgainstFlags holds both files against them, for cash and contract tables alike,
 * with Codes naming what differs. Random books cover many mixtures, while namesEachDecision pins
 * small groups worked out by hand. The other cases check a refused path, the run id shared by the
 * outputs, and the totals per group under both engines. The database has to be read after the run,
 * as the flags are its result.
 */
#include "db/sqlite/SqliteBackend.h"
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/CsvReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace brenvik;

// --report and --matches: what the run did to each group, as the flags it left say it.
class TestRunReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cashReportAndMatchesAgreeWithTheFlags_data();
    void cashReportAndMatchesAgreeWithTheFlags();
    void namesEachDecision();
    void contractReportAndMatchesAgreeWithTheFlags_data();
    void contractReportAndMatchesAgreeWithTheFlags();
    void refusesAFileThatCannotBeWritten();
    void oneRunIdInEveryOutput_data();
    void oneRunIdInEveryOutput();
    void everyGroupOfTheTableWithItsTotals_data();
    void everyGroupOfTheTableWithItsTotals();
};

namespace {

using Record = QMap<QString, QString>;
using db::Decimal;

// An empty CSV field counts as zero, as matched_quantity does in an unpaired line. Other text must
// be a number, because the parsed value is taken without a check.
Decimal number(const QString& text) {
    return text.isEmpty() ? Decimal(0) : *db::parseDecimal(text);
}

// Sells are stored as negative quantities while the report and matches write both sides as
// positive, so table values pass through here before they are compared.
Decimal magnitude(const Decimal& value) {
    return boost::multiprecision::abs(value);
}

// Per group of the flagged table: the quantity under each flag by side, the remainder rows, and per row
// its current quantity and flag.
struct FlaggedGroup {
    // The flag "NULL" stands for rows without one, here and in sells.
    QMap<QString, Decimal> buys;  // flag -> quantity
    QMap<QString, Decimal> sells; // flag -> magnitude
    // The number of rows with a non-zero TRN_SLNO, which has to equal rows_cut in the report.
    int remainders = 0;
    QMap<QString, QPair<Decimal, QString>> rows; // rowid -> current quantity, flag
    // Put together in the form of the matches file, so that date and rate can be compared as one
    // text.
    QMap<QString, QString> dateAndRate;          // rowid -> "DD-MM-YYYY rate"
};

// 'ignored': a flag whose rows take no part (the cash staging's 'NN' rows).
QMap<QString, FlaggedGroup> flaggedGroups(db::Connection& connection, const QString& sql,
                                          const QString& ignored = {}) {
    QMap<QString, FlaggedGroup> groups;
    db::ResultSet result = connection.query(sql);
    for (; !result.isEOF(); result.MoveNext()) {
        // The last six columns are fixed: quantity, flag, TRN_SLNO, rowid, trade date and rate.
        // What stands before them is the key, so the eight columns of cashRows give two key
        // columns and the ten of the contract query give four.
        const int keyColumns = result.columns().size() - 6;
        QStringList key;
        for (int i = 0; i < keyColumns; ++i)
            key.append(result.field(i).toText());
        // The group is entered before ignored rows are skipped. A cash group of 'NN' rows only is
        // therefore present with empty totals, and checkAgainstFlags can match it with its report
        // line of zeros.
        FlaggedGroup& group = groups[key.join('/')];
        const Decimal quantity = result.field(keyColumns).toNumber();
        // A missing flag gets a name of its own, so that checkAgainstFlags can ask for the
        // quantity left unflagged.
        const QString flag =
            result.field(keyColumns + 1).isNull() ? "NULL" : result.field(keyColumns + 1).toText();
        if (flag == ignored)
            continue;
        (quantity > 0 ? group.buys : group.sells)[flag] += magnitude(quantity);
        // Each cut leaves one such row, so the count is compared with rows_cut and not with a
        // quantity.
        group.remainders += result.field(keyColumns + 2).toNumber() != 0 ? 1 : 0;
        const QString rowId = result.field(keyColumns + 3).toText();
        group.rows.insert(rowId, {quantity, flag});
        // The stored text starts with YYYY-MM-DD and is turned round to the order of the CSV:
        // 2022-04-03 becomes 03-04-2022.
        const QString stored = result.field(keyColumns + 4).toText();
        group.dateAndRate.insert(rowId, stored.mid(8, 2) + '-' + stored.mid(5, 2) + '-' + stored.left(4) +
                                            ' ' + result.field(keyColumns + 5).toText());
    }
    return groups;
}

// What differs between the two kinds of run. The flags do not mean the same in both: 'DL' marks
// the offset part in cash, with 'SP' for the open part, while contracts use 'NN' for offset and
// 'DL' for open.
struct Codes {
    QString offset;
    QString open;
    QStringList key;
    QString table; // as the matches name it
};

// Every report line against the flags: offset and open quantities, the open side, rows cut; and every
// match line against the rows: matched quantities that add up to the group's offset, per row to what it
// carries as offset, taken oldest first.
void checkAgainstFlags(const QList<Record>& report, const QList<Record>& matches,
                       const QMap<QString, FlaggedGroup>& groups, const Codes& codes) {
    // Joins the key columns as flaggedGroups does, so codes.key must list them in the order of the
    // query's columns. A failed check in this function returns only from here, not from the
    // calling test; both callers call it last.
    const auto keyOf = [&codes](const Record& r) {
        QStringList key;
        for (const QString& column : codes.key)
            key.append(r.value(column));
        return key.join('/');
    };
    // Filled from the matches first and compared with the report and the rows in the second loop,
    // once the lines of a group have all been added.
    QMap<QString, Decimal> matchedByGroup, unpairedByGroup;
    QMap<QString, Decimal> matchedByRow;
    QMap<QString, QString> lastTaken; // group and side -> "date rowid" of the last leg taken
    for (const Record& m : matches) {
        const QString group = keyOf(m);
        matchedByGroup[group] += number(m["matched_quantity"]);
        unpairedByGroup[group] += number(m["unpaired_quantity"]);
        for (const QString side : {"buy", "sell"}) {
            // An unpaired line names one row only, so a side without a rowid has nothing to
            // compare.
            const QString rowId = m[side + "_rowid"];
            if (rowId.isEmpty())
                continue;
            QCOMPARE(m[side + "_trade_date"] + ' ' + m[side + "_rate"],
                     groups.value(group).dateAndRate.value(rowId));
            // The row of that table, as it holds it now (a cut row its matched part), and as the run found
            // it: both positive, whichever the side.
            QCOMPARE(m["table"], codes.table);
            // For the cut buy of 50 in namesEachDecision the row now holds 20, so before is 50 and
            // after is 20. An uncut row has the same figure in both.
            const Decimal after = number(m[side + "_quantity_after"]);
            QCOMPARE(after, magnitude(groups.value(group).rows.value(rowId).first));
            QVERIFY2(number(m[side + "_quantity_before"]) >= after && after > 0, qPrintable(rowId));
            // A row may stand in several lines, so its share is summed: a sell of 120 matched with
            // 100 and then with 20 ends at 120. The group is part of the key along with the rowid.
            matchedByRow[group + '#' + rowId] +=
                number(m["matched_quantity"]) + number(m["unpaired_quantity"]);
            // Unpaired lines have no place in the oldest-first order, so they must not move
            // lastTaken.
            if (m["matched_quantity"].isEmpty())
                continue;
            const QString date = m[side + "_trade_date"];
            // Year, month and day come first and the rowid is padded to twelve digits, so that
            // comparing texts compares dates and then rowids. Row 7 of 03-04-2022 gives
            // 20220403000000000007; without the padding, row 10 would sort before row 9.
            const QString order = date.mid(6, 4) + date.mid(3, 2) + date.left(2) +
                                  QString("%1").arg(rowId.toLongLong(), 12, 10, QChar('0'));
            // Equal is allowed, because one row can be matched over several lines in succession.
            QVERIFY2(lastTaken.value(group + side) <= order, qPrintable(group + " " + side + " " + rowId));
            lastTaken[group + side] = order;
        }
    }
    // Kept for two checks: no group is reported twice, and further down no flagged group is absent
    // from the report.
    QSet<QString> reported;
    for (const Record& r : report) {
        const QString key = keyOf(r);
        QVERIFY2(!reported.contains(key), qPrintable(key));
        reported.insert(key);
        // A skipped group was left unflagged, so there are no offset or open rows to hold its line
        // against.
        if (r["decision"].startsWith("skipped"))
            continue;
        QVERIFY2(groups.contains(key), qPrintable(key));
        const FlaggedGroup& g = groups[key];
        // Sells under the offset flag equal the offset alone, while buys also carry the unpaired
        // part. RZ in namesEachDecision has offset 50 and unpaired 30, so its buys under 'DL' are
        // 80 and its sells 50.
        const Decimal offset = number(r["offset_quantity"]);
        QCOMPARE(g.sells.value(codes.offset), offset);
        QCOMPARE(g.buys.value(codes.offset), offset + number(r["unpaired_quantity"]));
        QCOMPARE(g.buys.value(codes.open) + g.sells.value(codes.open), number(r["open_quantity"]));
        // Taken from where the open flag actually lies, with "none" for a group that is fully
        // offset.
        const QString side = g.buys.value(codes.open) > 0    ? "B"
                             : g.sells.value(codes.open) > 0 ? "S"
                                                             : "none";
        QCOMPARE(r["open_side"], side);
        QCOMPARE(QString::number(g.remainders), r["rows_cut"]);
        // In a group that was not skipped, no quantity may be left without a flag.
        QCOMPARE(g.buys.value("NULL") + g.sells.value("NULL"), Decimal(0));
        // The matches of a group add up to the offset in its report line, which ties the two files
        // to each other as well as to the table.
        QCOMPARE(matchedByGroup.value(key), offset);
        QCOMPARE(unpairedByGroup.value(key), number(r["unpaired_quantity"]));
        // Each row flagged as offset is matched (or listed unpaired) for exactly the quantity it carries.
        for (auto row = g.rows.begin(); row != g.rows.end(); ++row)
            if (row.value().second == codes.offset)
                QCOMPARE(matchedByRow.value(key + '#' + row.key()), magnitude(row.value().first));
    }
    // The other direction: a group carrying an offset or open flag must have a report line. Groups
    // without either, such as those of NULL keys, are not asked for here.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const bool flaggedByTheRun =
            it.value().buys.contains(codes.offset) || it.value().sells.contains(codes.offset) ||
            it.value().buys.contains(codes.open) || it.value().sells.contains(codes.open);
        QVERIFY2(!flaggedByTheRun || reported.contains(it.key()), qPrintable(it.key()));
    }
}

// The generator is seeded, so a row's seed rebuilds the same book after a failure. With three
// clients and five scrips, 150 trades fall into at most 15 groups, enough for several matches in
// each. About one trade in five has rate 0 and one in four is 'NN', to reach the unpaired and
// ignored cases.
void buildCashBook(test::TestDatabase& database, quint32 seed) {
    QRandomGenerator random(seed);
    test::createTradeTables(database, {"C1", "C2", "C3"});
    QStringList inserts;
    for (int i = 0; i < 150; ++i)
        inserts.append(
            QStringLiteral("INSERT INTO SYSADM.trnmast (TRN_DATE, TRN_SCRIP, TRN_CLIENTCD, TRN_QTY, "
                           "TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE, fund_flag) VALUES "
                           "(TO_DATE('%1-04-2022','DD-MM-YYYY'), 'S%2', 'C%3', %4, %5, 10, '%6', 'Y')")
                .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                .arg(random.bounded(5))
                .arg(1 + random.bounded(3))
                .arg((random.bounded(2) ? 1 : -1) * (1 + random.bounded(60)))
                .arg(random.bounded(5) == 0 ? 0 : 10 + random.bounded(5))
                .arg(random.bounded(4) == 0 ? "NN" : "DL"));
    database.run(inserts);
}

// The column order is what flaggedGroups expects, two key columns and then its six. Joining the
// rate with '' turns it into text in the database, so it is compared with the CSV in the
// database's own spelling.
const QString cashRows = "select TRN_CLIENTCD, TRN_SCRIP, TRN_QTY, JDFLAG1, TRN_SLNO, rowid, TRN_DATE, "
                         "TRN_MKTRATE || '' from SYSADM.TRN_JDFLAG2";

} // namespace

// The tests start the binary named by this variable, so without it none of them could run.
void TestRunReport::initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")), "BRENVIK_BINARY names the built brenvik");
}

// Seed 0 is a marker and never seeds a book. The real seeds appear in the row names.
void TestRunReport::cashReportAndMatchesAgreeWithTheFlags_data() {
    QTest::addColumn<quint32>("seed"); // 0: the sample database over April
    QTest::newRow("sample database") << 0u;
    for (quint32 seed : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u})
        QTest::addRow("random book %u", seed) << seed;
}

// Writes both files in one run and holds them against the flagged table, which is opened only once
// the run has ended.
void TestRunReport::cashReportAndMatchesAgreeWithTheFlags() {
    QFETCH(quint32, seed);
    test::TestDatabase scratch;
    QString path = scratch.path();
    if (seed == 0) {
        // The sample goes into a file of its own beside the scratch database, and path then points
        // the run and the later check at it.
        path = scratch.folder() + "/VAZERIV.db";
        sample::createSampleDatabase(path);
    } else {
        buildCashBook(scratch, seed);
    }
    const QString report = scratch.folder() + "/report.csv";
    const QString matches = scratch.folder() + "/matches.csv";
    const test::BrenvikRun run =
        test::runBrenvik({"process", "--data-source", path, "--from", "01-04-2022", "--to", "30-04-2022",
                          "--report", report, "--matches", matches});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    db::Connection flagged(db::sqlite::openBackend(path));
    // The cash staging's 'NN' rows take no part in matching, so they are kept out of the totals.
    // Counted in, they would not disturb 'DL' or 'SP', but their rows have no place in the group.
    const QMap<QString, FlaggedGroup> groups = flaggedGroups(flagged, cashRows, "NN");
    const QList<Record> reportLines = test::readCsvFile(report);
    // Without this an empty report would pass the loop below, which would have nothing to check.
    QVERIFY(!reportLines.isEmpty());
    for (const Record& r : reportLines) {
        QCOMPARE(r["from_date"], "01-04-2022");
        QCOMPARE(r["to_date"], "30-04-2022");
    }
    checkAgainstFlags(reportLines, test::readCsvFile(matches), groups,
                      {"DL", "SP", {"client", "scrip"}, "SYSADM.TRN_JDFLAG2"});
}

// A book with a group for each decision, its report lines worked out by hand. It also pins which
// buy is left unpaired and which row is cut.
void TestRunReport::namesEachDecision() {
    test::TestDatabase database;
    test::createTradeTables(database, {"A1", "B2"});
    // ZS sums to zero over both types, so even its 'NN' row is marked 'DL'. EQ has 40 against 40
    // of type 'DL' and an 'NN' buy of 5 that stays as it is, so its totals are equal but its sum
    // is not zero.
    test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                               {"A1", "ZS", "05-04-2022", -100, "NN"},
                               {"A1", "OS", "05-04-2022", 20, "DL"},
                               {"B2", "CR", "01-04-2022", 100, "DL"},
                               {"B2", "CR", "02-04-2022", 50, "DL"},
                               {"B2", "CR", "03-04-2022", -120, "DL"},
                               {"B2", "EQ", "01-04-2022", 40, "DL"},
                               {"B2", "EQ", "02-04-2022", -40, "DL"},
                               {"B2", "EQ", "02-04-2022", 5, "NN"},
                               {"B2", "RZ", "01-04-2022", 30, "DL", 0},
                               {"B2", "RZ", "02-04-2022", 50, "DL"},
                               {"B2", "RZ", "03-04-2022", -60, "DL"},
                               {"B2", std::nullopt, "03-04-2022", -60, "DL"},
                               {"A1", "NO", "04-04-2022", 30, "NN"},
                               {"A1", "NO", "06-04-2022", -10, "NN"}});
    const QString report = database.folder() + "/report.csv";
    const QString matches = database.folder() + "/matches.csv";
    const test::BrenvikRun run =
        test::runBrenvik({"process", "--data-source", database.path(), "--from", "01-04-2022", "--to",
                          "30-04-2022", "--report", report, "--matches", matches});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList lines;
    // The fields are joined in a fixed order, which the expected lines below follow. The NULL
    // scrip is an empty field and shows as two spaces after B2.
    for (const Record& r : test::readCsvFile(report))
        lines.append(QStringList{r["client"], r["scrip"], r["buy_quantity"], r["sell_quantity"],
                                 r["offset_quantity"], r["open_quantity"], r["open_side"],
                                 r["unpaired_quantity"], r["quantity_DL"], r["quantity_SP"], r["quantity_NN"],
                                 r["decision"], r["rows_cut"]}
                         .join(' '));
    // Sorting makes the comparison independent of the order in which the report lists its groups.
    lines.sort();
    // In the RZ line the buys are 30 at rate 0 and 50, the sells 60. The 30 stays unpaired, 50 is
    // offset and 10 of the sell remains open, so the sell is cut once. Under 'DL' are 80 bought
    // and 50 sold, together 130, and under 'SP' the 10.
    QCOMPARE(lines, QStringList({"A1 NO 30 10 0 0 none 0 0 0 40 type 'NN' only, left as staged 0",
                                 "A1 OS 20 0 0 20 B 0 0 20 0 one side only 0",
                                 "A1 ZS 100 100 100 0 none 0 200 0 0 zero sum, marked whole 0",
                                 "B2  0 60 0 0 none 0 0 0 0 skipped: NULL key, left unflagged 0",
                                 "B2 CR 150 120 120 30 B 0 240 30 0 walked 1",
                                 "B2 EQ 45 40 40 0 none 0 80 0 5 equal totals 0",
                                 "B2 RZ 80 60 50 10 S 30 130 10 0 walked 1"}));
    // A non-empty reason marks the lines for quantity that found no partner.
    QStringList unpaired;
    for (const Record& m : test::readCsvFile(matches))
        if (!m["reason"].isEmpty())
            unpaired.append(m["scrip"] + ' ' + m["buy_quantity_before"] + ' ' + m["buy_rate"] + ' ' +
                            m["unpaired_quantity"]);
    QCOMPARE(unpaired, QStringList{"RZ 30 0.0 30"}); // the rate as the database writes it
    // The buy of 50 is cut: it holds its matched 20 now, its excess 30 went to a remainder row. Sells are
    // as positive as buys.
    QStringList cut;
    for (const Record& m : test::readCsvFile(matches))
        if (m["scrip"] == "CR")
            cut.append(QStringList{m["table"], m["buy_quantity_before"], m["buy_quantity_after"],
                                   m["sell_quantity_before"], m["sell_quantity_after"], m["matched_quantity"]}
                           .join(' '));
    // The sell of 120 takes 100 from the first buy and 20 from the second. It is used up and never
    // cut, so its before and after are 120 in both lines.
    QCOMPARE(cut,
             QStringList({"SYSADM.TRN_JDFLAG2 100 100 120 120 100", "SYSADM.TRN_JDFLAG2 50 20 120 120 20"}));
}

// Both contract commands run over the same seeds, each on a table of its own name.
void TestRunReport::contractReportAndMatchesAgreeWithTheFlags_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {21u, 22u, 23u, 24u}) {
        QTest::addRow("derivatives %u", seed) << "flag-derivatives"
                                              << "DERIVS" << seed;
        QTest::addRow("commodity %u", seed) << "flag-commodity"
                                            << "COMMS" << seed;
    }
}

// The contract counterpart of the cash test: random contracts, a run over all dates, then the same
// checks with the flags and key columns of contracts.
void TestRunReport::contractReportAndMatchesAgreeWithTheFlags() {
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    test::TestDatabase database;
    test::flagging::createContractTable(database, table);
    // Six contracts that differ in the first field, C0 to C5, with one to six legs each. A
    // contract with a single leg, or legs on one side only, has nothing to offset.
    for (int c = 0; c < 6; ++c) {
        QStringList legs;
        for (int i = 0, n = 1 + random.bounded(6); i < n; ++i)
            legs.append(QStringLiteral("%1 %2 -")
                            .arg(1 + random.bounded(9))
                            .arg((random.bounded(2) ? 1 : -1) * (1 + random.bounded(20))));
        test::flagging::insertContractRows(
            database, table, test::flagging::Contract{QStringLiteral("C%1").arg(c)}, legs.join(';'));
    }
    const QString report = database.folder() + "/report.csv";
    const QString matches = database.folder() + "/matches.csv";
    const test::BrenvikRun run = test::runBrenvik({command, "--data-source", database.path(), "--table",
                                                   table, "--all", "--report", report, "--matches", matches});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Four key columns and the six fixed ones. The rate is again turned into text by the database.
    const QMap<QString, FlaggedGroup> groups =
        flaggedGroups(database.connection(),
                      "select clientcode, securityname, OPTIONTYPE, STRIKEPRICE, "
                      "trn_qty, JDFLAG1, trn_slno, rowid, trade_date, tradeprice || '' from SYSADM." +
                          table);
    const QList<Record> lines = test::readCsvFile(report);
    // One line per contract, including those with nothing to match. checkAgainstFlags alone would
    // not miss an unflagged one.
    QCOMPARE(lines.size(), 6);
    // The reverse of the cash run: 'NN' is the offset flag here and 'DL' the open one, and nothing
    // is ignored.
    checkAgainstFlags(lines, test::readCsvFile(matches), groups,
                      {"NN", "DL", {"client", "security", "option_type", "strike"}, "SYSADM." + table});
}

// The folder in the path does not exist. The run must be refused as a wrong argument, with exit
// code 2 and the option named in the message.
void TestRunReport::refusesAFileThatCannotBeWritten() {
    test::TestDatabase database;
    test::createTradeTables(database, {"A1"});
    const test::BrenvikRun run =
        test::runBrenvik({"process", "--data-source", database.path(), "--from", "01-04-2022", "--to",
                          "30-04-2022", "--report", database.folder() + "/no/such/r.csv"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--report"), qPrintable(run.err));
    // No columns are listed for TRNMAST_GREEK, so the refused run left no such table behind.
    QCOMPARE(database.scalar("select count(*) from dba_tab_columns where table_name='TRNMAST_GREEK'"), "0");
}

// The run log, the JSON summary and every line of both files name the run by one id, another for each run.
void TestRunReport::oneRunIdInEveryOutput_data() {
    QTest::addColumn<QStringList>("arguments");
    for (const QString engine : {"described", "bulk"}) {
        QTest::addRow("process, %s", qPrintable(engine))
            << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022", "--engine", engine};
        QTest::addRow("flag-commodity, %s", qPrintable(engine))
            << QStringList{"flag-commodity", "--table", "COMM_TRADES", "--all", "--engine", engine};
    }
}

// Runs the same command twice, collects the id from the JSON summary and looks for it in the log
// and in both files.
void TestRunReport::oneRunIdInEveryOutput() {
    QFETCH(QStringList, arguments);
    test::TestDatabase scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The log lies in the scratch folder and is shared by the two runs, so it holds their lines
    // and no others.
    environment.insert("XDG_STATE_HOME", scratch.folder() + "/state");
    QStringList ids;
    for (int run = 0; run < 2; ++run) {
        // Each run gets a new sample database and new files, so the second does not work on what
        // the first has flagged. Only the log carries over.
        const QString path = scratch.folder() + QString("/VAZERIV%1.db").arg(run);
        sample::createSampleDatabase(path);
        const QString report = scratch.folder() + QString("/report%1.csv").arg(run);
        const QString matches = scratch.folder() + QString("/matches%1.csv").arg(run);
        const test::BrenvikRun ran =
            test::runBrenvik(arguments + QStringList{"--data-source", path, "--json", "--report", report,
                                                     "--matches", matches},
                             environment);
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        const QString id = QJsonDocument::fromJson(ran.out.toUtf8()).object().value("runId").toString();
        // Lowercase hexadecimal in groups of 8, 4, 4, 4 and 12 digits, without braces.
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$").match(id).hasMatch(),
                 qPrintable(ran.out));
        QFile log(scratch.folder() + "/state/brenvik/runs.jsonl");
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Trimming removes the final newline, which would otherwise add an empty piece and make
        // the count one too high.
        const QList<QByteArray> logged = log.readAll().trimmed().split('\n');
        QCOMPARE(logged.size(), run + 1);
        QCOMPARE(QJsonDocument::fromJson(logged.last()).object().value("runId").toString(), id);
        for (const QString& file : {report, matches}) {
            const QList<Record> lines = test::readCsvFile(file);
            // An empty file would pass the loop below without a single id having been compared.
            QVERIFY2(!lines.isEmpty(), qPrintable(file));
            for (const Record& line : lines)
                QCOMPARE(line["run_id"], id);
        }
        ids.append(id);
    }
    // The ids must differ even though both runs had the same command and equal data.
    QVERIFY(ids[0] != ids[1]);
}

// On the sample database, both engines: one line per group of the table the run worked on, its buy and
// sell quantities and its quantities under 'DL', 'SP' and 'NN' those of the table's rows after the run.
void TestRunReport::everyGroupOfTheTableWithItsTotals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rows"); // key columns, quantity, flag, of the rows the run worked on
    // How many leading columns of the rows query form the key: two for cash, four for contracts.
    // The quantity and the flag follow them.
    QTest::addColumn<int>("keyColumns");
    const QString cash = "select TRN_CLIENTCD, TRN_SCRIP, TRN_QTY, JDFLAG1 from SYSADM.TRN_JDFLAG2";
    const auto contracts = [](const QString& table, const QString& where) {
        return "select clientcode, securityname, OPTIONTYPE, STRIKEPRICE, trn_qty, jdflag1 from SYSADM." +
               table + where;
    };
    for (const QString engine : {"described", "bulk"}) {
        QTest::addRow("process, %s", qPrintable(engine))
            << QStringList{"process", "--from", "01-04-2022", "--to", "30-04-2022", "--engine", engine}
            << cash << 2;
        QTest::addRow("flag-derivatives, %s", qPrintable(engine))
            << QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all", "--engine", engine}
            << contracts("DERIV_TRADES", "") << 4;
        // The run touches one trade date only, so the query is limited to that date as well. Rows
        // of other days would add to the totals of the table but not to the report.
        QTest::addRow("flag-derivatives on a date, %s", qPrintable(engine))
            << QStringList{"flag-derivatives", "--table",    "DERIV_TRADES", "--all",
                           "--date",           "04-04-2022", "--engine",     engine}
            << contracts("DERIV_TRADES", " where trade_date=to_date('04-04-2022','dd-mm-yyyy')") << 4;
        QTest::addRow("flag-commodity, %s", qPrintable(engine))
            << QStringList{"flag-commodity", "--table", "COMM_TRADES", "--all", "--engine", engine}
            << contracts("COMM_TRADES", "") << 4;
    }
}

// Adds up the table after the run and the report separately, under the same keys, and compares the
// two maps whole.
void TestRunReport::everyGroupOfTheTableWithItsTotals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, rows);
    QFETCH(int, keyColumns);
    test::TestDatabase scratch;
    const QString path = scratch.folder() + "/VAZERIV.db";
    sample::createSampleDatabase(path);
    const QString report = scratch.folder() + "/report.csv";
    const test::BrenvikRun run =
        test::runBrenvik(arguments + QStringList{"--data-source", path, "--report", report});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // Per group: buys, sells, then the magnitudes under DL, SP, NN.
    QMap<QString, QList<Decimal>> table;
    db::Connection flagged(db::sqlite::openBackend(path));
    for (db::ResultSet r = flagged.query(rows); !r.isEOF(); r.MoveNext()) {
        QStringList key;
        for (int i = 0; i < keyColumns; ++i)
            key.append(r.field(i).toText());
        QList<Decimal>& group = table[key.join('/')];
        // A new group starts with five zeros, so that flags it never has compare equal to the
        // zeros in the report.
        if (group.isEmpty())
            group = QList<Decimal>(5, Decimal(0));
        const Decimal quantity = r.field(keyColumns).toNumber();
        group[quantity > 0 ? 0 : 1] += magnitude(quantity);
        // A row with another flag or none gives -1. It still counts as bought or sold but under
        // none of the three flags, as with a skipped group.
        const int flag = QStringList{"DL", "SP", "NN"}.indexOf(r.field(keyColumns + 1).toText());
        if (flag >= 0)
            group[2 + flag] += magnitude(quantity);
    }
    // Guards against a query that returns next to nothing, with which the comparison would prove
    // little.
    QVERIFY(table.size() >= 5);
    QMap<QString, QList<Decimal>> reported;
    Decimal buys = 0, sells = 0;
    for (const Record& line : test::readCsvFile(report)) {
        QStringList key;
        // The CSV names of the key columns, in the order of the query's columns, so that both maps
        // use the same joined key.
        for (const QString& column : keyColumns == 2
                                         ? QStringList{"client", "scrip"}
                                         : QStringList{"client", "security", "option_type", "strike"})
            key.append(line[column]);
        // Checked before the assignment, which would otherwise let a second line for a group
        // silently replace the first.
        QVERIFY2(!reported.contains(key.join('/')), qPrintable(key.join('/')));
        reported[key.join('/')] = {number(line["buy_quantity"]), number(line["sell_quantity"]),
                                   number(line["quantity_DL"]), number(line["quantity_SP"]),
                                   number(line["quantity_NN"])};
        buys += number(line["buy_quantity"]);
        sells += number(line["sell_quantity"]);
    }
    // Equal maps mean the same groups on both sides, none extra and none absent, with the same
    // five figures for each.
    QCOMPARE(reported, table);
    // The sums over the lines and over the table's groups are compared too, as a reader adding up
    // the report's columns would do.
    Decimal tableBuys = 0, tableSells = 0;
    for (const QList<Decimal>& group : table) {
        tableBuys += group[0];
        tableSells += group[1];
    }
    QCOMPARE(buys, tableBuys);
    QCOMPARE(sells, tableSells);
}

// A main without a GUI application. The moc file below is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestRunReport)
#include "test_run_report.moc"
