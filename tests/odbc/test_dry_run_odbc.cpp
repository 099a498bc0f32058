// A dry run over ODBC (PostgreSQL through psqlODBC standing in for the broker's Oracle database): only
// reads reach the server, as its trace shows, and the run is worked out whole on what they read: its report
// is the one a real run on the same books writes, and it says what a real run would replace.
//
// A real run cannot run on this server (its statements are Oracle's); the books are made on an embedded
// database, flagged there by a real run, and copied to the server.
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/OdbcFixture.h"
#include "support/TableCopy.h"
#include "support/TraceFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

namespace {

QByteArray withoutRunId(const QString& path, const QJsonObject& summary) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().replace(summary.value("runId").toString().toUtf8(), "<run id>");
}

const QRegularExpression aWrite(R"(^\s*(insert|update|delete|merge|create|drop|alter|truncate|grant)\b)",
                                QRegularExpression::CaseInsensitiveOption);

} // namespace

class TestDryRunOdbc : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    std::unique_ptr<test::BackendUnderTest> backend_;

    test::BrenvikRun onServer(const QStringList& args) const {
        return test::runBrenvik(args + odbc_->login(), odbc_->withPassword());
    }

private slots:
    // The dictionary is how a run finds the archive table it replaces.
    void initTestCase() { QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::brenvikOnDictionary)); }
    void cleanupTestCase() { odbc_.reset(); }
    void init() { backend_ = odbc_->freshSchema(); }
    void cleanup() { backend_.reset(); }

    void processSendsOnlyReadsAndWritesTheRealRunsReport_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("described") << "described";
        QTest::newRow("bulk") << "bulk";
    }

    void processSendsOnlyReadsAndWritesTheRealRunsReport() {
        QFETCH(QString, engine);
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/dry-run-odbc-XXXXXX");
        const QString path = dir.filePath("book.db");
        sample::createSampleDatabase(path);
        // An earlier run over April on the books: its archive is what the next run of the to-date replaces.
        const QStringList period{"--from", "01-04-2022", "--to", "30-04-2022", "--quiet"};
        QCOMPARE(test::runBrenvik(QStringList{"process", "--data-source", path} + period).exitCode, 0);
        {
            db::Connection book(db::sqlite::openBackend(path));
            for (const char* table : {"trnmast", "partymst", "TRN_JDFLAG2_30042022"})
                test::copyTable(book, backend_->connection(), table);
        }
        const QString held = backend_->scalar("select count(*) from sysadm.trn_jdflag2_30042022");
        const QStringList before = test::sortedRows(backend_->connection(), "TRN_JDFLAG2_30042022");

        const QString trace = dir.filePath("trace.jsonl");
        const test::BrenvikRun dry =
            onServer(QStringList{"process", "--dry-run", "--engine", engine, "--json", "--trace", trace,
                                 "--report", dir.filePath("dry.csv")} +
                     period);
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
        const QJsonObject summary = QJsonDocument::fromJson(dry.out.toUtf8()).object();
        QCOMPARE(summary.value("dryRun").toBool(), true);
        QCOMPARE(summary.value("archiveReplacedRows").toInteger(), held.toLongLong());

        const QStringList sent = test::readTrace(trace);
        QVERIFY(sent.size() >= 3);
        for (const QString& sql : sent) {
            QVERIFY2(!aWrite.match(sql).hasMatch(), qPrintable(sql));
            QVERIFY2(!sql.contains("nextval", Qt::CaseInsensitive), qPrintable(sql));
        }
        // The server is as it was: no table of the run's made, the archive untouched.
        QCOMPARE(backend_->scalar("select count(*) from information_schema.tables where table_schema = "
                                  "'sysadm' and table_name in ('trnmast_greek', 'trn_jdflag2')"),
                 "0");
        QCOMPARE(test::sortedRows(backend_->connection(), "TRN_JDFLAG2_30042022"), before);

        // The real run on the same books writes the report the dry run wrote.
        const test::BrenvikRun real =
            test::runBrenvik(QStringList{"process", "--data-source", path, "--engine", engine, "--json",
                                         "--report", dir.filePath("real.csv")} +
                             period);
        QVERIFY2(real.exitCode == 0, qPrintable(real.err));
        QCOMPARE(withoutRunId(dir.filePath("dry.csv"), summary),
                 withoutRunId(dir.filePath("real.csv"), QJsonDocument::fromJson(real.out.toUtf8()).object()));
    }

    void contractRunSendsOnlyReads() {
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/dry-run-odbc-XXXXXX");
        const QString path = dir.filePath("book.db");
        sample::createSampleDatabase(path);
        {
            db::Connection book(db::sqlite::openBackend(path));
            test::copyTable(book, backend_->connection(), "DERIV_TRADES");
        }
        const QStringList before = test::sortedRows(backend_->connection(), "DERIV_TRADES");
        const QString trace = dir.filePath("trace.jsonl");
        const test::BrenvikRun dry =
            onServer({"flag-derivatives", "--dry-run", "--table", "DERIV_TRADES", "--all", "--quiet",
                      "--trace", trace, "--report", dir.filePath("dry.csv")});
        QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
        QVERIFY2(dry.out.section('\n', -2).startsWith(
                     "Dry run, nothing in the database was changed: 82 contracts flagged"),
                 qPrintable(dry.out));
        const QStringList sent = test::readTrace(trace);
        QVERIFY(!sent.isEmpty());
        for (const QString& sql : sent)
            QVERIFY2(!aWrite.match(sql).hasMatch(), qPrintable(sql));
        QCOMPARE(test::sortedRows(backend_->connection(), "DERIV_TRADES"), before);
    }
};

QTEST_GUILESS_MAIN(TestDryRunOdbc)
#include "test_dry_run_odbc.moc"
