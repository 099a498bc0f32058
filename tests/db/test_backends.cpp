// What every caller relies on from a backend, checked on each: the embedded database file and the ODBC
// path to a real server. Where the backends are known to differ, the backend's differences say how.
#include "db/AtomicGroup.h"
#include "db/BoundRows.h"
#include "db/DbError.h"
#include "db/Quoting.h"
#include "support/OdbcFixture.h"

#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;
using test::BackendUnderTest;

// Runs the same checks once for each backend name that BackendUnderTest::names() gives.
// initTestCase_data registers the names as global data, init() builds a new backend for the test
// about to run, and cleanup() drops it again. The ODBC fixture outlives them all: it is made once
// before the first test, and every backend gets a pointer to its server. The tests work through
// db(), con() and differs(), and where results may vary they take the expected value from
// differs() instead of asking which backend is running.
class BackendsTest : public QObject {
    Q_OBJECT

private:
    // Declared before backend_, so it is destroyed after it: the backend is handed a pointer into
    // this fixture. It is optional because the fixture is built in initTestCase(), not with the
    // test object.
    std::optional<test::OdbcFixture> odbc_;
    std::unique_ptr<BackendUnderTest> backend_;

    // These three helpers dereference backend_, so they may be used only between init() and
    // cleanup(); at other times the pointer is null.
    BackendUnderTest& db() { return *backend_; }
    db::Connection& con() { return backend_->connection(); }
    const test::BackendDifferences& differs() { return backend_->differences(); }

    // The values of the first column, in the order of the rows.
    static QStringList column(db::ResultSet rows) {
        QStringList seen;
        // A result already stands on its first row when opened, so the end is tested before the
        // first read, and an empty result gives an empty list.
        for (; !rows.isEOF(); rows.MoveNext())
            seen.append(rows.field(0).toText());
        return seen;
    }

private slots:
    // Data added here is global in QtTest: each test function is repeated for each name. With two
    // names, the five rows of numbersArriveExact would make ten runs.
    void initTestCase_data() {
        QTest::addColumn<QString>("backend");
        for (const QString& name : BackendUnderTest::names())
            QTest::newRow(qPrintable(name)) << name;
    }

    // An exception from the fixture becomes a failed check here, and QtTest then runs none of the
    // tests, which could not work without the server.
    void initTestCase() { QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{})); }
    void cleanupTestCase() { odbc_.reset(); }

    void init() {
        QFETCH_GLOBAL(QString, backend);
        // The fixture must already exist, whichever backend is named. Several tests create
        // SYSADM.t and none drops it, so each new backend has to start without the tables of the
        // test before.
        backend_ = std::make_unique<BackendUnderTest>(backend, &odbc_->server());
    }
    // QtTest calls this after a failed test too, so an early return from a check does not leave
    // the old backend in place for the next one.
    void cleanup() { backend_.reset(); }

    void aQuotedValueStaysOneLiteral() {
        db().run({"create table SYSADM.t (code TEXT, f TEXT)", "insert into SYSADM.t values ('A', NULL)",
                  "insert into SYSADM.t values ('B', NULL)",
                  "insert into SYSADM.t values ('O''NEIL', NULL)"});
        // Put in raw, this value would end the literal early: the condition would read code='A' or
        // 'x'='x', which is true for all three rows. As one literal it equals no code, so the
        // count stays 0.
        const QString hostile = "A' or 'x'='x";
        db().run({"update SYSADM.t set f='DL' where code='" + db::quoted(hostile) + "'"});
        QCOMPARE(db().scalar("select count(*) from SYSADM.t where f='DL'"), QString("0"));
        // The other half of the rule: quoting must not change the value, so the stored O'NEIL is
        // still found. The caller writes the outer quotes itself.
        QCOMPARE(db().scalar("select code from SYSADM.t where code='" + db::quoted("O'NEIL") + "'"),
                 QString("O'NEIL"));
    }

    void resultSetStartsOnTheFirstRow() {
        db().run({"create table SYSADM.t (trn_clientcd TEXT, trn_scrip TEXT)"});
        // Opened before the inserts, while the table has no rows.
        db::ResultSet empty = con().query("select trn_clientcd from SYSADM.t");
        QVERIFY(empty.isEOF());
        QVERIFY(empty.isBOF());
        db().run({"insert into SYSADM.t values ('C1', 'S1')", "insert into SYSADM.t values ('C2', NULL)"});
        db::ResultSet rows = con().query("select trn_clientcd, trn_scrip from SYSADM.t order by 1");
        QVERIFY(!rows.isEOF());
        QVERIFY(!rows.isBOF());
        // Field names are matched without regard to case: the column was created in lower case and
        // is asked for here in upper case.
        QCOMPARE(rows.field("TRN_CLIENTCD").toText(), QString("C1"));
        QCOMPARE(rows.field(1).toText(), QString("S1"));
        rows.MoveNext();
        QVERIFY(rows.field("trn_scrip").isNull());
        rows.MoveNext();
        QVERIFY(rows.isEOF());
        // Reading past the last row has to throw; a stale or empty value would look like data to
        // the caller.
        QVERIFY_THROWS_EXCEPTION(db::DbError, rows.field(0));
    }

    void emptyResultIsAtBothEnds() {
        db::ResultSet rows = con().query("SELECT 1 AS one WHERE 1 = 0");
        QVERIFY(rows.isEOF());
        QVERIFY(rows.isBOF());
    }

    void executeAndQueryRows() {
        // The large quantity has 18 significant digits, more than a double can hold. Adding -30
        // gives 12345678901204.5678, which needs all 18 again, so the sum at the end would show a
        // loss as well.
        db().run({"CREATE TABLE SYSADM.trades(code VARCHAR(10), qty NUMERIC(30,4), note VARCHAR(20))",
                  "INSERT INTO SYSADM.trades VALUES('O''NEIL', 12345678901234.5678, NULL)",
                  "INSERT INTO SYSADM.trades VALUES('B2', -30, 'x')"});
        db::ResultSet rows = con().query("SELECT code, qty, note FROM SYSADM.trades ORDER BY code");
        QVERIFY(!rows.isBOF());
        QCOMPARE(rows.field("CODE").toText(), QString("B2"));
        QVERIFY(rows.field(1).isNumber());
        QCOMPARE(rows.field(1).toNumber(), db::Decimal(-30));
        QCOMPARE(rows.field(2), db::Value::text("x"));
        rows.MoveNext();
        QCOMPARE(rows.field(0), db::Value::text("O'NEIL"));
        // keptNumber() turns the exact text into what this backend can hold, so one check serves
        // exact and rounding backends.
        QCOMPARE(rows.field("qty"),
                 db::Value::number(*db::parseDecimal(differs().keptNumber("12345678901234.5678"))));
        QVERIFY(rows.field("note").isNull());
        rows.MoveNext();
        QVERIFY(rows.isEOF());
        // The sum is exact too: no binary floating point on the way beyond what the backend keeps.
        QCOMPARE(db().scalar("SELECT SUM(qty) FROM SYSADM.trades"),
                 differs().keptNumber("12345678901204.5678"));
    }

    void numbersArriveExact_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // The number is cast from a string, so it is not first read as a floating-point literal.
        QTest::newRow("decimal beyond a double") << "CAST('12345678901234.5678' AS NUMERIC(30,4))"
                                                 << "12345678901234.5678";
        QTest::newRow("small negative fraction") << "CAST('-0.0001' AS NUMERIC)"
                                                 << "-0.0001";
        // This is 2^63 - 1; the nearest double is 9223372036854775808, so a detour through double
        // would show in the last digit.
        QTest::newRow("bigint beyond a double") << "CAST(9223372036854775807 AS BIGINT)"
                                                << "9223372036854775807";
        QTest::newRow("integer") << "CAST(-42 AS INTEGER)"
                                 << "-42";
        // The parentheses make the count a single expression that can follow the SELECT added by
        // the test.
        QTest::newRow("count")
            << "(SELECT COUNT(*) FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3) s)"
            << "3";
    }
    void numbersArriveExact() {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        db::ResultSet rows = con().query("SELECT " + expression);
        QVERIFY(rows.field(0).isNumber());
        // Compared as text, so the way decimalText() writes the number is checked along with its
        // value.
        QCOMPARE(db::decimalText(rows.field(0).toNumber()), differs().keptNumber(expected));
    }

    void errorTextReachesTheCaller() {
        const QString sql = "SELECT * FROM no_such_table";
        try {
            con().query(sql);
            // Reached only if the query did not throw. The try block is used because the contents
            // of the exception are checked, not just its type.
            QFAIL("a query on a missing table succeeded");
        } catch (const db::DbError& e) {
            QVERIFY2(e.databaseText().contains(differs().missingTableText.arg("no_such_table")),
                     qPrintable(e.databaseText()));
            // The error carries the statement exactly as the caller passed it.
            QCOMPARE(e.statement(), sql);
        }
    }

    // Rows are read in full at open: changing them afterwards does not change what the result shows.
    void resultKeepsRowsAsTheyWereWhenOpened() {
        db().run({"create table SYSADM.snapshot_rows (n INTEGER, f TEXT)",
                  "insert into SYSADM.snapshot_rows values (1, NULL)",
                  "insert into SYSADM.snapshot_rows values (2, NULL)",
                  "insert into SYSADM.snapshot_rows values (3, NULL)"});
        db::ResultSet rows = con().query("select n from SYSADM.snapshot_rows where f IS NULL order by n");
        // Each change would show differently in a live result: row 1 stops matching the filter,
        // row 4 starts to match, and row 3 is gone. The open result must still give 1, 2, 3.
        db().run({"update SYSADM.snapshot_rows set f='DL' where n=1",
                  "insert into SYSADM.snapshot_rows values (4, NULL)",
                  "delete from SYSADM.snapshot_rows where n=3"});
        QCOMPARE(column(std::move(rows)), QStringList({"1", "2", "3"}));
    }

    void transactionRollbackUndoes() {
        db().run({"CREATE TABLE SYSADM.tx_rows(n INTEGER)"});
        con().begin();
        con().execute("INSERT INTO SYSADM.tx_rows VALUES(1)");
        con().rollback();
        // Begins again on the same connection, so the rollback must have ended the first
        // transaction as well as dropped its row.
        con().begin();
        con().execute("INSERT INTO SYSADM.tx_rows VALUES(2)");
        con().commit();
        // Back in auto-commit: a second connection sees exactly the committed row.
        auto other = db().connectAgain();
        QCOMPARE(column(other->query("SELECT n FROM SYSADM.tx_rows")), QStringList({"2"}));
    }

    void savepointRollbackUndoesOnlyItsPart() {
        db().run({"CREATE TABLE SYSADM.sp_rows(n INTEGER)"});
        con().begin();
        con().execute("INSERT INTO SYSADM.sp_rows VALUES(1)");
        con().savepoint("brenvik_group_1");
        con().execute("INSERT INTO SYSADM.sp_rows VALUES(2)");
        con().rollbackToSavepoint("brenvik_group_1");
        // Rolling back to a savepoint undoes what came after it but keeps the savepoint, so it is
        // still there to be released.
        con().releaseSavepoint("brenvik_group_1");
        con().execute("INSERT INTO SYSADM.sp_rows VALUES(3)");
        // Where release ends the savepoint, going back to it must fail and leave the 3 in place.
        // Elsewhere the 3 is undone and inserted again, so both branches commit 1 and 3.
        if (differs().releaseEndsTheSavepoint) {
            QVERIFY_THROWS_EXCEPTION(db::DbError, con().rollbackToSavepoint("brenvik_group_1"));
        } else {
            con().rollbackToSavepoint("brenvik_group_1"); // still there: undoes the 3
            con().execute("INSERT INTO SYSADM.sp_rows VALUES(3)");
        }
        con().commit();
        QCOMPARE(column(con().query("SELECT n FROM SYSADM.sp_rows ORDER BY n")), QStringList({"1", "3"}));
    }

    void atomicGroupUndoesEverythingWithoutCommit() {
        db().run({"create table SYSADM.t (n NUMERIC)"});
        try {
            db::AtomicGroup group(con());
            // The first two inserts give the group something to undo, one of them with a sequence
            // value; the third fails on a missing table. The exception skips commit(), and the
            // group's destructor takes back the rest.
            db().run({"insert into SYSADM.t values (1)",
                      "insert into SYSADM.t select " + differs().nextSequenceValue,
                      "insert into SYSADM.missing values (3)"});
            group.commit();
            QFAIL("a group with a failing statement was committed");
        } catch (const db::DbError&) {
        }
        QCOMPARE(db().scalar("select count(*) from SYSADM.t"), QString("0"));
        // Undoing the group must also close the transaction it opened, or later statements would
        // silently join it.
        QVERIFY(!con().inTransaction());
    }

    void atomicGroupInsideATransactionIsASavepoint() {
        db().run({"create table SYSADM.t (n NUMERIC)"});
        con().begin();
        {
            // With a transaction already open, committing this group keeps its row but leaves the
            // outer transaction running.
            db::AtomicGroup kept(con());
            con().execute("insert into SYSADM.t values (1)");
            kept.commit();
        }
        {
            // Leaves its scope without commit(), so only its own insert is undone.
            db::AtomicGroup undone(con());
            con().execute("insert into SYSADM.t values (2)");
        }
        QVERIFY(con().inTransaction());
        con().commit();
        // The sum tells the cases apart: 3 would mean the undone row stayed, 2 that the kept one
        // was lost.
        QCOMPARE(db().scalar("select sum(n) from SYSADM.t"), QString("1"));
    }

    void traceRecordsTheTextsAsBuiltButNotTransactionControl() {
        QStringList traced;
        // The hook holds a reference to the local list, so it is removed below before the function
        // ends.
        con().setTraceHook([&](const QString& sql) { traced << sql; });
        {
            db::AtomicGroup group(con());
            db().run({"create table SYSADM.t (code TEXT)", "insert into SYSADM.t values ('')"});
            group.commit();
        }
        con().query("select code from SYSADM.t where code is null");
        con().setTraceHook({});
        QCOMPARE(traced, QStringList({"create table SYSADM.t (code TEXT)", "insert into SYSADM.t values ('')",
                                      "select code from SYSADM.t where code is null"}));
        QCOMPARE(db().scalar("select count(*) from SYSADM.t where code is null"),
                 QString(differs().emptyTextIsNull ? "1" : "0"));
    }

    // One prepared statement executed for every row bound: NULLs, quotes, fractions and numbers beyond
    // 32 bits arrive as bound, every row is written, and the batch counts as one statement sent.
    void aBatchWritesEveryRowBound() {
        db().run({"create table SYSADM.b (id INTEGER, code TEXT, qty NUMERIC, f TEXT)"});
        // The number given is the count of values in a row and matches the four question marks of
        // the insert.
        db::BoundRows inserts(4);
        // Row 7 carries a quote that is bound as it is, without db::quoted().
        for (int id = 1; id <= 1000; ++id)
            inserts.add({db::Value::number(id),
                         db::Value::text(id == 7 ? "O'NEIL" : "C" + QString::number(id)),
                         db::Value::number(id), db::Value()});
        const quint64 before = con().statementsSent();
        con().executeBatch("insert into SYSADM.b (id, code, qty, f) values (?, ?, ?, ?)", inserts);
        QCOMPARE(con().statementsSent(), before + 1);
        QCOMPARE(db().scalar("select count(*) from SYSADM.b where f is null"), QString("1000"));
        QCOMPARE(db().scalar("select code from SYSADM.b where id=7"), QString("O'NEIL"));

        db::BoundRows updates(3);
        // Values follow the order of the question marks, f, qty, id, so the key comes last. The
        // next row's 6000000000 is above 2^32, which is 4294967296.
        updates.add({db::Value::text("DL"), db::Value::number(db::Decimal("2.5")), db::Value::number(1)});
        updates.add(
            {db::Value::text("SP"), db::Value::number(db::Decimal("6000000000")), db::Value::number(2)});
        updates.add({db::Value(), db::Value::number(-3), db::Value::number(3)});
        // An update that matches no row is not an error and must not stop the batch.
        updates.add({db::Value::text("NN"), db::Value::number(0), db::Value::number(99999)}); // no such row
        con().executeBatch("update SYSADM.b set f=?,qty=? where id=?", updates);
        QCOMPARE(db().scalar("select f || ' ' || qty from SYSADM.b where id=1"),
                 "DL " + differs().keptNumber("2.5"));
        QCOMPARE(db().scalar("select f || ' ' || qty from SYSADM.b where id=2"), QString("SP 6000000000"));
        QCOMPARE(db().scalar("select qty from SYSADM.b where id=3 and f is null"), QString("-3"));
        // Only rows 1 and 2 have a flag now: row 3 was bound a NULL, and id 99999 must not have
        // been created.
        QCOMPARE(db().scalar("select count(*) from SYSADM.b where f is not null"), QString("2"));
    }

    // A batch is atomic: a row that fails undoes the rows bound before it.
    void aFailingBatchWritesNothing() {
        db().run(
            {"create table SYSADM.b (id INTEGER NOT NULL, f TEXT)", "insert into SYSADM.b values (1, NULL)"});
        db::BoundRows rows(2);
        // The valid row goes first, so there is something written to undo when the NULL id fails.
        rows.add({db::Value::number(2), db::Value::text("DL")});
        rows.add({db::Value(), db::Value::text("DL")});
        try {
            con().executeBatch("insert into SYSADM.b (id, f) values (?, ?)", rows);
            QFAIL("a NULL went into a NOT NULL column");
        } catch (const db::DbError& error) {
            QVERIFY2(error.statement().contains("insert into SYSADM.b"), qPrintable(error.message()));
        }
        QVERIFY(!con().inTransaction());
        // Only the row inserted before the batch is left; 2 would mean the first bound row had
        // stayed.
        QCOMPARE(db().scalar("select count(*) from SYSADM.b"), QString("1"));
    }

    // A streamed result reads its rows as the walk goes; writing the rows already passed, and committing
    // between them, leaves the rows still to come as they were.
    void aStreamedResultIsReadAsItIsWalked() {
        db().run({"create table SYSADM.s (id INTEGER, f TEXT)"});
        db::BoundRows rows(2);
        for (int id = 1; id <= 300; ++id)
            rows.add({db::Value::number(id), db::Value()});
        con().executeBatch("insert into SYSADM.s (id, f) values (?, ?)", rows);
        db::StreamedResult walk = con().stream("select id, f from SYSADM.s order by id");
        QStringList seen;
        for (; !walk.isEOF(); walk.MoveNext()) {
            // Every row must still show a NULL flag when reached, although all rows before it have
            // been set to DL and committed.
            QVERIFY(walk.field(1).isNull());
            seen.append(walk.field(0).toText());
            // Each row gets a transaction of its own while the walk is open, so neither begin nor
            // commit may close or disturb the stream.
            con().begin();
            con().execute("update SYSADM.s set f='DL' where id=" + walk.field(0).toText());
            con().commit();
        }
        // With the last id, this shows that the walk neither stopped early nor returned a row
        // twice.
        QCOMPARE(seen.size(), 300);
        QCOMPARE(seen.last(), QString("300"));
        QCOMPARE(db().scalar("select count(*) from SYSADM.s where f='DL'"), QString("300"));
    }
};

QTEST_GUILESS_MAIN(BackendsTest)
#include "test_backends.moc"
