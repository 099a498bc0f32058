// A statement that builds a whole table or index sorts on worker threads with a small page cache; the
// writer's own settings are back once it is done, or has failed, so the row-by-row work after it keeps
// its cache and sorts nothing on threads.
#include "db/BoundRows.h"
#include "db/DbError.h"
#include "db/sqlite/PageCache.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace brenvik;

class TestTableBuilds : public QObject {
    Q_OBJECT

private:
    // Quantities run from 1 to 20000, while i % 97 gives only 97 different clients: 1 and 98 both
    // become C1, which is what makes the unique index on CLIENT fail.
    static void fillLegs(test::TestDatabase& database) {
        database.run(
            {"CREATE TABLE SYSADM.LEGS (CLIENT VARCHAR(10), QTY NUMBER)",
             "INSERT INTO SYSADM.LEGS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
             "WHERE i < 20000) SELECT 'C' || (i % 97), i FROM n"});
    }

private slots:
    void theWritersSettingsComeBackAfterABuild_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("afterABatch");
        QTest::newRow("table from a grouping")
            << "CREATE TABLE SYSADM.SUMS AS SELECT CLIENT, SUM(QTY) Q FROM "
               "SYSADM.LEGS GROUP BY CLIENT"
            << false << false;
        QTest::newRow("index") << "CREATE INDEX SYSADM.LEGS_IDX ON SYSADM.LEGS(CLIENT, QTY)" << false
                               << false;
        QTest::newRow("unique index that fails on a repeated value")
            << "CREATE UNIQUE INDEX SYSADM.LEGS_UQ ON SYSADM.LEGS(CLIENT)" << true << false;
        // Unlike the unique index, which fails on the data, this one fails because sqlite3 cannot
        // resolve the table it selects from.
        QTest::newRow("table from a missing table")
            << "CREATE TABLE SYSADM.SUMS AS SELECT * FROM SYSADM.NONE" << true << false;
        QTest::newRow("table copied after the batches")
            << "CREATE TABLE SYSADM.COPY AS SELECT * FROM SYSADM.LEGS" << false << true;
    }
    void theWritersSettingsComeBackAfterABuild() {
        QFETCH(QString, statement);
        QFETCH(bool, fails);
        QFETCH(bool, afterABatch);
        test::TestDatabase database;
        fillLegs(database);
        db::Connection& connection = database.connection();
        if (afterABatch) { // the writer's cache has grown for the batches
            db::BoundRows rows(1);
            rows.add(std::vector<db::Value>{db::Value::number(1)});
            connection.executeBatch(QStringLiteral("DELETE FROM SYSADM.LEGS WHERE QTY = ?"), rows);
        }
        // Read after the batch, not before it: the size to come back to is the one in force when
        // the build starts, grown or not.
        const QString own = database.scalar("PRAGMA cache_size");
        bool failed = false;
        try {
            connection.execute(statement);
        } catch (const db::DbError&) {
            failed = true;
        }
        QCOMPARE(failed, fails);
        QCOMPARE(database.scalar("PRAGMA threads"), QStringLiteral("0"));
        QCOMPARE(database.scalar("PRAGMA cache_size"), own);
        // The connection goes on writing as before.
        connection.execute("DELETE FROM SYSADM.LEGS WHERE QTY > 10");
        // Quantities 1 to 10 are left, which makes 10 rows; the batch had already deleted quantity
        // 1, which makes 9.
        QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.LEGS"), afterABatch ? "9" : "10");
    }

    void theStatementsThatBuildAWholeTable_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("builds");
        // Only the text is examined, so T and U need not exist. Leading blanks or a line break,
        // doubled spaces and mixed case must not hide a build.
        QTest::newRow("table as a query") << " create  TABLE T  as select * from U" << true;
        QTest::newRow("index") << "\nCREATE INDEX I ON T(A)" << true;
        QTest::newRow("unique index") << "Create Unique Index I ON T(A)" << true;
        QTest::newRow("a view") << "CREATE VIEW V AS SELECT * FROM T" << false;
        QTest::newRow("a name that starts like the word") << "CREATEX TABLE T AS SELECT 1" << false;
        QTest::newRow("an insert") << "INSERT INTO T SELECT * FROM U" << false;
        QTest::newRow("an update") << "UPDATE T SET A = 1" << false;
    }
    void theStatementsThatBuildAWholeTable() {
        QFETCH(QString, sql);
        QFETCH(bool, builds);
        QCOMPARE(db::sqlite::buildsWholeTable(sql.toUtf8().constData()), builds);
    }
};

QTEST_GUILESS_MAIN(TestTableBuilds)
#include "test_table_builds.moc"
