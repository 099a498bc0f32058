// The headless commands flag-derivatives and flag-commodity on a real embedded database file.

#include "flagging/ContractTables.h"

#include "cli/Commands.h"

#include <QFile>
#include <QTest>

using namespace brenvik;
using namespace brenvik::test::flagging;

namespace {

Contract contract(const QString& client, const QString& scrip, const QString& optiontype,
                  const QString& strike) {
    return {client, scrip, optiontype, strike};
}

// Several contracts of one table: one to cut, one one-sided, one with a fractional strike, one already
// flagged, one with a NULL option type that no statement can match.
const QList<QPair<Contract, QString>> sampleContracts = {
    {contract("C01", "ABC", "CE", "500"), "1 10 -; 2 5 -; 3 7 -; 2 -8 -; 4 -4 -"},
    {contract("C01", "ABC", "PE", "500"), "1 10 -; 2 3 -"},
    {contract("C02", "XYZ", "CE", "262.5"), "1 6 -; 1 -4 -; 2 -5 -"},
    {contract("C03", "XYZ", "CE", "100"), "1 6 NN; 1 -6 NN"},
};

// One database with the sample contracts in a single table, and a way to run the matching command
// on its file. The command gets the path and not this connection, so the tests read what it left
// in the database.
class Sample {
public:
    explicit Sample(const QString& table)
        : table_(table) {
        createContractTable(db_, table);
        for (const auto& [c, rows] : sampleContracts)
            insertContractRows(db_, table, c, rows);
        // In SQL a comparison with NULL is never true, so no statement that asks for
        // OPTIONTYPE='...' can reach this row. It shows that such a row neither stops a run nor
        // gets a flag.
        db_.run({"insert into SYSADM." + table +
                 " (clientcode, securityname, OPTIONTYPE, STRIKEPRICE, trade_date, "
                 "trn_qty) values ('C04', 'ABC', NULL, 500, '2022-04-01 00:00:00', 10)"});
    }
    test::TestDatabase& db() { return db_; }
    // The data source and table always come first, so tests pass just the options they are about.
    // The table's prefix decides which of the two commands runs.
    int run(const QStringList& options) {
        const QStringList args = QStringList{"--data-source", db_.path(), "--table", table_} + options;
        return table_.startsWith("COMM") ? cli::runFlagCommodityCommand(args)
                                         : cli::runFlagDerivativesCommand(args);
    }
    // Rows of zero quantity are left out, because a walk does not flag them; a result of 0 means
    // that every real leg was handled.
    QString unflaggedLegs(const Contract& c) {
        return db_.scalar("select count(*)" + contractFilter(table_, c) +
                          " and jdflag1 is null and trn_qty<>0");
    }
    // Needs its own condition with "is null", since a filter that compares the option type with a
    // value would not find the row.
    QString nullKeyRow() {
        return rowsText(db_.connection(),
                        "select trn_qty, jdflag1 from SYSADM." + table_ + " where OPTIONTYPE is null");
    }

private:
    test::TestDatabase db_;
    QString table_;
};

} // namespace

class FlagCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void allFlagsEveryContractAndConservesItsQuantity_data();
    void allFlagsEveryContractAndConservesItsQuantity();
    void allForOneDateTakesTheContractsOfThatDate();
    void oneContractWithTheReportTagOfTheDateOptions();
    void refusesBadInputBeforeConnecting_data();
    void refusesBadInputBeforeConnecting();
    void databaseFailureEndsTheCommand();
    void traceFileHoldsEveryStatement();
};

// The same checks run for both commands, and for commodity both with and without a multiplier,
// which --all does not require.
void FlagCommandsTest::allFlagsEveryContractAndConservesItsQuantity_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("flag-derivatives --all") << "DERIV" << QStringList{"--all"};
    QTest::newRow("flag-commodity --all") << "COMMTRADES" << QStringList{"--all"};
    QTest::newRow("flag-commodity --all --multiplier")
        << "COMMTRADES" << QStringList{"--all", "--multiplier", "25"};
}

void FlagCommandsTest::allFlagsEveryContractAndConservesItsQuantity() {
    QFETCH(QString, table);
    QFETCH(QStringList, options);
    Sample sample(table);
    // Read before the run, because a cut replaces one row by two: the rows change, but their sum
    // per contract may not.
    QList<db::Decimal> before;
    for (const auto& entry : sampleContracts)
        before.append(contractQuantity(sample.db(), table, entry.first));

    QCOMPARE(sample.run(options), cli::exitSuccess);

    for (qsizetype i = 0; i < sampleContracts.size(); ++i) {
        const Contract& c = sampleContracts[i].first;
        QCOMPARE(sample.unflaggedLegs(c), QStringLiteral("0"));
        QCOMPARE(db::decimalText(contractQuantity(sample.db(), table, c)), db::decimalText(before[i]));
    }
    // The 5 is cut at the sell total of 12 into 2 and 3. The remainder is DL, as the run has no
    // date.
    QCOMPARE(contractRows(sample.db(), table, sampleContracts[0].first),
             QStringLiteral("10 NN; 2 NN; 7 DL; -8 NN; -4 NN; 3 DL"));
    // Sells of 9 against buys of 6 cut the -5 into -2 and -3, here under a fractional strike read
    // back from the table.
    QCOMPARE(contractRows(sample.db(), table, sampleContracts[2].first),
             QStringLiteral("6 NN; -4 NN; -2 NN; -3 DL"));
    // The row with the NULL key is still unflagged, and the command nevertheless reported success.
    QCOMPARE(sample.nullKeyRow(), QStringLiteral("10 -"));
}

void FlagCommandsTest::allForOneDateTakesTheContractsOfThatDate() {
    Sample sample("DERIV");

    QCOMPARE(
        sample.run({"--all", "--date", "01-04-2022", "--tag-from", "01-04-2022", "--tag-to", "30-04-2022"}),
        cli::exitSuccess);

    // On 1 April: the first contract has one buy (only buys: DL), the third has its buy cut (remainder NN)
    // and the fourth, flagged before, is recomputed; rows of other dates stay unflagged.
    QCOMPARE(contractRows(sample.db(), "DERIV", sampleContracts[0].first),
             QStringLiteral("10 DL; 5 -; 7 -; -8 -; -4 -"));
    QCOMPARE(contractRows(sample.db(), "DERIV", sampleContracts[2].first),
             QStringLiteral("4 NN; -4 NN; -5 -; 2 NN"));
    // 6 and -6 are equal totals, so recomputing gives the same NN they had before.
    QCOMPARE(contractRows(sample.db(), "DERIV", sampleContracts[3].first), QStringLiteral("6 NN; -6 NN"));
    QCOMPARE(sample.nullKeyRow(), QStringLiteral("10 -"));
}

// Two runs for a single contract: derivatives with both tag options, commodity without them.
void FlagCommandsTest::oneContractWithTheReportTagOfTheDateOptions() {
    Sample derivatives("DERIV");
    QCOMPARE(derivatives.run({"--client", "C01", "--scrip", "ABC", "--option-type", "CE", "--strike", "500",
                              "--tag-from", "01-04-2022", "--tag-to", "30-04-2022"}),
             cli::exitSuccess);
    // The two dates are joined by a hyphen into the REPDATE of the remainder row, the only row
    // with a number from the sequence.
    QCOMPARE(rowsText(derivatives.db().connection(),
                      "select REPDATE, trn_qty, jdflag1 from SYSADM.DERIV where trn_slno<>0"),
             QStringLiteral("01-04-2022-30-04-2022 3 DL"));
    // This contract differs from the one called only in its option type, PE instead of CE, and
    // must stay untouched.
    QCOMPARE(contractRows(derivatives.db(), "DERIV", sampleContracts[1].first), QStringLiteral("10 -; 3 -"));

    Sample commodity("COMMTRADES");
    QCOMPARE(commodity.run({"--client", "C02", "--scrip", "XYZ", "--option-type", "CE", "--strike", "262.5",
                            "--multiplier", "7"}),
             cli::exitSuccess);
    // The 7 from the command line does not become the MULTIPLIER of the remainder row, which reads
    // 100.
    QCOMPARE(
        rowsText(commodity.db().connection(),
                 "select REPDATE, trn_qty, jdflag1, MULTIPLIER from SYSADM.COMMTRADES where trn_slno<>0"),
        QStringLiteral("- -3 DL 100"));
}

// Each row has one thing wrong and is otherwise usable, so a refusal points to that one rule.
void FlagCommandsTest::refusesBadInputBeforeConnecting_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("options");
    const QStringList contractOptions{"--client",      "C01", "--scrip",  "ABC",
                                      "--option-type", "CE",  "--strike", "500"};
    // The table name is placed into the SQL text itself and cannot be quoted like a value, so
    // anything beyond a plain name has to be refused.
    QTest::newRow("table that is no plain name") << "DERIV where 1=1 --" << QStringList{"--all"};
    QTest::newRow("neither contract nor --all") << "DERIV" << QStringList{"--client", "C01"};
    QTest::newRow("--all with a contract option") << "DERIV" << QStringList{"--all", "--client", "C01"};
    QTest::newRow("unknown option") << "DERIV" << QStringList{"--all", "--colour", "red"};
    QTest::newRow("commodity contract without --multiplier") << "COMMTRADES" << contractOptions;
    // 4294967296 is 2 to the power of 32, one more than the largest unsigned 32-bit number; a
    // careless conversion would turn it into 0.
    QTest::newRow("multiplier beyond 32 bits")
        << "COMMTRADES" << contractOptions + QStringList{"--multiplier", "4294967296"};
    // The form is right but February has no 31st day, so checking digits and hyphens is not
    // enough.
    QTest::newRow("--date not a day") << "DERIV" << QStringList{"--all", "--date", "31-02-2022"};
    QTest::newRow("--date without leading zeros")
        << "DERIV" << contractOptions + QStringList{"--date", "1-4-2022"};
    // The newline is easily missed: in many pattern dialects a closing $ also matches just before
    // a final line break.
    QTest::newRow("--date with a trailing newline")
        << "DERIV" << QStringList{"--all", "--date", "04-04-2022\n"};
    QTest::newRow("commodity takes no --date")
        << "COMMTRADES" << QStringList{"--all", "--date", "01-04-2022"};
    QTest::newRow("an engine that is none") << "DERIV" << QStringList{"--all", "--engine", "fast"};
    // The engine name itself is accepted elsewhere; what is refused is its use together with a
    // single contract.
    QTest::newRow("the bulk engine for one contract")
        << "DERIV" << contractOptions + QStringList{"--engine", "bulk"};
}

void FlagCommandsTest::refusesBadInputBeforeConnecting() {
    QFETCH(QString, table);
    QFETCH(QStringList, options);
    // The sample needs a real table even when the case passes a bad name, so the arguments are put
    // together by hand below instead of through run().
    Sample sample(table.startsWith("COMM") ? "COMMTRADES" : "DERIV");
    // Takes the part before the first space, so that "DERIV where 1=1 --" still reads the table
    // DERIV.
    const QString before =
        rowsText(sample.db().connection(), "select * from SYSADM." + table.section(' ', 0, 0));
    const QStringList args = QStringList{"--data-source", sample.db().path(), "--table", table} + options;

    const int status =
        table.startsWith("COMM") ? cli::runFlagCommodityCommand(args) : cli::runFlagDerivativesCommand(args);

    QCOMPARE(status, cli::exitBadInput);
    QCOMPARE(rowsText(sample.db().connection(), "select * from SYSADM." + table.section(' ', 0, 0)), before);
}

void FlagCommandsTest::databaseFailureEndsTheCommand() {
    Sample sample("DERIV");
    // Called directly, because run() would pass the sample's own table. A well-formed name that
    // does not exist passes the input check and fails only in the database, hence the other exit
    // code.
    QCOMPARE(cli::runFlagDerivativesCommand(
                 {"--data-source", sample.db().path(), "--table", "NOSUCHTABLE", "--all"}),
             cli::exitDatabaseFailure);
    // The contract needs a cut, and the cut a sequence number: the whole call is rolled back.
    sample.db().run({"DROP SEQUENCE SYSADM.sysdbsequence"});
    QCOMPARE(sample.run({"--client", "C01", "--scrip", "ABC", "--option-type", "CE", "--strike", "500"}),
             cli::exitDatabaseFailure);
    // All five legs are unflagged again, including the two sells and the 10 that were flagged
    // before the failing insert.
    QCOMPARE(sample.unflaggedLegs(sampleContracts[0].first), QStringLiteral("5"));
}

void FlagCommandsTest::traceFileHoldsEveryStatement() {
    Sample sample("DERIV");
    const QString trace = sample.db().folder() + "/trace.jsonl";

    QCOMPARE(sample.run({"--client", "C01", "--scrip", "ABC", "--option-type", "PE", "--strike", "500",
                         "--trace", trace}),
             cli::exitSuccess);

    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each statement ends with a newline, so the split gives one empty piece after the last: five
    // statements make six pieces.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Four queries and the only-buys update, then the end of the file.
    QCOMPARE(lines.size(), 6);
    // The fifth line is the update, written as a JSON string with its leading and trailing spaces
    // kept. The contract has only the buys 10 and 3, so no walk follows.
    QCOMPARE(
        lines[4],
        QByteArray("\" update SYSADM.DERIV set jdflag1='DL' where clientcode='C01' and "
                   "securityname='ABC' and OPTIONTYPE='PE' AND STRIKEPRICE='500'   and jdflag1 IS NULL \""));
}

QTEST_GUILESS_MAIN(FlagCommandsTest)
#include "test_flag_commands.moc"
