// The embedded database stands in for the Oracle schema SYSADM: each adaptation of the Oracle dialect
// is checked here on a real database file.
#include "db/DbError.h"
#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/TestDatabase.h"

#include <QTest>

using brenvik::db::Connection;
using brenvik::db::DbError;
using brenvik::test::TestDatabase;

// Sends statements written the way Oracle takes them to an embedded database file and compares
// what comes back with what Oracle would give. A slot whose name ends in _data fills a table of
// cases, and Qt Test calls the slot of the same name once for each row. A test body that needs a
// database constructs its own TestDatabase, so the bodies can reuse the table name SYSADM.t and
// can run in any order. Statements go in through run, scalar or the connection. A refusal arrives
// as a DbError, and many tests query again afterwards to show that the refused statement changed
// nothing.
class EmbeddedDialectTest : public QObject {
    Q_OBJECT

private slots:
    // Statements as Oracle runs them and the result Oracle gives: the dialect's table of cases.
    void resultsAreOracles_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // The row with b = 2 goes in first, so a sort case that expects 'early' cannot pass just
        // by reading the rows in the order they were inserted. Its c is NULL, which the
        // concatenation cases rely on.
        const QStringList twoRows = {
            "create table SYSADM.t (a TEXT, b NUMBER, c TEXT)", "create table SYSADM.u (x NUMBER, y NUMBER)",
            "insert into SYSADM.t values ('late', 2, NULL)", "insert into SYSADM.t values ('early', 1, 'c')",
            "insert into SYSADM.u values (7, 1)"};
        // The subquery gives 7 for both rows, so the second key decides: position 2 is column b,
        // and b = 1 belongs to 'early'. Taken as the constant 2, it would leave the rows tied.
        QTest::newRow("sort position after a subquery with a value")
            << twoRows << "select a, b from SYSADM.t order by (select max(x) from SYSADM.u where y = 1), 2"
            << "early";
        // Position 2 descending puts b = 2 first. If the 2 were read as a constant, column a would
        // decide and 'early' would come first.
        QTest::newRow("sort position with a direction")
            << twoRows << "select a, b from SYSADM.t order by 2 desc, 1"
            << "late";
        // Here 2 is a number, not a position: the key is 0 for b = 2 and 1 for b = 1, so 'late'
        // leads. Read as column b, it would make both keys 0, and a would put 'early' first.
        QTest::newRow("value inside a sort expression")
            << twoRows << "select a from SYSADM.t order by (b - 2) * (b - 2), a"
            << "late";
        // The comma in NUMBER(10, 2) belongs to the type and does not separate two selected
        // values. 1 * 2.5 comes back as 2.5, not padded to two decimals.
        QTest::newRow("size of a type")
            << twoRows << "select cast(b * 2.5 as NUMBER(10, 2)) from SYSADM.t where b = 1"
            << "2.5";
        // Empty text is NULL in Oracle, yet a NULL operand of || adds nothing there. In SQLite one
        // NULL operand makes the whole result NULL, so turning '' into NULL without adapting the
        // || would lose 'x' and 'early' too.
        QTest::newRow("empty text inside a concatenation")
            << twoRows << "select 'x' || '' || a from SYSADM.t where b = 1"
            << "xearly";
        QTest::newRow("NULL column inside a concatenation")
            << twoRows << "select a || '-' || c || '.' from SYSADM.t order by b desc"
            << "late-.";
        // All the operands are NULL, so skipping them must still end in NULL and not in an empty
        // text. Otherwise nvl would return the empty text instead of its second value.
        QTest::newRow("concatenation of NULLs is NULL")
            << twoRows << "select nvl(c || '' || c, 'is null') from SYSADM.t where b = 2"
            << "is null";
        // 'late' has four characters, so substr from position 10 yields nothing, and c is NULL.
        // The joined result is empty and has to count as NULL for nvl.
        QTest::newRow("concatenation to an empty result is NULL")
            << twoRows << "select nvl(substr(a, 10) || c, 'is null') from SYSADM.t where b = 2"
            << "is null";
        // Each operand has to be taken whole: a call with its brackets and commas, and a name of
        // three parts. The parts are LATE, nothing, and 2.
        QTest::newRow("function calls and qualified names as operands")
            << twoRows << "select upper(T.a) || nvl(T.c, '') || SYSADM.T.b from SYSADM.t T where b = 2"
            << "LATE2";
        // The inner pairs give 'late' and '2', and the final NULL adds nothing. An adaptation that
        // handled only the outermost || would leave NULL in the inner ones.
        QTest::newRow("nested and bracketed concatenations")
            << twoRows << "select ((c || a) || (c || b)) || c from SYSADM.t where b = 2"
            << "late2";
        // The operand on the left runs from case to end, and the minus belongs to b, not to a
        // subtraction. With c NULL and b = 2 the parts are 'none', -2 and nothing.
        QTest::newRow("CASE and a signed number as operands")
            << twoRows << "select case when c is null then 'none' end || -b || c from SYSADM.t where b = 2"
            << "none-2";
        // Each row matches through a different condition. 'late' joined with NULL equals 'la' ||
        // 'te' in the list, while the other row gives 'earlyc' there and matches only through '1'
        // || 'c'. A count of 1 would mean that one of the two places is not adapted.
        QTest::newRow("concatenations inside a list, a CAST as operand")
            << twoRows
            << "select count(*) from SYSADM.t where a || c in ('la' || 'te', 'x') or cast(b as TEXT) || c = "
               "'1c'"
            << "2";
        // The first nextval returns the start value itself, not the start value plus the step.
        QTest::newRow("START WITH after INCREMENT BY")
            << QStringList{"create sequence SYSADM.s INCREMENT BY 1 START WITH 5"}
            << "select SYSADM.s.nextval from DUAL"
            << "5";
        // The number after CACHE must not be mistaken for the start: the sequence begins at 3, not
        // at 20.
        QTest::newRow("START WITH after other options")
            << QStringList{"CREATE SEQUENCE s NOCACHE CACHE 20 START WITH 3 NOMAXVALUE"}
            << "select s.nextval from DUAL"
            << "3";
        // Without START WITH an ascending sequence begins at its MINVALUE. The blanks around the
        // dot also check that the name is read as separate words and not as one piece of text.
        QTest::newRow("starts at MINVALUE")
            << QStringList{"CREATE SEQUENCE SYSADM . s MINVALUE 10 MAXVALUE 99 NOCYCLE ORDER"}
            << "select SYSADM.s.nextval from DUAL"
            << "10";
    }
    void resultsAreOracles() {
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Created anew for each row of the table, because most rows create the same two tables
        // again.
        TestDatabase db;
        db.run(setup);
        QCOMPARE(db.scalar(query), expected);
    }

    void sequencesTheFileCannotKeepAreRefused_data() {
        QTest::addColumn<QString>("statement");
        // A fragment that the error text must contain, so that a statement refused for some other
        // reason does not pass.
        QTest::addColumn<QString>("reason");
        QTest::newRow("step of two") << "CREATE SEQUENCE s INCREMENT BY 2"
                                     << "INCREMENT BY 1 only";
        QTest::newRow("cycling") << "CREATE SEQUENCE s MAXVALUE 9 CYCLE"
                                 << "CYCLE";
        // No MINVALUE is written here, so the start is measured against the default one, which is
        // 1 in Oracle.
        QTest::newRow("below the least value") << "CREATE SEQUENCE s START WITH 0"
                                               << "less than MINVALUE";
        QTest::newRow("above the greatest value") << "CREATE SEQUENCE s START WITH 10 MAXVALUE 9"
                                                  << "more than MAXVALUE";
        QTest::newRow("option given twice") << "CREATE SEQUENCE s START WITH 1 START WITH 2"
                                            << "twice";
        QTest::newRow("unknown option") << "CREATE SEQUENCE s STEP 1"
                                        << "unknown option STEP";
        QTest::newRow("WITH missing") << "CREATE SEQUENCE s START 5"
                                      << "followed by with";
        QTest::newRow("number missing") << "CREATE SEQUENCE s START WITH x"
                                        << "whole number";
        // Aimed at a sequence that exists, so the refusal can only come from the extra word. The
        // count at the end of the test shows that the sequence was not dropped first.
        QTest::newRow("drop with more") << "DROP SEQUENCE SYSADM.sysdbsequence CASCADE"
                                        << "unexpected CASCADE";
    }
    void sequencesTheFileCannotKeepAreRefused() {
        QFETCH(QString, statement);
        QFETCH(QString, reason);
        TestDatabase db;
        try {
            db.run({statement});
            QFAIL("the statement was accepted");
        } catch (const DbError& error) {
            QVERIFY2(error.databaseText().contains(reason), qPrintable(error.databaseText()));
            // The error carries the statement as the caller wrote it, not in its adapted form.
            QCOMPARE(error.statement(), statement);
        }
        // The one row is sysdbsequence, which a new TestDatabase already holds. A refused CREATE
        // must add no row, and the refused DROP must not remove this one.
        QCOMPARE(db.scalar("select count(*) from brenvik_sequences"), QString("1"));
    }

    void schemaPrefixNamesTheFilesOwnTables() {
        TestDatabase db;
        // Schema, table and column names change case between the statements, and the last one has
        // stray blanks, since all of these must lead to the same table.
        db.run({"create table SYSADM.trnmast (TRN_QTY NUMBER, trn_clientcd VARCHAR2(10))",
                "insert into sysadm.TRNMAST (trn_qty, TRN_CLIENTCD) values (5, 'C1')",
                " CREATE INDEX SYSADM.TRNMAST_IDX  ON SYSADM.trnmast(trn_clientcd) "});
        QCOMPARE(db.scalar("select sum(trn_qty) from SYSADM.trnmast where trn_clientcd='C1'"), QString("5"));
        // The index is stored under its bare name: the prefix is taken off the index name as well
        // as off the table name.
        QCOMPARE(db.scalar("select count(*) from sqlite_master where type='index' and name='TRNMAST_IDX'"),
                 QString("1"));
    }

    void schemaPrefixInsideTextIsLeftAlone() {
        TestDatabase db;
        db.run({"create table SYSADM.t (x TEXT)", "insert into SYSADM.t values ('SYSADM.keep')"});
        QCOMPARE(db.scalar("select x from SYSADM.t"), QString("SYSADM.keep"));
    }

    void emptyTextIsNull() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT)", "insert into SYSADM.t values ('')",
                "insert into SYSADM.t values ('A')"});
        QCOMPARE(db.scalar("select count(*) from SYSADM.t where code IS NULL"), QString("1"));
        // Nothing equals NULL, so the comparison finds neither 'A' nor the row that was written as
        // ''.
        QCOMPARE(db.scalar("select count(*) from SYSADM.t where code=''"), QString("0"));
    }

    void nvlGivesTheSecondValueForNull() {
        TestDatabase db;
        db.run({"create table SYSADM.t (q NUMBER)"});
        // sum over no rows is NULL, so this takes the second value. With rows present the sum
        // passes through: 4 + 6 = 10.
        QCOMPARE(db.scalar("select NVL(sum(abs(q)),0) from SYSADM.t"), QString("0"));
        db.run({"insert into SYSADM.t values (-4)", "insert into SYSADM.t values (6)"});
        QCOMPARE(db.scalar("select NVL(sum(abs(q)),0) from SYSADM.t"), QString("10"));
    }

    void toDateGivesMidnightInTheStoredForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        // Year first and fixed in width, so that comparing two stored texts gives the same order
        // as comparing the dates.
        QTest::addColumn<QString>("stored");
        QTest::newRow("upper-case format") << "01-04-2022"
                                           << "DD-MM-YYYY"
                                           << "2022-04-01 00:00:00";
        QTest::newRow("lower-case format") << "30-04-2022"
                                           << "dd-mm-yyyy"
                                           << "2022-04-30 00:00:00";
        QTest::newRow("leap day") << "29-02-2024"
                                  << "DD-MM-YYYY"
                                  << "2024-02-29 00:00:00";
    }
    void toDateGivesMidnightInTheStoredForm() {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, stored);
        TestDatabase db;
        QCOMPARE(db.scalar(QString("select TO_DATE('%1','%2') from DUAL").arg(text, format)), stored);
    }

    void toDateRefusesATextThatNamesNoDay_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("31 February") << "31-02-2024";
        QTest::newRow("29 February of a common year") << "29-02-2023";
        QTest::newRow("month 13") << "01-13-2022";
        QTest::newRow("not a date") << "ab-c-";
        // Both separators are there but nothing follows the second, so counting separators is not
        // enough to accept a text.
        QTest::newRow("year missing") << "01-04-";
    }
    void toDateRefusesATextThatNamesNoDay() {
        QFETCH(QString, text);
        TestDatabase db;
        db.run({"create table SYSADM.t (d TEXT)"});
        try {
            db.run({"insert into SYSADM.t values (TO_DATE('" + text + "','DD-MM-YYYY'))"});
            QFAIL("TO_DATE accepted a text that names no day");
        } catch (const DbError& error) {
            // The error has to quote the refused text, so that the bad value can be found from the
            // message.
            QVERIFY2(error.databaseText().contains(text), qPrintable(error.databaseText()));
        }
    }

    void dateComparisonsBehaveAsOracleDates() {
        TestDatabase db;
        db.run({"create table SYSADM.t (TRN_DATE DATE, n NUMBER)",
                "insert into SYSADM.t values ('2022-03-31 00:00:00', 1)",
                "insert into SYSADM.t values ('2022-04-01 00:00:00', 2)",
                "insert into SYSADM.t values ('2022-04-01 10:30:00', 3)",
                "insert into SYSADM.t values ('2022-04-30 00:00:00', 4)",
                "insert into SYSADM.t values ('2022-05-01 00:00:00', 5)"});
        // Rows 2, 3 and 4 fall in the range, and 2 + 3 + 4 = 9. The upper bound is midnight at the
        // start of 30 April, so row 4 is just included; a later time on that day would be outside.
        // The AND written against the bracket must still be read as a keyword.
        QCOMPARE(
            db.scalar("select sum(n) from SYSADM.t where TRN_DATE >=  TO_DATE('01-04-2022','DD-MM-YYYY')AND "
                      "TRN_DATE <=TO_DATE('30-04-2022','DD-MM-YYYY')"),
            QString("9"));
        // A time of day makes the row a different DATE from the midnight that TO_DATE gives.
        QCOMPARE(db.scalar("select sum(n) from SYSADM.t where TRN_DATE=to_date('01-04-2022','dd-mm-yyyy')"),
                 QString("2"));
    }

    void sequenceNumbersNeverRepeatAcrossConnections() {
        TestDatabase db;
        db.run(
            {"create table SYSADM.t (n NUMBER)", "insert into SYSADM.t select SYSADM.sysdbsequence.nextval"});
        QCOMPARE(db.scalar("select max(n) from SYSADM.t"), QString("1"));
        {
            // A second connection to the same file draws the next number. If each connection kept
            // its own counter, this one would give 1 again; the inner block ends it before the
            // first connection draws once more.
            Connection second(brenvik::db::sqlite::openBackend(db.path()));
            second.execute("insert into SYSADM.t select SYSADM.sysdbsequence.nextval");
        }
        db.run({"insert into SYSADM.t select SYSADM.sysdbsequence.nextval"});
        // Three distinct numbers with a greatest of 3 mean 1, 2 and 3: none repeated and none
        // skipped.
        QCOMPARE(db.scalar("select count(distinct n) from SYSADM.t"), QString("3"));
        QCOMPARE(db.scalar("select max(n) from SYSADM.t"), QString("3"));
    }

    void aDroppedSequenceIsAnError() {
        TestDatabase db;
        db.run({"create table SYSADM.t (n NUMBER)", "DROP SEQUENCE SYSADM.sysdbsequence"});
        try {
            db.run({"insert into SYSADM.t select SYSADM.sysdbsequence.nextval"});
            QFAIL("nextval of a dropped sequence succeeded");
        } catch (const DbError& error) {
            QVERIFY2(error.databaseText().contains("sysdbsequence"), qPrintable(error.databaseText()));
        }
        // The failed nextval must fail the whole insert and not leave a row holding NULL.
        QCOMPARE(db.scalar("select count(*) from SYSADM.t"), QString("0"));
        // Creating the sequence again starts it at the new START WITH; the old counter is not
        // continued.
        db.run({"CREATE SEQUENCE SYSADM.sysdbsequence START WITH 100",
                "insert into SYSADM.t select SYSADM.sysdbsequence.nextval"});
        QCOMPARE(db.scalar("select n from SYSADM.t"), QString("100"));
    }

    void dictionaryViewsListTheFilesTables() {
        TestDatabase db;
        db.run({"create table SYSADM.TrnMast (trn_qty NUMBER, trn_date DATE)",
                "create view SYSADM.trn_view as select trn_qty from SYSADM.TrnMast"});
        // The table was created as TrnMast but is listed in capitals, as Oracle does with unquoted
        // names. Queries that look for the name in capitals depend on this.
        QCOMPARE(
            db.scalar(" SELECT TABLE_NAME FROM DBA_TABLES WHERE TABLE_NAME='TRNMAST' AND OWNER='SYSADM' "),
            QString("TRNMAST"));
        // A view is no table, so it is missing here, yet its one column is listed in
        // dba_tab_columns below.
        QCOMPARE(db.scalar("select count(*) from DBA_TABLES WHERE TABLE_NAME='TRN_VIEW'"), QString("0"));
        QCOMPARE(db.scalar("select count(*) from dba_tab_columns where table_name=upper('trnmast')  and "
                           "owner=upper('sysadm') "),
                 QString("2"));
        QCOMPARE(db.scalar("select count(*) from dba_tab_columns where table_name=upper('trn_view')"),
                 QString("1"));
        // The table that keeps the sequences can be queried by name but stays out of the
        // dictionary, so code that lists the schema does not meet it.
        QCOMPARE(
            db.scalar("select count(*) from dba_tab_columns where table_name=upper('brenvik_sequences')"),
            QString("0"));
    }

    void divisionDoesNotTruncate() {
        TestDatabase db;
        db.run({"create table SYSADM.t (TRN_MKTRATE NUMBER, TRN_QTY NUMBER)",
                "insert into SYSADM.t values (250, 100)", "insert into SYSADM.t values (251, -50)"});
        // (250 * 100 + 251 * 50) / 150 = 37550 / 150 = 250.333..., where SQLite's division of
        // whole numbers would give 250. Only the leading digits are compared because the quotient
        // does not end.
        const QString rate =
            db.scalar("select SUM((TRN_MKTRATE*ABS(TRN_QTY)))/SUM(ABS(TRN_QTY)) TRN_MKTRATE from SYSADM.t");
        QVERIFY2(rate.startsWith("250.333333"), qPrintable(rate));
        QCOMPARE(db.scalar("select 7/2 from DUAL"), QString("3.5"));
        // A quotient that comes out whole is given as "3", without a decimal part.
        QCOMPARE(db.scalar("select 2*6/4 from DUAL"), QString("3"));
    }

    void rowsAreAddressedByTheTextOfTheirRowid() {
        TestDatabase db;
        db.run({"create table SYSADM.t (q NUMBER, f TEXT)", "insert into SYSADM.t values (1, NULL)",
                "insert into SYSADM.t values (2, NULL)"});
        auto legs = db.connection().query("select rowid,q from SYSADM.t order by q");
        // A result opens on its first row, so one step reaches the row with q = 2.
        legs.MoveNext();
        const QString second = legs.field(0).toText();
        db.run({"update SYSADM.t set f='DL' where rowid='" + second + "'"});
        QCOMPARE(db.scalar("select q from SYSADM.t where f='DL'"), QString("2"));
        // An empty or malformed rowid matches no row and is not an error, so both updates must run
        // and change nothing.
        db.run({"update SYSADM.t set f='SP' where rowid=''", "update SYSADM.t set f='SP' where rowid='x1'"});
        QCOMPARE(db.scalar("select count(*) from SYSADM.t where f='SP'"), QString("0"));
    }

    void aQueryKeepsTheRowsAsTheyWereWhenOpened() {
        TestDatabase db;
        db.run({"create table SYSADM.t (q NUMBER, f TEXT)", "insert into SYSADM.t values (1, NULL)",
                "insert into SYSADM.t values (2, NULL)"});
        auto list = db.connection().query("select q from SYSADM.t where f IS NULL order by q");
        // Both changes would alter the answer if the open result still read from the table: the
        // update takes its rows out of the condition, and the new row would enter it.
        db.run({"update SYSADM.t set f='DL'", "insert into SYSADM.t values (3, NULL)"});
        QStringList seen;
        // The column was selected as q and is fetched as Q, so the lookup must ignore case.
        for (; !list.isEOF(); list.MoveNext())
            seen << list.field("Q").toText();
        QCOMPARE(seen, QStringList({"1", "2"}));
    }

    void numbersArriveExact() {
        TestDatabase db;
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Passing
        // through a double anywhere on the way would turn it into 9007199254740992.
        db.run({"create table SYSADM.t (q NUMBER)", "insert into SYSADM.t values (9007199254740993)",
                "insert into SYSADM.t values (-2.5)"});
        QCOMPARE(db.scalar("select max(q) from SYSADM.t"), QString("9007199254740993"));
        QCOMPARE(db.scalar("select min(q) from SYSADM.t"), QString("-2.5"));
        auto result = db.connection().query("select q from SYSADM.t order by q");
        QVERIFY(result.field(0).isNumber());
        // The ascending order puts -2.5 first. Doubled, it must print as -5, with no trailing zero
        // or decimal point.
        QCOMPARE(brenvik::db::decimalText(result.field(0).toNumber() * 2), QString("-5"));
    }

    // A real with no exact decimal is refused where it is read, in a whole result and in a stream alike;
    // SQLite itself keeps NaN as NULL.
    void aRealThatIsNoFiniteNumberIsRefused_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // empty: read as NULL
        QTest::newRow("infinity") << "9e999"
                                  << "Column rate holds inf, which is not a finite number";
        QTest::newRow("minus infinity") << "-9e999"
                                        << "Column rate holds -inf, which is not a finite number";
        // Each part fits in a double, but 2e308 is above the largest one, about 1.8e308, so the
        // infinity arises in the calculation and not from a literal.
        QTest::newRow("a sum beyond the largest double")
            << "(select sum(x) from (select 1e308 x union all select 1e308))"
            << "Column rate holds inf, which is not a finite number";
        QTest::newRow("not a number") << "(9e999 - 9e999)"
                                      << "";
    }

    void aRealThatIsNoFiniteNumberIsRefused() {
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT, rate NUMBER)", "insert into SYSADM.t values ('A', 1.5)",
                "insert into SYSADM.t select 'B', " + value});
        const QString sql = "select code, rate from SYSADM.t order by code";
        if (refusal.isEmpty()) {
            // Descending order brings row B to the front, where a fresh result stands.
            QVERIFY(db.connection().query(sql + " desc").field(1).isNull());
            return;
        }
        try {
            // query reads all the rows at once, so it fails here although the first row is
            // readable.
            db.connection().query(sql);
            QFAIL("the query read the value");
        } catch (const DbError& error) {
            QCOMPARE(error.databaseText(), refusal);
            QCOMPARE(error.statement(), sql);
        }
        {
            // A stream reads row by row: the first row arrives intact and the error comes only on
            // the step to the second. The block closes the stream before the connection is used
            // again.
            brenvik::db::StreamedResult rows = db.connection().stream(sql);
            QCOMPARE(rows.field(1).toText(), "1.5");
            QVERIFY_THROWS_EXCEPTION(DbError, rows.MoveNext());
        }
        // The connection goes on: the refused read ended with its error.
        QCOMPARE(db.scalar("select count(*) from SYSADM.t"), "2");
        db.run({"delete from SYSADM.t where code = 'B'"});
    }

    void aStatementsErrorCarriesTheDatabasesText() {
        TestDatabase db;
        try {
            db.run({"update SYSADM.no_such_table set jdflag1='DL'"});
            QFAIL("an update of a missing table succeeded");
        } catch (const DbError& error) {
            QVERIFY2(error.databaseText().contains("no_such_table"), qPrintable(error.databaseText()));
            QCOMPARE(error.statement(), QString("update SYSADM.no_such_table set jdflag1='DL'"));
        }
    }

    void oneStatementAtATime() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT)"});
        // SQLite compiles just the first statement of a text and hands back the rest, so the rest
        // has to be noticed and refused. T still being listed shows that the drop did not run.
        QVERIFY_THROWS_EXCEPTION(DbError, db.run({"insert into SYSADM.t values ('a'); drop table SYSADM.t"}));
        QCOMPARE(db.scalar("select count(*) from DBA_TABLES where TABLE_NAME='T'"), QString("1"));
    }

    // Oracle needs no blank after a literal: an empty text written against a keyword stays NULL and the
    // keyword stays a keyword.
    void anEmptyTextAgainstAWordStaysNull() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT, q NUMBER)", "insert into SYSADM.t values (NULL, 1)",
                "insert into SYSADM.t values ('A', 2)"});
        // AND binds tighter than OR, so the condition reads: code is NULL, or code = '' and q = 2.
        // Only the NULL row is set to 0. The row 'A' keeps its 2, because a comparison with empty
        // text is never true.
        db.run({"update SYSADM.t set q=0 where code is null or code=''and q=2"});
        QCOMPARE(db.scalar("select sum(q) from SYSADM.t"), QString("2"));
    }

    // Comments pass the adaptation unchanged, also where it rewrites the names around them.
    void commentsBetweenRewrittenNamesStay() {
        // Only the rewritten text matters here, so no database is needed. The search includes the
        // line break after "-- table", since without it T.n and the rest would become part of the
        // comment.
        const std::string sql =
            brenvik::db::sqlite::adaptStatement("select SYSADM /* owner */ . -- table\n T.n from SYSADM.T")
                .sql;
        QVERIFY2(sql.find("/* owner */") != std::string::npos && sql.find("-- table\n") != std::string::npos,
                 sql.c_str());
    }

    // Two division signs stay two operators (an error, as in Oracle): the rewritten divisions must not
    // join into "/*" and comment out the rest of the statement.
    void aDoubleDivisionSignOpensNoComment() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT, q NUMBER)", "insert into SYSADM.t values ('A', 8)",
                "insert into SYSADM.t values ('B', 4)"});
        // If the two signs opened a comment, the statement would end at q=8 and delete row A
        // without an error. The count of 2 rules that out.
        QVERIFY_THROWS_EXCEPTION(DbError, db.run({"delete from SYSADM.t where q=8//2 and code='B'"}));
        QCOMPARE(db.scalar("select count(*) from SYSADM.t"), QString("2"));
    }

    // SQLite reads a text only up to a NUL character: the part before it must not run as the statement.
    void aStatementHoldingANulCharacterIsRefused() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT)", "insert into SYSADM.t values ('A')",
                "insert into SYSADM.t values ('B')"});
        // The part before the NUL is a complete statement that would empty the table, so running
        // it would show in the count. The character is joined on as a QChar to keep it inside the
        // string's length.
        const QString statement =
            QStringLiteral("delete from SYSADM.t") + QChar(0) + QStringLiteral(" where code='B'");
        QVERIFY_THROWS_EXCEPTION(DbError, db.run({statement}));
        QCOMPARE(db.scalar("select count(*) from SYSADM.t"), QString("2"));
    }

    // A text cut short inside a literal is an error, as Oracle gives one, and changes nothing.
    void anUnterminatedLiteralIsRefused_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("update") << "update SYSADM.t set f='DL' where code='A";
        // If the open literal were closed silently, this would create table U; the first case
        // would likewise set f on the row 'A'. The two counts in the test cover one case each.
        QTest::newRow("create as select")
            << "create table SYSADM.u as select code from SYSADM.t where code='A";
    }
    void anUnterminatedLiteralIsRefused() {
        QFETCH(QString, statement);
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT, f TEXT)", "insert into SYSADM.t values ('A', NULL)"});
        QVERIFY_THROWS_EXCEPTION(DbError, db.run({statement}));
        QCOMPARE(db.scalar("select count(*) from SYSADM.t where f is null"), QString("1"));
        QCOMPARE(db.scalar("select count(*) from DBA_TABLES where TABLE_NAME='U'"), QString("0"));
    }

    void quotesInsideTextStayOneLiteral() {
        TestDatabase db;
        db.run({"create table SYSADM.t (code TEXT)", "insert into SYSADM.t values ('O''NEIL')"});
        // The doubled quote stands for one quote both when storing and when comparing, and must
        // not be read as the end of one literal and the start of another.
        QCOMPARE(db.scalar("select code from SYSADM.t where code='O''NEIL'"), QString("O'NEIL"));
    }

    void aFileThatIsNoDatabaseIsRefusedUntouched_data() {
        QTest::addColumn<QByteArray>("content");
        // SQLite takes a file of no length for a new, empty database, so this case needs a check
        // of its own beyond SQLite's error for a foreign file.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text file") << QByteArray("client,scrip,qty\nC01,ABC,100\n");
    }
    void aFileThatIsNoDatabaseIsRefusedUntouched() {
        QFETCH(QByteArray, content);
        TestDatabase db;
        const QString path = db.folder() + "/notes.db";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            brenvik::db::sqlite::openBackend(path);
            QFAIL("a file that is no database was opened");
        } catch (const DbError& error) {
            QCOMPARE(error.databaseText(), path + " is not an embedded database");
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes must be the same after the refusal: even writing a database header into the
        // empty file would be a change.
        QCOMPARE(file.readAll(), content);
    }

    void connectingNeverCreatesADatabase() {
        TestDatabase db;
        const QString missing = db.folder() + "/missing.db";
        // SQLite creates a missing file on opening unless told otherwise, so a mistyped path would
        // give an empty database instead of an error.
        QVERIFY_THROWS_EXCEPTION(DbError, brenvik::db::sqlite::openBackend(missing));
        QVERIFY(!QFile::exists(missing));
        // The reverse rule: creating refuses a path that already holds a file, so an existing
        // database is not overwritten.
        QVERIFY_THROWS_EXCEPTION(DbError, brenvik::db::sqlite::createDatabase(db.path()));
    }
};

QTEST_GUILESS_MAIN(EmbeddedDialectTest)
#include "test_embedded_dialect.moc"
