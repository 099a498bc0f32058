// The embedded database file under other processes: a reader that opens and closes it during a run, and
// the file deleted or replaced under a run.
#include "db/DataSource.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "process/ProcessRun.h"
#include "process/TableExists.h"
#include "process/TradeMaster.h"
#include "support/OtherProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace brenvik;

class TestEmbeddedFile : public QObject {
    Q_OBJECT

private slots:
    void anOutsideReaderDuringARunLosesNothing();
    void aFileDeletedOrReplacedDuringARunEndsIt_data();
    void aFileDeletedOrReplacedDuringARunEndsIt();
    void aWriteLockHeldElsewhereIsNamedWithThePairs();
    void aFullDiskIsNamedWithThePair();
    void theCommandEndsWithAnErrorWhenItsFileIsDeleted();
};

namespace {

// Runs a callback after each pair.
struct AfterEachPair : process::ProcessObserver {
    std::function<void(std::size_t)> action;
    void pairFinished(std::size_t done, std::size_t) override { action(done); }
};

// Has another process take the database's write lock once the pairs are listed.
struct LockedWhenListed : process::ProcessObserver {
    explicit LockedWhenListed(QString path)
        : path(std::move(path)) {}
    void pairsListed(std::size_t) override { holder = std::make_unique<test::HeldWriteLock>(path); }
    QString path;
    std::unique_ptr<test::HeldWriteLock> holder;
};

process::ProcessSummary runOver(db::Connection& connection, process::ProcessObserver& observer) {
    process::RunContext context(connection, "01-04-2022", "30-04-2022", observer);
    return process::ProcessRun().run(context);
}

} // namespace

void TestEmbeddedFile::anOutsideReaderDuringARunLosesNothing() {
    test::TestDatabase database;
    test::addCrossingPairs(database, 20);
    QStringList readerSaw;
    {
        db::Connection connection(db::sqlite::openBackend(database.path()));
        AfterEachPair reader;
        reader.action = [&](std::size_t) {
            readerSaw.append(test::sqlite3(database.path(), "select count(*) from trnmast"));
        };
        const process::ProcessSummary summary = runOver(connection, reader);
        QCOMPARE(summary.pairs.flagged, std::size_t(20));
    }
    QCOMPARE(readerSaw, QStringList(20, "40"));

    // Seen by a process of its own after the run: every leg flagged, the archive whole.
    QCOMPARE(test::sqlite3(database.path(), "pragma integrity_check"), "ok");
    QCOMPARE(test::sqlite3(database.path(), "select count(*) from TRN_JDFLAG2 where JDFLAG1 is null"), "0");
    QCOMPARE(test::sqlite3(database.path(), "select count(*) from TRN_JDFLAG2 where JDFLAG1 = 'SP'"), "20");
    QCOMPARE(test::sqlite3(database.path(),
                           "select count(*) || ' ' || sum(JDFLAG1 = 'DL') from TRN_JDFLAG2_30042022"),
             "60 40");
}

void TestEmbeddedFile::aFileDeletedOrReplacedDuringARunEndsIt_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced by a copy taken before the run") << true;
}

void TestEmbeddedFile::aFileDeletedOrReplacedDuringARunEndsIt() {
    QFETCH(bool, replaced);
    test::TestDatabase database;
    test::addCrossingPairs(database, 20);
    const QString copy = database.folder() + "/copy.db";
    QCOMPARE(test::sqlite3(database.path(), ".backup '" + copy + "'"), QString());

    {
        db::Connection connection(db::sqlite::openBackend(database.path()));
        AfterEachPair remover;
        remover.action = [&](std::size_t done) {
            if (done != 3)
                return;
            QVERIFY(QFile::remove(database.path()));
            if (replaced)
                QVERIFY(QFile::rename(copy, database.path()));
        };
        try {
            runOver(connection, remover);
            QFAIL("the run went on in a file no longer at its path");
        } catch (const db::DbError& error) {
            QVERIFY2(error.message().contains(database.path() + " was deleted or replaced during the work"),
                     qPrintable(error.message()));
        }
    }
    if (!replaced) {
        QVERIFY(!QFile::exists(database.path() + "-wal"));
        return;
    }
    // The file now at the path is the copy as it was: the run's work is not replayed into it.
    QCOMPARE(test::sqlite3(database.path(), "pragma integrity_check"), "ok");
    QCOMPARE(test::sqlite3(database.path(), "select count(*) from trnmast"), "40");
    QCOMPARE(test::sqlite3(database.path(), "select count(*) from sqlite_master where name like 'TRN%'"),
             "1");
}

// The run waits its time for the lock, then names where it was in the pairs.
void TestEmbeddedFile::aWriteLockHeldElsewhereIsNamedWithThePairs() {
    test::TestDatabase database;
    test::addCrossingPairs(database, 20);
    db::Connection connection(db::sqlite::openBackend(database.path()));
    LockedWhenListed observer(database.path());
    try {
        runOver(connection, observer);
        QFAIL("the run went on under another process's write lock");
    } catch (const db::DbError& error) {
        QVERIFY2(error.message().startsWith(
                     "Failed flagging the groups, before the first of 20:\ndatabase is locked"),
                 qPrintable(error.message()));
    }
    QVERIFY(observer.holder);
    QVERIFY(!connection.inTransaction());
}

// The file may grow no more once the pairs are listed: the remainder rows of the splits find no room.
void TestEmbeddedFile::aFullDiskIsNamedWithThePair() {
    test::TestDatabase database;
    test::addCrossingPairs(database, 1000);
    db::Connection connection(db::sqlite::openBackend(database.path()));
    struct FullWhenListed : process::ProcessObserver {
        db::Connection* connection = nullptr;
        void pairsListed(std::size_t) override {
            const QString pages = connection->query("PRAGMA page_count").field(0).toText();
            connection->query("PRAGMA max_page_count = " + pages);
        }
    } observer;
    observer.connection = &connection;
    try {
        runOver(connection, observer);
        QFAIL("the run found room in a full file");
    } catch (const db::DbError& error) {
        QVERIFY2(QRegularExpression("^Failed flagging client C\\d{4}, scrip SC:\ndatabase or disk is full")
                     .match(error.message())
                     .hasMatch(),
                 qPrintable(error.message()));
    }
    QVERIFY(!connection.inTransaction());
}

// The headless run, held in its pairs by its trace pipe while its file is deleted.
void TestEmbeddedFile::theCommandEndsWithAnErrorWhenItsFileIsDeleted() {
    test::TestDatabase database;
    test::addCrossingPairs(database, 1000);
    test::PipedRun run(database.folder(), {"process", "--data-source", database.path(), "--from",
                                           "01-04-2022", "--to", "30-04-2022"});
    QVERIFY2(run.readUntil(" update SYSADM.TRN_JDFLAG2 set jdflag1=null where "),
             "the run ended before its pairs");
    QVERIFY(QFile::remove(database.path()));
    run.finish();

    QCOMPARE(run.process.exitCode(), 1);
    const QString err = QString::fromUtf8(run.process.readAllStandardError());
    QVERIFY2(err.contains(database.path() + " was deleted or replaced during the work"), qPrintable(err));
    QVERIFY(!QString::fromUtf8(run.process.readAllStandardOutput()).contains("Successfully"));
    QVERIFY(!QFile::exists(database.path() + "-wal"));
}

QTEST_GUILESS_MAIN(TestEmbeddedFile)
#include "test_embedded_file.moc"
