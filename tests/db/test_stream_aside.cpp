// A read streamed row by row beside the connection's work (Connection::streamAside). On an embedded file
// it runs in a thread on a read-only connection of its own and gives the rows as committed when it was
// asked for, whatever the writer commits meanwhile, and closes that connection once read; inside the
// writer's transaction, and on the server through ODBC, it runs in full on the connection itself before
// it returns, where the statements always went.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/PostgresServer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>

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

class TestStreamAside : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::PostgresServer> server_;
    QTemporaryDir dir_;

    QString filePath() const { return dir_.filePath(QStringLiteral("stream.db")); }

    // A table of 'rows' legs, client C0001 on, quantity the client's number.
    std::unique_ptr<db::Connection> connect(const QString& backend, int rows) {
        std::unique_ptr<db::Connection> connection;
        if (backend == QLatin1String("embedded")) {
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(filePath() + QLatin1String(suffix));
            db::sqlite::createDatabase(filePath());
            connection = std::make_unique<db::Connection>(db::sqlite::openBackend(filePath()));
        } else {
            connection = db::openConnection(
                db::buildConnectionString(server_->user(), server_->password(), server_->userDataSource()),
                dir_.path());
            connection->execute("CREATE SCHEMA IF NOT EXISTS SYSADM");
        }
        connection->execute("DROP TABLE IF EXISTS SYSADM.LEGS");
        connection->execute("CREATE TABLE SYSADM.LEGS (CLIENT VARCHAR(10), QTY INTEGER)");
        connection->begin();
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

    // The writer changes and commits every row while the read is half way: it still gives the rows as
    // they were when it was asked for, all of them, and the writer's work is not held up.
    void givesTheRowsAsCommittedWhenAsked() {
        auto connection = connect(QStringLiteral("embedded"), 3000);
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
        auto connection = connect(backend, 300);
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
        auto connection = connect(QStringLiteral("embedded"), 500);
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
        QCOMPARE(QFileInfo(filePath() + "-wal").size(), 0);
    }

    // The database's own text and the statement: from wait() beside the connection, at once in place.
    void failsWithTheDatabasesText_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("aside");
        QTest::newRow("embedded") << "embedded"
                                  << "no such table: NO_SUCH_TABLE" << true;
        QTest::newRow("odbc") << "odbc"
                              << "no_such_table" << false;
    }
    void failsWithTheDatabasesText() {
        QFETCH(QString, backend);
        QFETCH(QString, text);
        QFETCH(bool, aside);
        auto connection = connect(backend, 1);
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

QTEST_GUILESS_MAIN(TestStreamAside)
#include "test_stream_aside.moc"
