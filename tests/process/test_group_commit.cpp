// The group commit of the run's long steps, on a real embedded database.
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "process/GroupCommit.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace brenvik;

class TestGroupCommit : public QObject {
    Q_OBJECT

private slots:
    void unitsCommitTogether_data();
    void unitsCommitTogether();
    void aFailureKeepsTheUnitsBeforeIt();
};

namespace {

// Rows seen from a second connection: only what is committed.
QString committedRows(test::TestDatabase& database) {
    // The connection is opened for each call and closed on return, so it is not left reading while
    // the batch commits. count(*) gives a row for an empty table too, so field(0) can be read when
    // nothing was committed.
    db::Connection other(db::sqlite::openBackend(database.path()));
    const db::ResultSet result = other.query("select count(*) from SYSADM.units");
    return result.field(0).toText();
}

} // namespace

void TestGroupCommit::unitsCommitTogether_data() {
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("rows");
    QTest::newRow("commit() keeps every unit") << true << "3";
    QTest::newRow("destroyed without commit(): undone, as an atomic group") << false << "0";
}

void TestGroupCommit::unitsCommitTogether() {
    QFETCH(bool, committed);
    QFETCH(QString, rows);
    test::TestDatabase database;
    database.run({"create table SYSADM.units (n NUMBER)"});
    {
        // The inner block ends the batch's life before the last checks. In the row without
        // commit() it is the destructor that undoes the three inserts, and it has to have run by
        // then.
        process::GroupCommit batch(database.connection());
        for (int n = 1; n <= 3; ++n) {
            database.connection().execute(QStringLiteral("insert into SYSADM.units values (%1)").arg(n));
            batch.unitDone();
        }
        // This rests on the batch's own limits: if three units were enough to trigger a commit,
        // the other connection would already see rows here.
        QCOMPARE(committedRows(database), "0"); // fewer units and less time than a commit waits for
        if (committed)
            batch.commit();
    }
    QVERIFY(!database.connection().inTransaction());
    QCOMPARE(committedRows(database), rows);
}

void TestGroupCommit::aFailureKeepsTheUnitsBeforeIt() {
    test::TestDatabase database;
    database.run({"create table SYSADM.units (n NUMBER)"});
    try {
        // The second insert throws before its unitDone(), so one unit is complete and one is not.
        // commitInGroups has to commit the first and pass the error on; a bare GroupCommit
        // destroyed by the exception would undo both.
        process::commitInGroups(database.connection(), [&database](process::GroupCommit& batch) {
            database.connection().execute("insert into SYSADM.units values (1)");
            batch.unitDone();
            database.connection().execute("insert into SYSADM.no_such_table values (2)");
            batch.unitDone();
        });
        QFAIL("the failure did not go on up");
    } catch (const db::DbError& error) {
        // The text must name the missing table, which shows that the second insert failed and not
        // the setup or the first one.
        QVERIFY2(error.databaseText().contains("no_such_table"), qPrintable(error.databaseText()));
    }
    QVERIFY(!database.connection().inTransaction());
    QCOMPARE(committedRows(database), "1");
}

QTEST_GUILESS_MAIN(TestGroupCommit)
#include "test_group_commit.moc"
