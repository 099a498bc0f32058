// The rows a statement changed, as each backend's database reports them with the statement itself
// (sqlite3's change count, ODBC's SQLRowCount): the same cases on an embedded file and on the PostgreSQL
// server through ODBC.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/OdbcFixture.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

// Runs each statement on a newly built three-row table and checks its count twice: as the value
// execute() returns and as the growth of the connection's running total, rowsChanged(). The data
// function gives backend, statement and expected count; the test opens that backend through
// connect(), builds the table and executes the statement once. The server fixture is shared by all
// cases, so if it cannot start, Qt Test runs none of them, the embedded ones included.
class TestRowsChanged : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    QTemporaryDir dir_;

    std::unique_ptr<db::Connection> connect(const QString& backend) {
        if (backend == QLatin1String("embedded")) {
            const QString path = dir_.filePath(QStringLiteral("rows.db"));
            // Each embedded case starts on a new file; when there is none to remove, the false
            // returned is ignored.
            QFile::remove(path);
            db::sqlite::createDatabase(path);
            return std::make_unique<db::Connection>(db::sqlite::openBackend(path));
        }
        return db::openConnection(db::buildConnectionString(odbc_->server().user(),
                                                            odbc_->server().password(),
                                                            odbc_->server().userDataSource()),
                                  dir_.path());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{}));
    }

    void cleanupTestCase() { odbc_.reset(); }

    void countsWhatTheStatementChanged_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<qint64>("changed");
        struct Case {
            const char* name;
            const char* statement;
            qint64 changed;
        };
        // Counted on the rows A 10, A -4 and B 7: QTY > 0 picks 10 and 7, so the insert from a
        // select gives 2. The setup leaves FLAG null, so setting it to NULL for B alters no value
        // and must still count 1.
        const Case cases[] = {
            {"update of two rows", "UPDATE SYSADM.LEGS SET FLAG='DL' WHERE CLIENT='A'", 2},
            {"update of none", "UPDATE SYSADM.LEGS SET FLAG='DL' WHERE CLIENT='ZZZZ'", 0},
            {"update to the same value still counts", "UPDATE SYSADM.LEGS SET FLAG=NULL WHERE CLIENT='B'", 1},
            {"delete of every row", "DELETE FROM SYSADM.LEGS", 3},
            {"insert of one row", "INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('C', 5)", 1},
            {"insert from a select", "INSERT INTO SYSADM.LEGS SELECT * FROM SYSADM.LEGS WHERE QTY > 0", 2},
        };
        for (const char* backend : {"embedded", "odbc"})
            for (const Case& c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(backend, c.name)))
                    << backend << c.statement << c.changed;
        // The embedded sequence is a table that nextval updates: its row is not the statement's.
        QTest::newRow("embedded: insert taking the sequence's next number")
            << "embedded"
            << "INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('C', SYSADM.sysdbsequence.nextval)"
            << qint64(1);
        // sqlite3's change count is not reset by DDL: after the setup's last insert it still
        // stands at 1, so handing it on as it is would give 1 here instead of 0.
        QTest::newRow("embedded: DDL after an update")
            << "embedded"
            << "CREATE TABLE SYSADM.OTHER (K VARCHAR(2))" << qint64(0);
    }

    void countsWhatTheStatementChanged() {
        QFETCH(QString, backend);
        QFETCH(QString, statement);
        QFETCH(qint64, changed);
        auto connection = connect(backend);
        if (backend == QLatin1String("odbc"))
            connection->execute("CREATE SCHEMA IF NOT EXISTS SYSADM");
        // On the server the table outlives a case, with whatever that case's statement did to it.
        connection->execute("DROP TABLE IF EXISTS SYSADM.LEGS");
        connection->execute("CREATE TABLE SYSADM.LEGS (CLIENT VARCHAR(10), QTY INTEGER, FLAG VARCHAR(2))");
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('A', 10)");
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('A', -4)");
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('B', 7)");
        // The setup's inserts come before this reading, so the difference taken below holds the
        // tested statement alone.
        const quint64 before = connection->rowsChanged();

        QCOMPARE(connection->execute(statement), changed);
        QCOMPARE(connection->rowsChanged() - before, static_cast<quint64>(changed));
    }
};

QTEST_GUILESS_MAIN(TestRowsChanged)
#include "test_rows_changed.moc"
