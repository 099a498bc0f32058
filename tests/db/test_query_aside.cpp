// A read asked for now and taken later (Connection::queryAside). On an embedded file it runs at once on a
// read-only connection of its own, beside the writer, and reads the data as committed when it was asked
// for; inside the writer's transaction, and on the server through ODBC, it runs on the connection itself
// when it is taken, so that it sees what the connection has done and the statements keep their order.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/PostgresServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace brenvik;

class TestQueryAside : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PostgresServer> server_;
    QTemporaryDir dir_;

    std::unique_ptr<db::Connection> connect(const QString& backend) {
        std::unique_ptr<db::Connection> connection;
        if (backend == QLatin1String("embedded")) {
            const QString path = dir_.filePath(QStringLiteral("aside.db"));
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
            db::sqlite::createDatabase(path);
            connection = std::make_unique<db::Connection>(db::sqlite::openBackend(path));
        } else {
            connection = db::openConnection(
                db::buildConnectionString(server_->user(), server_->password(), server_->userDataSource()),
                dir_.path());
            connection->execute("CREATE SCHEMA IF NOT EXISTS SYSADM");
        }
        connection->execute("DROP TABLE IF EXISTS SYSADM.LEGS");
        connection->execute("CREATE TABLE SYSADM.LEGS (CLIENT VARCHAR(10), QTY INTEGER)");
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('A', 10)");
        return connection;
    }

    static QString total(db::PendingQuery& pending) { return pending.result().field(0).toText(); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        try {
            server_ = std::make_unique<test::PostgresServer>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cleanupTestCase() { server_.reset(); }

    // The writer changes the table after the read is asked for: on the file the read keeps the data of
    // the moment it was asked; the server's read runs when taken and sees the change. Traced when sent.
    void readsTheDataOfItsMoment_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("sentWhenAsked");
        QTest::newRow("embedded") << "embedded" << false << "10" << true;
        QTest::newRow("embedded, in the writer's transaction") << "embedded" << true << "15" << false;
        QTest::newRow("odbc") << "odbc" << false << "15" << false;
    }
    void readsTheDataOfItsMoment() {
        QFETCH(QString, backend);
        QFETCH(bool, inTransaction);
        QFETCH(QString, expected);
        QFETCH(bool, sentWhenAsked);
        auto connection = connect(backend);
        QStringList sent;
        connection->setTraceHook([&sent](const QString& sql) { sent << sql; });
        const quint64 before = connection->statementsSent();
        if (inTransaction)
            connection->begin();

        db::PendingQuery pending = connection->queryAside("SELECT SUM(QTY) FROM SYSADM.LEGS");
        QCOMPARE(sent.size(), sentWhenAsked ? 1 : 0);
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('B', 5)");
        if (!inTransaction) {
            connection->begin();
            connection->execute("UPDATE SYSADM.LEGS SET QTY = QTY WHERE CLIENT = 'B'");
        }
        connection->commit();

        QCOMPARE(total(pending), expected);
        QCOMPARE(sent.filter("SUM(QTY)").size(), 1);
        QCOMPARE(connection->statementsSent() - before, quint64(sent.size()));
    }

    // The database's own text and the statement, from where the result is taken.
    void failsWithTheDatabasesText_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::newRow("embedded") << "embedded"
                                  << "no such table: NO_SUCH_TABLE";
        QTest::newRow("odbc") << "odbc"
                              << "no_such_table";
    }
    void failsWithTheDatabasesText() {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        auto connection = connect(backend);
        const QString sql = "SELECT COUNT(*) FROM SYSADM.NO_SUCH_TABLE";
        db::PendingQuery pending = connection->queryAside(sql);
        try {
            pending.result();
            QFAIL("the read of a missing table did not fail");
        } catch (const db::DbError& error) {
            QVERIFY2(error.databaseText().contains(text, Qt::CaseInsensitive),
                     qPrintable(error.databaseText()));
            QCOMPARE(error.statement(), sql);
        }
        QCOMPARE(connection->query("SELECT COUNT(*) FROM SYSADM.LEGS").field(0).toText(), "1");
    }

    // The reader of a file cannot change it, whatever it is given.
    void theReaderOfAFileOnlyReads() {
        auto connection = connect(QStringLiteral("embedded"));
        db::PendingQuery pending = connection->queryAside("DELETE FROM SYSADM.LEGS RETURNING QTY");
        QVERIFY_THROWS_EXCEPTION(db::DbError, pending.result());
        QCOMPARE(connection->query("SELECT COUNT(*) FROM SYSADM.LEGS").field(0).toText(), "1");
    }

    // A read never taken ends with the connection's work: the writer goes on and closes cleanly.
    void aReadNeverTakenEndsCleanly() {
        auto connection = connect(QStringLiteral("embedded"));
        {
            db::PendingQuery pending = connection->queryAside(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                "SELECT COUNT(*) FROM n, SYSADM.LEGS");
            connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('C', 1)");
        }
        QCOMPARE(connection->query("SELECT COUNT(*) FROM SYSADM.LEGS").field(0).toText(), "2");
    }
};

QTEST_GUILESS_MAIN(TestQueryAside)
#include "test_query_aside.moc"
