// The benchmark's trade master generator (bench/generate_trnmast), run as built: the file it writes opens
// as an embedded database and has the volume and spread asked for.
#include "db/Connection.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace brenvik;

namespace {

// The tool is looked for beside the binary named by BRENVIK_BINARY: with /build/brenvik it is
// /build/bench/generate_trnmast.
QString generator() {
    return QFileInfo(qEnvironmentVariable("BRENVIK_BINARY"))
        .dir()
        .filePath(QStringLiteral("bench/generate_trnmast"));
}

// The base folder is created first because QTemporaryDir makes only the last folder of its path;
// it replaces XXXXXX with letters that make the name unique.
QString temporaryTemplate() {
    const QString base = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base + QStringLiteral("/generator-XXXXXX");
}

int generate(const QStringList& args) {
    QProcess process;
    process.start(generator(), args);
    // The wait also fails when the program could not be started. qFatal then ends the whole test
    // run, so callers only ever see the exit code of a finished process.
    if (!process.waitForFinished(120000))
        qFatal("generate_trnmast did not finish");
    return process.exitCode();
}

// The query must give one row whose first column is a whole number; reading it as text spares the
// callers the column's own type.
long long scalar(db::Connection& connection, const QString& sql) {
    return connection.query(sql).field(0).toText().toLongLong();
}

// Flattens three tables into one line per row, so that two files can be compared by content
// instead of by bytes. Ordering by rowid makes the sequence of rows part of the comparison and
// keeps it repeatable.
QStringList content(const QString& path) {
    db::Connection connection(db::sqlite::openBackend(path));
    QStringList lines;
    for (const char* table : {"trnmast", "partymst", "brenvik_sequences"}) {
        const db::ResultSet rows =
            connection.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const std::vector<db::Value> row = rows.row(r);
            QStringList fields;
            for (const db::Value& value : row)
                fields.append(value.toText());
            lines.append(fields.join(QLatin1Char('|')));
        }
    }
    return lines;
}

} // namespace

class TestTrnmastGenerator : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes QtTest skip every test, which is why holds() can dereference
    // connection_ without checking it.
    void initTestCase() {
        QVERIFY2(QFileInfo(generator()).isExecutable(), qPrintable(generator() + " is not built"));
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("bench.db"));
        // 20000 rows over 3000 pairs average between 6 and 7 legs a pair; the bounds in
        // holds_data() are set for these numbers and must change with them.
        QCOMPARE(generate({"--rows", "20000", "--pairs", "3000", "--seed", "3", path_}), 0);
        connection_ = std::make_unique<db::Connection>(db::sqlite::openBackend(path_));
    }

    void holds_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<long long>("low");
        QTest::addColumn<long long>("high");
        // One row per client and scrip, ending in an open WHERE that each check completes. Legs of
        // 10, -4 and -6 give total 0, least -6 and most 10: the pair counts as adding up to zero,
        // but not as one whose sides cross, since that check leaves out zero totals.
        const QString pairs =
            "SELECT COUNT(*) FROM (SELECT COUNT(*) legs, SUM(TRN_QTY) total, MIN(TRN_QTY) least,"
            " MAX(TRN_QTY) most FROM SYSADM.trnmast GROUP BY TRN_CLIENTCD, TRN_SCRIP) WHERE ";
        QTest::newRow("the rows asked for") << "SELECT COUNT(*) FROM SYSADM.trnmast" << 20000LL << 20000LL;
        QTest::newRow("the pairs asked for") << pairs + "1=1" << 3000LL << 3000LL;
        // 1501 is the smallest count that is more than half of 3000 pairs.
        QTest::newRow("most pairs have 1 to 4 legs") << pairs + "legs <= 4" << 1501LL << 3000LL;
        QTest::newRow("some pairs have dozens of legs") << pairs + "legs >= 24" << 1LL << 300LL;
        QTest::newRow("pairs adding up to zero") << pairs + "total = 0" << 1LL << 3000LL;
        QTest::newRow("pairs traded on one side") << pairs + "least > 0 OR most < 0" << 1LL << 3000LL;
        QTest::newRow("pairs whose sides cross")
            << pairs + "least < 0 AND most > 0 AND total <> 0" << 1LL << 3000LL;
        QTest::newRow("brokerage type NN")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_BROKTYPE='NN'" << 1LL << 10000LL;
        QTest::newRow("brokerage type DL")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_BROKTYPE='DL'" << 10000LL << 20000LL;
        // The upper bound is one short of all 20000 rows, so at least one row must have a flag
        // other than Y.
        QTest::newRow("fund_flag mostly Y")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE fund_flag='Y'" << 16000LL << 19999LL;
        QTest::newRow("no other fund_flag")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE fund_flag NOT IN ('Y','N')" << 0LL << 0LL;
        // The first seven characters of a date are its year and month, as in 2022-01, so three
        // distinct values mean that no month of the quarter is empty.
        QTest::newRow("January, February and March")
            << "SELECT COUNT(DISTINCT substr(TRN_DATE, 1, 7)) FROM SYSADM.trnmast WHERE TRN_DATE >="
               " TO_DATE('01-01-2022','DD-MM-YYYY') AND TRN_DATE <= TO_DATE('31-03-2022','DD-MM-YYYY')"
            << 3LL << 3LL;
        // Counts the dates that break the pattern, hence zero: 2022-03-09 00:00:00 matches, while
        // the same day at 10:15:00 would be counted.
        QTest::newRow("dates at midnight")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE NOT LIKE '2022-0_-__ 00:00:00'" << 0LL
            << 0LL;
        // NOT IN is true for no client once the list holds a NULL, so a NULL par_code would bring
        // this count to 0 and fail the check.
        QTest::newRow("clients missing from partymst")
            << "SELECT COUNT(DISTINCT TRN_CLIENTCD) FROM SYSADM.trnmast"
               " WHERE TRN_CLIENTCD NOT IN (SELECT par_code FROM SYSADM.partymst)"
            << 1LL << 50LL;
        // With serials up to 20000 the next number must be 20001. The query itself takes a number,
        // so another check using nextval on this file earlier would upset the difference.
        QTest::newRow("sequence after the last serial")
            << "SELECT SYSADM.sysdbsequence.nextval - MAX(TRN_SLNO) FROM SYSADM.trnmast" << 1LL << 1LL;
    }

    // Runs once for each row of holds_data(). Both bounds are inclusive, so equal bounds ask for
    // an exact count.
    void holds() {
        QFETCH(QString, sql);
        QFETCH(long long, low);
        QFETCH(long long, high);
        const long long value = scalar(*connection_, sql);
        QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
    }

    void theSeedFixesTheContent() {
        const QString same = dir_.filePath(QStringLiteral("same.db"));
        const QString other = dir_.filePath(QStringLiteral("other.db"));
        const QString first = dir_.filePath(QStringLiteral("first.db"));
        QCOMPARE(generate({"--rows", "3000", "--pairs", "500", "--seed", "5", first}), 0);
        QCOMPARE(generate({"--rows", "3000", "--pairs", "500", "--seed", "5", same}), 0);
        // Without a file from another seed, a generator that ignored its seed would pass.
        QCOMPARE(generate({"--rows", "3000", "--pairs", "500", "--seed", "6", other}), 0);
        const QStringList expected = content(first);
        QCOMPARE(content(same), expected);
        QVERIFY(content(other) != expected);
    }

    // A broker's shape: the clients asked for, a client master without its index, one pair traded
    // thousands of times among many scrips, half the trades on one day.
    void makesTheBrokersShapesAskedFor_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<long long>("low");
        QTest::addColumn<long long>("high");
        QTest::newRow("the rows asked for") << "SELECT COUNT(*) FROM SYSADM.trnmast" << 20000LL << 20000LL;
        QTest::newRow("the clients asked for")
            << "SELECT COUNT(DISTINCT TRN_CLIENTCD) FROM SYSADM.trnmast" << 400LL << 400LL;
        QTest::newRow("the pairs asked for")
            << "SELECT COUNT(*) FROM (SELECT DISTINCT TRN_CLIENTCD, TRN_SCRIP FROM SYSADM.trnmast)" << 2000LL
            << 2000LL;
        // sqlite_schema also lists the indexes SQLite creates for UNIQUE and PRIMARY KEY
        // constraints, so partymst must have none of those either.
        QTest::newRow("no index on partymst")
            << "SELECT COUNT(*) FROM sqlite_schema WHERE type='index' AND tbl_name='partymst'" << 0LL << 0LL;
        // The inner query finds the scrip this client trades most, so the test need not know which
        // scrip the generator chose for the heavy pair.
        QTest::newRow("one pair traded 5000 times")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_CLIENTCD='C0000001' AND TRN_SCRIP="
               "(SELECT TRN_SCRIP FROM SYSADM.trnmast WHERE TRN_CLIENTCD='C0000001' GROUP BY TRN_SCRIP "
               "ORDER BY COUNT(*) DESC LIMIT 1)"
            << 5000LL << 5000LL;
        // 50 percent of 20000 rows is 10000, with 1000 allowed either way.
        QTest::newRow("half the trades on one day")
            << "SELECT MAX(n) FROM (SELECT COUNT(*) n FROM SYSADM.trnmast GROUP BY TRN_DATE)" << 9000LL
            << 11000LL;
        // 5000 scrips are offered, but each one used needs a pair of its own, so 2000 pairs can
        // show 2000 scrips at most.
        QTest::newRow("many scrips") << "SELECT COUNT(DISTINCT TRN_SCRIP) FROM SYSADM.trnmast" << 1000LL
                                     << 3000LL;
    }

    void makesTheBrokersShapesAskedFor() {
        QFETCH(QString, sql);
        QFETCH(long long, low);
        QFETCH(long long, high);
        const QString path = dir_.filePath(QStringLiteral("broker.db"));
        // The first data row makes the file and the later ones reuse it; the generator would
        // refuse to write it again.
        if (!QFile::exists(path))
            QCOMPARE(generate({"--rows", "20000", "--pairs", "2000", "--clients", "400", "--scrips", "5000",
                               "--heavy-pair", "5000", "--busy-day", "50", "--no-party-index", path}),
                     0);
        db::Connection connection(db::sqlite::openBackend(path));
        const long long value = scalar(connection, sql);
        QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
    }

    void refusesToOverwrite() {
        const QString path = dir_.filePath(QStringLiteral("existing.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        QCOMPARE(generate({"--rows", "100", "--pairs", "10", path}), 2);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

private:
    // Declared before connection_ and so destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir dir_{temporaryTemplate()};
    QString path_;
    std::unique_ptr<db::Connection> connection_;
};

QTEST_GUILESS_MAIN(TestTrnmastGenerator)
#include "test_trnmast_generator.moc"
