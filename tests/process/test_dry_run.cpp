// A dry run of the process command on the embedded database: the whole run is worked out, its summary,
// report and matches written, and the database file (with its log, whatever state it is in) is left byte
// for byte as it was. Its report and matches are the real run's; its exit statuses are the real run's; it
// says what the real run would replace, as the real run says what it replaced.
#include "sample/SampleDatabase.h"
#include "session/RunLock.h"
#include "support/BrenvikProcess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace brenvik;

namespace {

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The bytes of the database file and of its log where there is one (the -shm is an index of the log that
// any reader rebuilds; it holds no data).
QStringList filesState(const QString& path) {
    QStringList state{"db " + checksum(path)};
    if (QFile::exists(path + "-wal"))
        state << "wal " + checksum(path + "-wal");
    return state;
}

// A connection of another program that has written and keeps what it wrote in the log: nothing copied
// into the file until it closes.
class LogHolder {
public:
    explicit LogHolder(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db_);
        exec("PRAGMA wal_autocheckpoint=0; CREATE TABLE other_program(x); INSERT INTO other_program VALUES "
             "(1)");
    }
    ~LogHolder() { sqlite3_close(db_); }
    LogHolder(const LogHolder&) = delete;
    LogHolder& operator=(const LogHolder&) = delete;
    void exec(const char* sql) { QCOMPARE_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

private:
    sqlite3* db_ = nullptr;
};

class Book {
public:
    Book()
        : dir_(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/dry-run-XXXXXX") {
        QDir().mkpath(qEnvironmentVariable("BRENVIK_TEST_TMP"));
        path_ = dir_.filePath("book.db");
        sample::createSampleDatabase(path_);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_STATE_HOME", dir_.filePath("state")); // a run log of its own
    }
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return dir_.filePath(name); }

    test::BrenvikRun process(const QString& from, const QString& to, const QStringList& more = {},
                             const QString& path = {}) const {
        return test::runBrenvik(QStringList{"process", "--data-source", path.isEmpty() ? path_ : path,
                                            "--from", from, "--to", to, "--quiet"} +
                                    more,
                                environment_);
    }
    QJsonObject processJson(const QString& from, const QString& to, const QStringList& more = {}) const {
        const test::BrenvikRun run = process(from, to, QStringList{"--json"} + more);
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.err));
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }
    QString scalar(const QString& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
        QString value =
            sqlite3_step(statement) == SQLITE_ROW
                ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
                : QStringLiteral("<no row>");
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    QProcessEnvironment environment_;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The figures of a summary, without what differs between any two runs or marks a dry run.
QJsonObject figuresOf(QJsonObject summary) {
    for (const char* key : {"started", "ended", "durationMs", "statementsSent", "message", "dryRun", "runId"})
        summary.remove(QLatin1String(key));
    return summary;
}

// A run's end as the summary gives it, to the second.
QString toTheSecond(const QJsonValue& ended) {
    return QDateTime::fromString(ended.toString(), Qt::ISODateWithMs).toUTC().toString(Qt::ISODate);
}

} // namespace

class TestDryRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void leavesTheFileByteForByte_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("log");
        for (const char* engine : {"described", "bulk"})
            for (const char* log : {"none: closed cleanly", "held by another program", "left by a crash"})
                QTest::addRow("%s, log %s", engine, log) << QString(engine) << QString(log);
    }

    void leavesTheFileByteForByte() {
        QFETCH(QString, engine);
        QFETCH(QString, log);
        const Book book;
        // An earlier run of the to-date: its archive, staging table and snapshot are what a real run
        // replaces.
        QCOMPARE(book.process("01-04-2022", "30-04-2022").exitCode, 0);
        QString path = book.path();
        std::optional<LogHolder> holder;
        if (log != "none: closed cleanly")
            holder.emplace(book.path());
        if (log == "left by a crash") {
            // The files as a kill would leave them: the log full, no program connected.
            path = book.file("crashed.db");
            QVERIFY(QFile::copy(book.path(), path));
            QVERIFY(QFile::copy(book.path() + "-wal", path + "-wal"));
            holder.reset();
        }
        QCOMPARE(QFile::exists(path + "-wal"), log != "none: closed cleanly");
        const QStringList before = filesState(path);

        const test::BrenvikRun dry = book.process("01-04-2022", "30-04-2022",
                                                  {"--dry-run", "--engine", engine, "--report",
                                                   book.file("r.csv"), "--matches", book.file("m.csv")},
                                                  path);
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
        QVERIFY2(dry.out.contains("Archive it would replace: 3285 rows"), qPrintable(dry.out));
        QCOMPARE(filesState(path), before);
        QVERIFY(!QFile::exists(path + "-journal"));
        // Worked out whole: every pair flagged, in files as a real run writes them.
        QVERIFY2(dry.out.contains(QRegularExpression("Groups flagged: +990\n")), qPrintable(dry.out));
        QVERIFY(contents(book.file("r.csv")).count('\n') > 900);
        QVERIFY(contents(book.file("m.csv")).count('\n') > 100);
    }

    // The real run after the dry run writes the same report and matches, byte for byte, and the same
    // figures: the dry run is the run, worked out where it changes nothing.
    void writesTheRealRunsFiles_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("earlierRun");
        for (const char* engine : {"described", "bulk"}) {
            QTest::addRow("%s, first run of the to-date", engine) << QString(engine) << false;
            QTest::addRow("%s, after an earlier run", engine) << QString(engine) << true;
        }
    }

    void writesTheRealRunsFiles() {
        QFETCH(QString, engine);
        QFETCH(bool, earlierRun);
        const Book book;
        if (earlierRun)
            QCOMPARE(book.process("01-04-2022", "30-04-2022").exitCode, 0);
        const auto files = [&](const QString& run) {
            return QStringList{"--engine",  engine,
                               "--report",  book.file(run + "-r.csv"),
                               "--matches", book.file(run + "-m.csv")};
        };
        const QJsonObject dry =
            book.processJson("01-04-2022", "31-05-2022", QStringList{"--dry-run"} + files("dry"));
        QCOMPARE(dry.value("dryRun").toBool(), true);
        QCOMPARE(dry.value("message").toString(), "Dry run: nothing in the database was changed");
        QCOMPARE(book.scalar("select count(*) from sqlite_master where name = 'TRN_JDFLAG2_31052022'"), "0");

        const QJsonObject real = book.processJson("01-04-2022", "31-05-2022", files("real"));
        QCOMPARE(real.value("message").toString(), "Brokerage Flag Successfully Updated");
        QCOMPARE(figuresOf(dry), figuresOf(real));
        // Apart from the run id each names itself by.
        const auto withoutRunId = [&](const QString& name, const QJsonObject& summary) {
            QByteArray bytes = contents(book.file(name));
            const QByteArray id = summary.value("runId").toString().toUtf8();
            const qsizetype lines = bytes.count('\n');
            if (id.isEmpty() || bytes.count(id) < lines - 1)
                return "not every line names the run " + id + ": " + bytes.left(300);
            return bytes.replace(id, "<run id>");
        };
        QVERIFY(dry.value("runId") != real.value("runId"));
        QCOMPARE(withoutRunId("dry-r.csv", dry), withoutRunId("real-r.csv", real));
        QCOMPARE(withoutRunId("dry-m.csv", dry), withoutRunId("real-m.csv", real));
    }

    // The flag commands on their contract tables: the file as it was, the real run's files and counts.
    void flagCommandsLeaveTheFileAndWriteTheRealRunsFiles_data() {
        QTest::addColumn<QStringList>("args");
        const QStringList derivatives{"flag-derivatives", "--table", "DERIV_TRADES"};
        const QStringList commodity{"flag-commodity", "--table", "COMM_TRADES"};
        for (const char* engine : {"described", "bulk"}) {
            const QStringList all{"--all", "--engine", engine};
            QTest::addRow("derivatives, every contract, %s", engine) << derivatives + all;
            QTest::addRow("derivatives, one trade date, %s", engine)
                << derivatives + all + QStringList{"--date", "04-04-2022"};
            QTest::addRow("commodity, every contract, %s", engine) << commodity + all;
        }
        QTest::newRow("derivatives, one contract")
            << derivatives + QStringList{"--client",      "A0003", "--scrip",  "NIFTY",
                                         "--option-type", "CE",    "--strike", "17500"};
    }

    void flagCommandsLeaveTheFileAndWriteTheRealRunsFiles() {
        QFETCH(QStringList, args);
        const Book book;
        const QStringList before = filesState(book.path());
        const auto run = [&](const QString& name, const QStringList& more) {
            return test::runBrenvik(args + more +
                                    QStringList{"--data-source", book.path(), "--quiet", "--json", "--report",
                                                book.file(name + "-r.csv"), "--matches",
                                                book.file(name + "-m.csv")});
        };
        const test::BrenvikRun dry = run("dry", {"--dry-run"});
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
        QCOMPARE(filesState(book.path()), before);
        QVERIFY(!QFile::exists(book.path() + "-journal"));
        const test::BrenvikRun real = run("real", {});
        QVERIFY2(real.exitCode == 0, qPrintable(real.err));
        QJsonObject drySummary = QJsonDocument::fromJson(dry.out.toUtf8()).object();
        QJsonObject realSummary = QJsonDocument::fromJson(real.out.toUtf8()).object();
        QCOMPARE(drySummary.value("message").toString(),
                 "Dry run, nothing in the database was changed: " + realSummary.value("message").toString());
        QVERIFY(realSummary.value("groupsFlagged").toInt() > 0);
        QCOMPARE(figuresOf(drySummary), figuresOf(realSummary));
        for (const char* file : {"-r.csv", "-m.csv"}) {
            QByteArray dryFile = contents(book.file(QStringLiteral("dry") + file));
            QByteArray realFile = contents(book.file(QStringLiteral("real") + file));
            QCOMPARE(dryFile.replace(drySummary.value("runId").toString().toUtf8(), "<run id>"),
                     realFile.replace(realSummary.value("runId").toString().toUtf8(), "<run id>"));
        }
    }

    // A rerun over two days with the to-date of an earlier run over the month replaces its archive: the
    // dry run says so first, the run says it did, with the rows the archive held and when it was written.
    void saysWhatTheArchiveHeldBeforeItIsReplaced() {
        const Book book;
        const QJsonObject first = book.processJson("01-04-2022", "30-04-2022");
        QVERIFY(first.value("archiveReplacedRows").isNull());
        const QString held = book.scalar("select count(*) from TRN_JDFLAG2_30042022");
        QCOMPARE(held, "3285");

        const QJsonObject dry = book.processJson("29-04-2022", "30-04-2022", {"--dry-run"});
        const QJsonObject rerun = book.processJson("29-04-2022", "30-04-2022");
        for (const QJsonObject& summary : {dry, rerun}) {
            QCOMPARE(summary.value("archiveTable").toString(), "SYSADM.TRN_JDFLAG2_30042022");
            QCOMPARE(summary.value("archiveReplacedRows").toInteger(), held.toLongLong());
            QCOMPARE(summary.value("archiveReplacedWritten").toString(), toTheSecond(first.value("ended")));
        }
        const QString now = book.scalar("select count(*) from TRN_JDFLAG2_30042022");
        QVERIFY2(now.toLongLong() < held.toLongLong(), qPrintable(now));

        // The text says it too, and the run log keeps it with the run's figures.
        const test::BrenvikRun again = book.process("29-04-2022", "30-04-2022");
        QVERIFY2(again.out.contains("Archive replaced:       " + now + " rows\n"), qPrintable(again.out));
        QVERIFY2(again.out.contains("Replaced archive written: "), qPrintable(again.out));
        QFile log(book.file("state/brenvik/runs.jsonl"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        const QJsonObject dryLine = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(dryLine.value("dryRun").toBool(), true);
        QCOMPARE(dryLine.value("figures").toObject().value("archiveReplacedRows").toInteger(),
                 held.toLongLong());
        const QJsonObject lastLine = QJsonDocument::fromJson(lines[3]).object();
        QVERIFY(!lastLine.contains("dryRun"));
        QCOMPARE(lastLine.value("figures").toObject().value("archiveReplacedRows").toInteger(),
                 now.toLongLong());
        // Written by the rerun, not by the dry run before it.
        QCOMPARE(lastLine.value("figures").toObject().value("archiveReplacedWritten").toString(),
                 toTheSecond(rerun.value("ended")));
    }

    // Whatever refuses or fails a real run refuses or fails the dry run, with the same status and words.
    void exitsAsTheRealRunWould_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<int>("status");
        QTest::newRow("a day that does not exist") << "31-04-2022"
                                                   << "" << false << 2;
        QTest::newRow("no such database") << "01-04-2022"
                                          << "missing.db" << false << 2;
        QTest::newRow("another run holds the lock") << "01-04-2022"
                                                    << "" << true << 1;
        QTest::newRow("a whole run") << "01-04-2022"
                                     << "" << false << 0;
    }

    void exitsAsTheRealRunWould() {
        QFETCH(QString, from);
        QFETCH(QString, dataSource);
        QFETCH(bool, lockHeld);
        QFETCH(int, status);
        const Book book;
        const QString path = dataSource.isEmpty() ? book.path() : book.file(dataSource);
        std::optional<session::RunLock> lock;
        if (lockHeld)
            lock.emplace(book.path());
        const test::BrenvikRun dry = book.process(from, "30-04-2022", {"--dry-run"}, path);
        const QStringList afterDry = filesState(book.path());
        const test::BrenvikRun real = book.process(from, "30-04-2022", {}, path);
        QCOMPARE(dry.exitCode, status);
        QCOMPARE(real.exitCode, status);
        QCOMPARE(dry.err, real.err);
        if (status != 0)
            QCOMPARE(filesState(book.path()), afterDry); // the real run refused changed nothing either
    }
};

QTEST_GUILESS_MAIN(TestDryRun)
#include "test_dry_run.moc"
