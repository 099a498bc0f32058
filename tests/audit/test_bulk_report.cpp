// The report and the matches of a bulk run against those of a described run: on copies of the same
// database the two engines write the same files, byte for byte, over a table of books.
#include "db/sqlite/SqliteBackend.h"
#include "flagging/ContractTables.h"
#include "process/ProcessRun.h"
#include "process/TradeMaster.h"
#include "runs/ReportedRun.h"
#include "sample/SampleDatabase.h"
#include "support/BrenvikProcess.h"
#include "support/CsvReader.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;

namespace {

enum class Book { Sample, Cash, Derivatives, Commodity };

// The database file with its write-ahead log, which holds what the open connection wrote.
bool copyDatabase(const QString& from, const QString& to) {
    return QFile::copy(from, to) &&
           (!QFile::exists(from + "-wal") || QFile::copy(from + "-wal", to + "-wal"));
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of a run of the binary, every line's run id (its last field, the same on every line but the
// header) put as "run": two runs write the same lines apart from it.
QByteArray withoutRunId(const QString& path) {
    QList<QByteArray> lines = contents(path).split('\n');
    const QByteArray id = lines.size() > 1 ? lines[1].mid(lines[1].lastIndexOf(',') + 1) : QByteArray();
    if (id.size() != 37) // a UUID and the CR of the line's end
        return "no run id in " + path.toUtf8();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        if (!lines[i].endsWith("," + id))
            return "another run id in line " + QByteArray::number(i) + " of " + path.toUtf8();
        lines[i].chop(id.size());
        lines[i] += "run\r";
    }
    return lines.join('\n');
}

// Pairs bought and sold, on one side only, summing to zero, with buys at market rate 0 or NULL, a NULL
// scrip, codes with a quote and an empty one.
void buildCashBook(test::TestDatabase& database, quint32 seed) {
    QRandomGenerator random(seed);
    const QStringList clients = {"C1", "C2", "O'NEIL", "", "C5"};
    test::createTradeTables(database, clients);
    const QStringList scrips = {"S1", "A'B", "S3", "NULL"};
    const QStringList rates = {"0", "NULL", "10.5", "12", "9.25"};
    QStringList inserts;
    const auto trade = [&](const QString& client, const QString& scrip, qint64 quantity) {
        inserts.append(
            QStringLiteral("INSERT INTO SYSADM.trnmast (TRN_DATE, TRN_SCRIP, TRN_CLIENTCD, TRN_QTY, "
                           "TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE, fund_flag) VALUES "
                           "(TO_DATE('%1-04-2022','DD-MM-YYYY'), %2, %3, %4, %5, 10, '%6', 'Y')")
                .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                .arg(scrip == "NULL" ? scrip : test::literal(scrip), test::literal(client))
                .arg(quantity)
                .arg(rates[random.bounded(rates.size())], random.bounded(5) == 0 ? "NN" : "DL"));
    };
    for (const QString& client : clients)
        for (const QString& scrip : scrips) {
            const int kind = random.bounded(4); // 0 buys only, 1 a sum of zero, else both sides
            for (int leg = 0, legs = 1 + random.bounded(5); leg < legs; ++leg) {
                const qint64 quantity = 1 + random.bounded(60);
                trade(client, scrip, kind <= 1 || random.bounded(2) ? quantity : -quantity);
                if (kind == 1)
                    trade(client, scrip, -quantity);
            }
        }
    database.run(inserts);
}

// Contracts with unflagged, 'NN' and 'DL' rows over several days, and some with a NULL strike.
void buildContractBook(test::TestDatabase& database, const QString& table, quint32 seed) {
    QRandomGenerator random(seed);
    test::flagging::createContractTable(database, table);
    for (int c = 0; c < 8; ++c) {
        QStringList legs;
        for (int i = 0, n = 1 + random.bounded(6); i < n; ++i)
            legs.append(QStringLiteral("%1 %2 %3")
                            .arg(1 + random.bounded(2))
                            .arg((random.bounded(2) ? 1 : -1) * (1 + random.bounded(20)))
                            .arg(random.bounded(6) == 0   ? "NN"
                                 : random.bounded(6) == 0 ? "DL"
                                                          : "-"));
        test::flagging::Contract contract{QStringLiteral("C%1").arg(c % 3), QStringLiteral("X%1").arg(c % 2)};
        contract.strike = c == 5 ? QString() : QString::number(500 + 100 * (c % 4));
        test::flagging::insertContractRows(database, table, contract, legs.join(';'));
    }
}

// The database file of the book, and the command line of the run without its engine and files.
QStringList buildBook(test::TestDatabase& scratch, Book book, quint32 seed, const QStringList& command) {
    QString path = scratch.path();
    if (book == Book::Sample) {
        path = scratch.folder() + "/VAZERIV.db";
        sample::createSampleDatabase(path);
    } else if (book == Book::Cash) {
        buildCashBook(scratch, seed);
    } else {
        buildContractBook(scratch, command[2], seed);
    }
    return QStringList{command[0], "--data-source", path} << command.mid(1);
}

// The report and the matches of a Process run made here, with the engine given, on the database at 'path'.
QPair<QByteArray, QByteArray> reportedRun(const QString& path, session::Engine engine,
                                          flagging::BatchLimits limits = {}) {
    QBuffer report, matches;
    report.open(QIODevice::WriteOnly);
    matches.open(QIODevice::WriteOnly);
    {
        db::Connection connection(db::sqlite::openBackend(path));
        audit::RunReport runReport(audit::RunReport::Segment::Cash,
                                   {"SYSADM.TRN_JDFLAG2", "01-04-2022", "30-04-2022", "run"}, &report,
                                   &matches);
        process::ProcessObserver silent;
        runs::ReportedRun reported(&runReport, silent);
        process::RunContext context(connection, "01-04-2022", "30-04-2022", reported.observer());
        reported.attach(context);
        process::ProcessRun(process::stepsFor(engine, reported.readStep(), limits)).run(context);
        if (!runReport.ok())
            return {};
    }
    return {report.data(), matches.data()};
}

} // namespace

class TestBulkReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    void bulkRunWritesTheDescribedFiles_data() {
        QTest::addColumn<Book>("book");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QStringList>("command");
        const QStringList process = {"process", "--from", "01-04-2022", "--to", "30-04-2022"};
        QTest::newRow("sample database, process") << Book::Sample << 0u << process;
        QTest::newRow("sample database, derivatives")
            << Book::Sample << 0u << QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all"};
        QTest::newRow("sample database, commodity")
            << Book::Sample << 0u << QStringList{"flag-commodity", "--table", "COMM_TRADES", "--all"};
        for (quint32 seed : {31u, 32u, 33u, 34u, 35u, 36u})
            QTest::addRow("random cash book %u", seed) << Book::Cash << seed << process;
        for (quint32 seed : {41u, 42u, 43u}) {
            QTest::addRow("random derivatives book %u", seed)
                << Book::Derivatives << seed
                << QStringList{"flag-derivatives", "--table", "DERIVS", "--all", "--tag-from", "01-04-2022"};
            QTest::addRow("random derivatives book %u, one date", seed)
                << Book::Derivatives << seed
                << QStringList{"flag-derivatives", "--table", "DERIVS", "--all", "--date", "02-04-2022"};
            QTest::addRow("random commodity book %u", seed)
                << Book::Commodity << seed << QStringList{"flag-commodity", "--table", "COMMS", "--all"};
        }
    }
    void bulkRunWritesTheDescribedFiles() {
        QFETCH(Book, book);
        QFETCH(quint32, seed);
        QFETCH(QStringList, command);
        test::TestDatabase scratch;
        const QStringList run = buildBook(scratch, book, seed, command);
        const QString original = run[2];
        QMap<QString, QByteArray> report, matches;
        for (const QString engine : {"described", "bulk"}) {
            const QString copy = scratch.folder() + '/' + engine + ".db";
            QVERIFY(copyDatabase(original, copy));
            const QString files = scratch.folder() + '/' + engine;
            QStringList args = run;
            args[2] = copy;
            args << "--engine" << engine << "--report" << files + "-report.csv"
                 << "--matches" << files + "-matches.csv";
            const test::BrenvikRun ran = test::runBrenvik(args);
            QVERIFY2(ran.exitCode == 0, qPrintable(engine + ": " + ran.err));
            report[engine] = withoutRunId(files + "-report.csv");
            matches[engine] = withoutRunId(files + "-matches.csv");
        }
        QVERIFY(report["described"].count('\n') > 3);
        QVERIFY(matches["described"].count('\n') > 1);
        QCOMPARE(report["bulk"], report["described"]);
        QCOMPARE(matches["bulk"], matches["described"]);
    }

    // A bulk run whose pairs come to the report in several batches, each handed over once written and
    // handed back once its lines are (batches of a few hundred pairs, so that the line thread takes each
    // as it comes): the same files as the described run's.
    void bulkRunInBatchesWritesTheDescribedFiles() {
        test::TestDatabase scratch;
        const QString sample = scratch.folder() + "/sample.db";
        sample::createSampleDatabase(sample);
        QMap<QString, QPair<QByteArray, QByteArray>> files;
        for (const QString engine : {"described", "bulk"}) {
            const QString copy = scratch.folder() + '/' + engine + ".db";
            QVERIFY(copyDatabase(sample, copy));
            files[engine] = engine == "bulk" ? reportedRun(copy, session::Engine::Bulk, {800, 3600 * 1000})
                                             : reportedRun(copy, session::Engine::Described);
        }
        QVERIFY(files["described"].first.count('\n') > 10);
        QVERIFY(files["described"].second.count('\n') > 5);
        QCOMPARE(files["bulk"].first, files["described"].first);
        QCOMPARE(files["bulk"].second, files["described"].second);
    }

    // A report without the matches: the described run reads no trade dates or rates for it.
    void reportAloneIsTheSame() {
        test::TestDatabase scratch;
        buildCashBook(scratch, 37);
        QMap<QString, QByteArray> report;
        for (const QString engine : {"described", "bulk"}) {
            const QString copy = scratch.folder() + '/' + engine + ".db";
            QVERIFY(copyDatabase(scratch.path(), copy));
            const test::BrenvikRun ran =
                test::runBrenvik({"process", "--data-source", copy, "--from", "01-04-2022", "--to",
                                  "30-04-2022", "--engine", engine, "--report", copy + ".csv"});
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
            report[engine] = withoutRunId(copy + ".csv");
        }
        QVERIFY(report["described"].contains("skipped: NULL key"));
        QVERIFY(report["described"].contains("zero sum, marked whole"));
        QCOMPARE(report["bulk"], report["described"]);
    }
};

QTEST_GUILESS_MAIN(TestBulkReport)
#include "test_bulk_report.moc"
