// brenvik check on real embedded database files, as a DBA runs it before a first run: one line per object
// the run needs, an exit status that says whether a run can go through, and the file left as it was.
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QtTest>

using namespace brenvik;

namespace {

// Builds small database files from SQL, runs the real program on them and judges its output, its
// exit status and the state of the file. The main test is driven by a table: each row gives the
// tables to create, further arguments, the exit status, and the lines that must or must not be
// printed. lines() evens out the printed columns, and contents() is taken before and after the
// check to show that nothing changed. Two further tests tie a reported clash to a failing process
// run and cover a missing data source. This first table lacks only the net rate, for the row about
// a missing column.
const QString withoutNetRate = QStringLiteral(
    "CREATE TABLE SYSADM.trnmast (fund_flag TEXT, TRN_DATE TEXT, TRN_CLIENTCD TEXT, TRN_SCRIP TEXT,"
    " TRN_QTY INTEGER, TRN_MKTRATE REAL, TRN_BROKTYPE TEXT)");

// Every object of the file with its definition, and every row of every table (the sequences' included).
QString contents(test::TestDatabase& database) {
    QString text;
    QStringList tables;
    // The fixed order makes two snapshots comparable as plain text. Table names are gathered on
    // the way, and their rows are read once this query is done.
    for (db::ResultSet objects =
             database.connection().query("select type, name, sql from sqlite_master order by type, name");
         !objects.isEOF(); objects.MoveNext()) {
        text += objects.field(0).toText() + ' ' + objects.field(1).toText() + ' ' +
                objects.field(2).toText() + '\n';
        if (objects.field(0).toText() == "table")
            tables.append(objects.field(1).toText());
    }
    for (const QString& table : tables)
        for (db::ResultSet rows = database.connection().query("select * from " + table + " order by rowid");
             !rows.isEOF(); rows.MoveNext()) {
            text += table + ':';
            // NULL is spelled out so that a value turned from NULL into empty text, or back, shows
            // as a difference.
            for (int i = 0; i < rows.columns().size(); ++i)
                text += ' ' + (rows.field(i).isNull() ? QStringLiteral("NULL") : rows.field(i).toText());
            text += '\n';
        }
    return text;
}

QStringList lines(const QString& out) {
    QStringList result;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        result.append(line.simplified());
    return result;
}

} // namespace

class TestCheckCommand : public QObject {
    Q_OBJECT

private slots:
    void saysWhatARunNeedsAndWhetherItCanGoThrough_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected"); // lines that must be printed, blanks squeezed
        QTest::addColumn<QStringList>("absent");   // lines that must not be
        // The smallest set with which a run can go through. The sequence is not created here,
        // since a new TestDatabase already has it, as the row that drops it relies on.
        const QStringList complete{sample::tradeMasterTable(), sample::partyMasterTable()};
        // The missing index on par_code is advice, not a problem: it is printed, yet the exit
        // status stays 0.
        QTest::newRow("complete")
            << complete << QStringList{} << 0
            << QStringList{"found DBA_TABLES.TABLE_NAME",
                           "found dba_tab_columns.owner",
                           "found SYSADM.trnmast",
                           "found SYSADM.trnmast.fund_flag",
                           "found SYSADM.trnmast.TRN_BROKTYPE",
                           "found SYSADM.partymst.par_code",
                           "found SYSADM.sysdbsequence",
                           "allowed create a table in SYSADM",
                           "allowed create an index in SYSADM",
                           "allowed drop a table in SYSADM",
                           "no index SYSADM.partymst(par_code): the staging statement looks every trade's "
                           "client up by par_code and scans the table; create one: CREATE INDEX "
                           "partymst_par_code ON partymst(par_code);"}
            << QStringList{"missing", "not allowed", "clash"};
        QTest::newRow("client master indexed")
            << complete + QStringList{"CREATE INDEX SYSADM.p ON SYSADM.partymst(par_code)"} << QStringList{}
            << 0 << QStringList{"indexed SYSADM.partymst(par_code)"} << QStringList{"no index"};
        // A missing table counts as one problem. Its columns and its index are not reported on top
        // of it, while the other table is still checked column by column.
        QTest::newRow("missing table")
            << QStringList{sample::tradeMasterTable()} << QStringList{} << 1
            << QStringList{"missing SYSADM.partymst: no such table: partymst", "found SYSADM.trnmast.TRN_QTY"}
            << QStringList{"found SYSADM.partymst", "SYSADM.partymst.par_code", "no index"};
        QTest::newRow("missing column")
            << QStringList{withoutNetRate, sample::partyMasterTable()} << QStringList{} << 1
            << QStringList{"missing SYSADM.trnmast.TRN_NETRATE: no such column: TRN_NETRATE",
                           "found SYSADM.trnmast.TRN_MKTRATE", "allowed create a table in SYSADM"}
            << QStringList{"found SYSADM.trnmast.TRN_NETRATE"};
        QTest::newRow("missing sequence")
            << complete + QStringList{"DROP SEQUENCE SYSADM.sysdbsequence"} << QStringList{} << 1
            << QStringList{"missing SYSADM.sysdbsequence: sequence SYSADM.sysdbsequence does not exist"}
            << QStringList{"found SYSADM.sysdbsequence"};
        // Only a column that partymst really shares with the trades is a clash: TRN_DATE is named,
        // TRN_QTY is not.
        QTest::newRow("client master with a trade column")
            << QStringList{sample::tradeMasterTable(),
                           "CREATE TABLE SYSADM.partymst (par_code TEXT, TRN_DATE TEXT)"}
            << QStringList{} << 1
            << QStringList{"clash SYSADM.partymst.TRN_DATE: the staging statement joins partymst beside the "
                           "snapshot of trnmast and names TRN_DATE without a table: rename or drop this "
                           "column"}
            << QStringList{"clash SYSADM.partymst.TRN_QTY"};
        // COMMS is made with the derivatives layout on purpose, so it lacks MULTIPLIER when
        // checked as a commodity table. DERIVS has the same layout, but nothing is said of that
        // column there. The missing index on DERIVS adds no problem, so the total stays at 1.
        QTest::newRow("segment tables")
            << complete + QStringList{sample::contractTable("DERIVS", sample::ContractSegment::derivatives),
                                      sample::contractTable("COMMS", sample::ContractSegment::derivatives)}
            << QStringList{"--derivatives-table", "DERIVS", "--commodity-table", "COMMS"} << 1
            << QStringList{"found SYSADM.DERIVS.STRIKEPRICE", "found SYSADM.COMMS.OPTIONTYPE",
                           "missing SYSADM.COMMS.MULTIPLIER: no such column: MULTIPLIER",
                           "no index SYSADM.DERIVS(clientcode,securityname,OPTIONTYPE,STRIKEPRICE): the "
                           "flagging reads each contract's legs by its key and scans the table; create one: "
                           "CREATE INDEX DERIVS_contract ON DERIVS(clientcode,securityname,OPTIONTYPE,"
                           "STRIKEPRICE);"}
            << QStringList{"found SYSADM.DERIVS.MULTIPLIER"};
        QTest::newRow("segment table missing")
            << complete << QStringList{"--derivatives-table", "NO_SUCH"} << 1
            << QStringList{"missing SYSADM.NO_SUCH: no such table: NO_SUCH"}
            << QStringList{"SYSADM.NO_SUCH.REPDATE", "no index SYSADM.NO_SUCH"};
    }

    void saysWhatARunNeedsAndWhetherItCanGoThrough() {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, more);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        test::TestDatabase database;
        database.run(setup);
        // Gives the snapshot a trade row to compare. It names only columns that both layouts of
        // trnmast have, so the same insert fits each setup.
        database.run({"INSERT INTO SYSADM.trnmast (fund_flag, TRN_CLIENTCD) VALUES ('Y', 'A1')"});
        const QString before = contents(database);

        const test::BrenvikRun run =
            test::runBrenvik(QStringList{"check", "--data-source", database.path()} + more);
        QCOMPARE(run.exitCode, exitCode);
        // Problems found by the check are part of its report on standard output; standard error
        // stays empty even when the exit status is 1.
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QStringList printed = lines(run.out);
        for (const QString& line : expected)
            QVERIFY2(printed.contains(line), qPrintable(line + "\nnot in:\n" + run.out));
        // A part is matched in two ways: at the start of a line, or as the object named just
        // before a colon. "found SYSADM.partymst" thus rules out its columns too, and
        // "SYSADM.partymst.par_code" catches "missing SYSADM.partymst.par_code: ...".
        for (const QString& part : absent)
            for (const QString& line : printed)
                QVERIFY2(!line.startsWith(part) && !line.contains(" " + part + ":"),
                         qPrintable(line + "\nshould not be printed"));
        // The count is fixed at 1, so each failing row must be set up with exactly one problem. A
        // row with two would need this text changed.
        QCOMPARE(printed.last(),
                 QStringLiteral("embedded database %1: %2")
                     .arg(database.path(), exitCode == 0 ? "a run can go through."
                                                         : "a run cannot go through (1 problem above)."));
        // Changed nothing: no object, no row, not the sequence's last number; no trial table left.
        QCOMPARE(contents(database), before);
        QCOMPARE(database.scalar("select count(*) from sqlite_master where name like 'BRENVIK_CHECK%'"), "0");
    }

    // What the check calls a clash is what fails a Process run.
    void aClashFailsTheProcessRun() {
        test::TestDatabase database;
        // The same tables as in the clash row above. Both trnmast's snapshot and partymst offer
        // TRN_DATE, so the statement that names it without a table is refused by SQLite.
        database.run(
            {sample::tradeMasterTable(), "CREATE TABLE SYSADM.partymst (par_code TEXT, TRN_DATE TEXT)"});
        const test::BrenvikRun run = test::runBrenvik(
            {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("ambiguous column name"), qPrintable(run.err));
    }

    void needsADataSource() {
        const test::BrenvikRun run = test::runBrenvik({"check"});
        // Status 2 marks a command line that cannot be used, apart from the 1 of a check that
        // found a problem. The whole error text is compared, including the hint to the command's
        // own help.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err,
                 QStringLiteral("brenvik: Missing --data-source\nbrenvik: Run 'brenvik check --help' for its "
                                "options.\n"));
    }
};

QTEST_GUILESS_MAIN(TestCheckCommand)
#include "test_check_command.moc"
