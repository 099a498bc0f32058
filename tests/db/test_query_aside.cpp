// A read asked for now and taken later (Connection::queryAside), and a read streamed row by row to a
// sink (Connection::streamAside). On an embedded file each runs at once on a read-only connection of its
// own, beside the writer, and reads the data as committed when it was asked for, whatever the writer
// commits meanwhile; the streamed read closes that connection once read. Inside the writer's
// transaction, and on the server through ODBC, they run on the connection itself (the query when it is
// taken, the stream before it returns), so that they see what the connection has done and the statements
// keep their order.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/OdbcFixture.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace brenvik;

namespace {

const QString readAll = QStringLiteral("SELECT CLIENT, QTY FROM SYSADM.LEGS ORDER BY CLIENT");

// Opens once the test has done what the read is to be kept from seeing.
class Gate {
public:
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitOpen() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

QStringList rowsOf(db::Connection& connection, const QString& sql) {
    QStringList rows;
    for (db::ResultSet result = connection.query(sql); !result.isEOF(); result.MoveNext())
        rows << result.field(0).toText() + ' ' + result.field(1).toText();
    return rows;
}

} // namespace

class TestQueryAside : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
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
            connection = db::openConnection(db::buildConnectionString(odbc_->server().user(),
                                                                      odbc_->server().password(),
                                                                      odbc_->server().userDataSource()),
                                            dir_.path());
            connection->execute("CREATE SCHEMA IF NOT EXISTS SYSADM");
        }
        connection->execute("DROP TABLE IF EXISTS SYSADM.LEGS");
        connection->execute("CREATE TABLE SYSADM.LEGS (CLIENT VARCHAR(10), QTY INTEGER)");
        connection->execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('A', 10)");
        return connection;
    }

    // The table of connect() holding 'rows' legs instead, client C0001 on, quantity the client's number.
    std::unique_ptr<db::Connection> withLegs(const QString& backend, int rows) {
        auto connection = connect(backend);
        connection->begin();
        connection->execute("DELETE FROM SYSADM.LEGS");
        for (int i = 1; i <= rows; ++i)
            connection->execute(QStringLiteral("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('C%1', %2)")
                                    .arg(i, 4, 10, QChar('0'))
                                    .arg(i));
        connection->commit();
        return connection;
    }

    // The writer's changes to every kind of row: changed, deleted, added.
    static void changeEveryRow(db::Connection& connection) {
        connection.execute("UPDATE SYSADM.LEGS SET QTY = QTY + 1000");
        connection.execute("DELETE FROM SYSADM.LEGS WHERE CLIENT > 'C0100'");
        connection.execute("INSERT INTO SYSADM.LEGS (CLIENT, QTY) VALUES ('D0001', 7)");
    }

    static QString total(db::PendingQuery& pending) { return pending.result().field(0).toText(); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::OdbcNeeds{}));
    }

    void cleanupTestCase() { odbc_.reset(); }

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

    // A stop reaches the reads beside the connection: the one under way ends at once as interrupted, and so
    // does one asked after the stop, until the stop is cleared. Unstopped, the read takes minutes.
    void aStopEndsTheReadsAside_data() {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("askedAfterTheStop");
        QTest::newRow("query, under way") << false << false;
        QTest::newRow("query, asked after") << false << true;
        QTest::newRow("stream, under way") << true << false;
        QTest::newRow("stream, asked after") << true << true;
    }
    void aStopEndsTheReadsAside() {
        QFETCH(bool, streamed);
        QFETCH(bool, askedAfterTheStop);
        auto connection = connect(QStringLiteral("embedded"));
        const QString endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                "4000000000) SELECT COUNT(*) FROM n, SYSADM.LEGS";
        const auto read = [&] {
            if (streamed)
                connection->streamAside(endless, [](const std::vector<db::Value>&) {}).wait();
            else
                connection->queryAside(endless).result();
        };
        if (askedAfterTheStop)
            connection->interrupt();
        bool interrupted = false;
        try {
            if (askedAfterTheStop) {
                read();
            } else {
                // The stop comes from another thread while this one waits for the read.
                std::thread stopper([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    connection->interrupt();
                });
                const auto join = qScopeGuard([&] { stopper.join(); });
                read();
            }
        } catch (const db::DbError& error) {
            interrupted = error.interrupted();
        }
        QVERIFY(interrupted);
        connection->clearInterrupt();
        QCOMPARE(connection->queryAside("SELECT COUNT(*) FROM SYSADM.LEGS").result().field(0).toText(), "1");
    }

    // The writer changes and commits every row while the read is half way: it still gives the rows as
    // they were when it was asked for, all of them, and the writer's work is not held up.
    void givesTheRowsAsCommittedWhenAsked() {
        auto connection = withLegs(QStringLiteral("embedded"), 3000);
        const QStringList before = rowsOf(*connection, readAll);
        QStringList seen;
        Gate started, changed;
        db::AsideRead read = connection->streamAside(readAll, [&](const std::vector<db::Value>& row) {
            if (seen.isEmpty()) {
                started.open();
                changed.waitOpen();
            }
            seen << row[0].toText() + ' ' + row[1].toText();
        });
        started.waitOpen();
        try {
            connection->begin();
            changeEveryRow(*connection);
            connection->commit();
        } catch (...) {
            changed.open();
            throw;
        }
        const QStringList after = rowsOf(*connection, readAll);
        changed.open();
        read.wait();
        QCOMPARE(seen.size(), before.size());
        QCOMPARE(seen, before);
        QVERIFY(after != before);
    }

    // Where no reader of its own can be had, the read has run before streamAside returns, on the
    // connection itself: it sees what the connection has done in its transaction, and it is traced
    // between the statements sent before and after it.
    void runsOnTheConnectionItselfWhereNoReaderIs_data() {
        QTest::addColumn<QString>("backend");
        QTest::newRow("embedded, in the writer's transaction") << "embedded";
        QTest::newRow("odbc") << "odbc";
    }
    void runsOnTheConnectionItselfWhereNoReaderIs() {
        QFETCH(QString, backend);
        auto connection = withLegs(backend, 300);
        QStringList sent;
        connection->setTraceHook([&sent](const QString& sql) { sent << sql; });
        connection->begin();
        changeEveryRow(*connection);
        const QStringList expected = rowsOf(*connection, readAll);
        QStringList seen;
        db::AsideRead read = connection->streamAside(readAll, [&seen](const std::vector<db::Value>& row) {
            seen << row[0].toText() + ' ' + row[1].toText();
        });
        QCOMPARE(seen, expected); // before any wait
        connection->execute("UPDATE SYSADM.LEGS SET QTY = 0");
        read.wait();
        connection->rollback();
        QCOMPARE(seen, expected);
        QCOMPARE(sent.size(), 6);
        QCOMPARE(sent[4], readAll);
        QVERIFY(sent[5].startsWith("UPDATE SYSADM.LEGS SET QTY = 0"));
    }

    // Once its rows are given the reader is closed, though the read is kept: the writer's log can be
    // copied into the file whole and emptied.
    void closesItsReaderOnceRead() {
        auto connection = withLegs(QStringLiteral("embedded"), 500);
        int rows = 0;
        db::AsideRead read =
            connection->streamAside(readAll, [&rows](const std::vector<db::Value>&) { ++rows; });
        read.wait();
        QCOMPARE(rows, 500);
        connection->begin();
        changeEveryRow(*connection);
        connection->commit();
        const db::ResultSet checkpoint = connection->query("PRAGMA wal_checkpoint(TRUNCATE)");
        QCOMPARE(checkpoint.field(0).toText(), "0"); // not kept from it by a reader
        QCOMPARE(QFileInfo(dir_.filePath(QStringLiteral("aside.db")) + "-wal").size(), 0);
    }

    // The database's own text and the statement: from wait() beside the connection, at once in place.
    void streamFailsWithTheDatabasesText_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("aside");
        QTest::newRow("embedded") << "embedded"
                                  << "no such table: NO_SUCH_TABLE" << true;
        QTest::newRow("odbc") << "odbc"
                              << "no_such_table" << false;
    }
    void streamFailsWithTheDatabasesText() {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(bool, aside);
        auto connection = withLegs(backend, 1);
        const QString sql = "SELECT CLIENT FROM SYSADM.NO_SUCH_TABLE";
        bool thrownWhenAsked = false;
        try {
            db::AsideRead read = connection->streamAside(sql, [](const std::vector<db::Value>&) {});
            try {
                read.wait();
                QFAIL("the read of a missing table did not fail");
            } catch (const db::DbError& error) {
                QVERIFY2(error.databaseText().contains(text, Qt::CaseInsensitive),
                         qPrintable(error.databaseText()));
                QCOMPARE(error.statement(), sql);
            }
        } catch (const db::DbError& error) {
            thrownWhenAsked = true;
            QVERIFY2(error.databaseText().contains(text, Qt::CaseInsensitive),
                     qPrintable(error.databaseText()));
            QCOMPARE(error.statement(), sql);
        }
        QCOMPARE(thrownWhenAsked, !aside);
    }
};

QTEST_GUILESS_MAIN(TestQueryAside)
#include "test_query_aside.moc"
