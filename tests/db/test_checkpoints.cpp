// The write-ahead log of an embedded file is copied into the file itself beside the work, not when the
// writer closes: a copy of the database file alone, taken while the writer is still open, holds what it
// has committed; once the writer has closed no log is left beside the file.
#include "db/Connection.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

class TestCheckpoints : public QObject {
    Q_OBJECT

private:
    // Rows enough for a few thousand pages of log, well under the 64 MB at which a writer would copy
    // its log itself.
    static void writeRows(db::Connection& connection, int rows) {
        connection.execute("CREATE TABLE SYSADM.LEGS (N INTEGER, PAD VARCHAR(400))");
        appendRows(connection, rows);
    }
    static void appendRows(db::Connection& connection, int rows) {
        connection.begin();
        connection.execute(
            QStringLiteral("INSERT INTO SYSADM.LEGS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < %1) SELECT i, hex(randomblob(200)) FROM n")
                .arg(rows));
        connection.commit();
    }

    // The rows a copy of the database file alone holds (its log left behind).
    static QString rowsInFileAlone(const QString& path, const QString& folder) {
        const QString copy = folder + QStringLiteral("/copy.db");
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
        if (!QFile::copy(path, copy))
            return QStringLiteral("no copy");
        try {
            db::Connection reader(db::sqlite::openBackend(copy));
            return reader.query("SELECT COUNT(*) FROM SYSADM.LEGS").field(0).toText();
        } catch (const std::exception&) {
            return QStringLiteral("no table");
        }
    }

private slots:
    void theFileHoldsTheCommittedWorkWhileTheWriterIsOpen() {
        test::TestDatabase database;
        writeRows(database.connection(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rowsInFileAlone(database.path(), database.folder()),
                                  QStringLiteral("20000"), 10000);
        // The writer goes on as before.
        database.connection().execute("DELETE FROM SYSADM.LEGS WHERE N > 10");
        QCOMPARE(database.scalar("SELECT COUNT(*) FROM SYSADM.LEGS"), "10");
    }

    // A read beside the writer that has its rows, though they are not taken yet, no longer holds back
    // the copy of what the writer commits after it.
    void aFinishedReadAsideDoesNotHoldTheLogBack() {
        test::TestDatabase database;
        writeRows(database.connection(), 10);
        db::PendingQuery pending = database.connection().queryAside("SELECT COUNT(*) FROM SYSADM.LEGS");
        QTRY_VERIFY_WITH_TIMEOUT(pending.ready(), 10000);
        appendRows(database.connection(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rowsInFileAlone(database.path(), database.folder()),
                                  QStringLiteral("20010"), 10000);
        QCOMPARE(pending.result().field(0).toText(), "10");
    }

    void noLogIsLeftOnceTheWriterHasClosed() {
        QTemporaryDir folder;
        const QString path = folder.filePath("closed.db");
        {
            db::Connection connection(db::sqlite::createDatabase(path));
            writeRows(connection, 20000);
            connection.execute("DELETE FROM SYSADM.LEGS WHERE N > 5");
        }
        QVERIFY(!QFile::exists(path + "-wal"));
        QCOMPARE(rowsInFileAlone(path, folder.path()), "5");
    }
};

QTEST_GUILESS_MAIN(TestCheckpoints)
#include "test_checkpoints.moc"
