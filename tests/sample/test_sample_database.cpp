// The sample database: the shapes of trades the flagging has to handle are all in it, it comes out the
// same every time, and it never replaces a file that is already there.
#include "db/DbError.h"
#include "db/Quoting.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleCases.h"
#include "sample/SampleDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace brenvik;

namespace {

QString temporaryBase() {
    const QString base = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base + QStringLiteral("/sample-XXXXXX");
}

// For queries that give one number: reads the first field of the result as text and converts that
// to an integer.
long long count(db::Connection& connection, const QString& sql) {
    return connection.query(sql).field(0).toText().toLongLong();
}

// Every row of every table, as text, in the order stored.
QStringList dump(db::Connection& connection) {
    QStringList lines;
    // The sequence table is part of the dump, so two databases with equal trades but different
    // next serials count as different.
    for (const char* table : {"trnmast", "partymst", "DERIV_TRADES", "COMM_TRADES", "brenvik_sequences"}) {
        // Without an ORDER BY the database promises no order; rowid makes the comparison depend on
        // the order of insertion as well as on the content.
        const db::ResultSet rows =
            connection.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const std::vector<db::Value> row = rows.row(r);
            // Each line starts with its table's name, so equal rows in different tables stay
            // distinct.
            QStringList fields{QString::fromLatin1(table)};
            // NULL gets a mark of its own, because a NULL turning into an empty text has to show
            // up as a difference.
            for (const db::Value& value : row)
                fields.append(value.isNull() ? QStringLiteral("<null>") : value.toText());
            lines.append(fields.join(QLatin1Char('|')));
        }
    }
    return lines;
}

} // namespace

// The tests share the database built in initTestCase and query it. Those that create further
// databases use file names of their own in the same folder.
class TestSampleDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("VAZERIV.db"));
        // The file must be created before it is opened: creation throws when the path is already
        // taken.
        sample::createSampleDatabase(path_);
        connection_ = std::make_unique<db::Connection>(db::sqlite::openBackend(path_));
    }

    void holdsEveryShape_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("present");
        // Groups by client and scrip the trades whose client is in partymst and whose fund flag is
        // 'Y'. It ends in a space so that each row below can append its own HAVING.
        const QString staged = QStringLiteral("SELECT t.TRN_CLIENTCD FROM SYSADM.trnmast t, SYSADM.partymst p"
                                              " WHERE t.TRN_CLIENTCD=p.par_code AND fund_flag='Y'"
                                              " GROUP BY t.TRN_CLIENTCD, t.TRN_SCRIP ");
        // Turns a grouped query into the number of its groups, so every row of this table yields a
        // single count.
        const auto rows = [](const QString& select) {
            return QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(select);
        };
        // A pair of 100, -60 and -40 qualifies: the sum is 0 and the minimum -60. The second
        // condition rules out a pair whose quantities are all 0.
        QTest::newRow("pair whose staged trades add up to zero")
            << rows(staged + "HAVING SUM(TRN_QTY)=0 AND MIN(TRN_QTY)<0") << true;
        // A minimum above 0 means buys only, a maximum below 0 sells only.
        QTest::newRow("pair traded on one side only")
            << rows(staged + "HAVING MIN(TRN_QTY)>0 OR MAX(TRN_QTY)<0") << true;
        QTest::newRow("pair with buys and sells of unequal totals")
            << rows(staged + "HAVING MIN(TRN_QTY)<0 AND MAX(TRN_QTY)>0 AND SUM(TRN_QTY)<>0") << true;
        QTest::newRow("pair with several buys on one day")
            << rows("SELECT 1 FROM SYSADM.trnmast WHERE TRN_QTY>0"
                    " GROUP BY TRN_CLIENTCD, TRN_SCRIP, TRN_DATE HAVING COUNT(*)>1")
            << true;
        // Also needs partymst to be free of NULL codes: one NULL in the list makes NOT IN unknown
        // for every client that is not found, and the count would be 0.
        QTest::newRow("client missing from partymst")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_CLIENTCD NOT IN (SELECT par_code FROM "
               "SYSADM.partymst)"
            << true;
        QTest::newRow("buy at market rate 0")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_QTY>0 AND TRN_MKTRATE=0" << true;
        // Inside an SQL literal two quotes stand for one, so the pattern finds any code with a
        // single quote in it, such as O'NEIL.
        QTest::newRow("client code with a single quote")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_CLIENTCD LIKE '%''%'" << true;
        QTest::newRow("fund_flag Y") << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE fund_flag='Y'" << true;
        QTest::newRow("fund_flag N") << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE fund_flag='N'" << true;
        QTest::newRow("brokerage type NN")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_BROKTYPE='NN'" << true;
        QTest::newRow("brokerage type DL")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_BROKTYPE='DL'" << true;
        QTest::newRow("trades in April")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE BETWEEN TO_DATE('01-04-2022','DD-MM-YYYY')"
               " AND TO_DATE('30-04-2022','DD-MM-YYYY')"
            << true;
        QTest::newRow("trades in May")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE BETWEEN TO_DATE('01-05-2022','DD-MM-YYYY')"
               " AND TO_DATE('31-05-2022','DD-MM-YYYY')"
            << true;
        // Compared as text. A trade at '2022-04-01 00:00:00' is longer than '2022-04-01' and so
        // sorts after it, which keeps 1 April inside; midnight on 31 May equals the upper limit
        // and is inside too, while any later time that day would count as outside.
        QTest::newRow("trades outside April and May") << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE "
                                                         "< '2022-04-01' OR TRN_DATE > '2022-05-31 00:00:00'"
                                                      << false;
        // Each underscore matches exactly one character, so this counts dates that are not in the
        // full form ending in midnight.
        QTest::newRow("trade date with a time of day")
            << "SELECT COUNT(*) FROM SYSADM.trnmast WHERE TRN_DATE NOT LIKE '____-__-__ 00:00:00'" << false;
        // The sums count rows on each side, not quantities: a contract needs at least two buys and
        // two sells to qualify.
        QTest::newRow("derivatives contract with two legs on each side")
            << rows("SELECT 1 FROM SYSADM.DERIV_TRADES GROUP BY clientcode, securityname, OPTIONTYPE, "
                    "STRIKEPRICE"
                    " HAVING SUM(CASE WHEN trn_qty>0 THEN 1 ELSE 0 END)>1"
                    " AND SUM(CASE WHEN trn_qty<0 THEN 1 ELSE 0 END)>1")
            << true;
        QTest::newRow("derivatives contract traded on one side only")
            << rows("SELECT 1 FROM SYSADM.DERIV_TRADES GROUP BY clientcode, securityname, OPTIONTYPE, "
                    "STRIKEPRICE"
                    " HAVING MIN(trn_qty)>0 OR MAX(trn_qty)<0")
            << true;
        // Grouping by trade_date as well means the buy and the sell must fall on the same day, not
        // merely in the same contract.
        QTest::newRow("derivatives contract bought and sold on one day")
            << rows("SELECT 1 FROM SYSADM.DERIV_TRADES"
                    " GROUP BY clientcode, securityname, OPTIONTYPE, STRIKEPRICE, trade_date"
                    " HAVING MIN(trn_qty)<0 AND MAX(trn_qty)>0")
            << true;
        // The literal is text with a trailing zero. A stored number 262.5 is found only if the
        // comparison turns the text into a number, since '262.5' and '262.50' differ as text.
        QTest::newRow("strike written as quoted text matches as a number")
            << "SELECT COUNT(*) FROM SYSADM.DERIV_TRADES WHERE STRIKEPRICE='262.50'" << true;
        QTest::newRow("commodity contract with two legs on each side")
            << rows("SELECT 1 FROM SYSADM.COMM_TRADES GROUP BY clientcode, securityname, OPTIONTYPE, "
                    "STRIKEPRICE"
                    " HAVING SUM(CASE WHEN trn_qty>0 THEN 1 ELSE 0 END)>1"
                    " AND SUM(CASE WHEN trn_qty<0 THEN 1 ELSE 0 END)>1")
            << true;
        QTest::newRow("commodity contract traded on one side only")
            << rows("SELECT 1 FROM SYSADM.COMM_TRADES GROUP BY clientcode, securityname, OPTIONTYPE, "
                    "STRIKEPRICE"
                    " HAVING MIN(trn_qty)>0 OR MAX(trn_qty)<0")
            << true;
        QTest::newRow("commodity row without a multiplier")
            << "SELECT COUNT(*) FROM SYSADM.COMM_TRADES WHERE MULTIPLIER IS NULL" << false;
        // The sample must start unflagged, so that any flag seen after a run was put there by that
        // run.
        QTest::newRow("contract row already flagged")
            << "SELECT COUNT(*) FROM SYSADM.DERIV_TRADES WHERE JDFLAG1 IS NOT NULL" << false;
    }

    void holdsEveryShape() {
        QFETCH(QString, sql);
        QFETCH(bool, present);
        // Rows marked true need at least one match and rows marked false none at all; the exact
        // count is left open.
        QCOMPARE(count(*connection_, sql) > 0, present);
    }

    void holdsAFewHundredClientsAndDozensOfScrips() {
        const sample::SampleSummary summary = sample::summarizeSampleDatabase(*connection_);
        // The size has a lower and an upper limit, 200 to 999 clients, so the sample can be
        // adjusted without touching the test; the first and last trade dates below are exact.
        QVERIFY2(summary.clients >= 200 && summary.clients < 1000,
                 qPrintable(QString::number(summary.clients)));
        QVERIFY2(summary.scrips >= 24 && summary.scrips < 100, qPrintable(QString::number(summary.scrips)));
        QCOMPARE(summary.firstTradeDate, QStringLiteral("01-04-2022"));
        QCOMPARE(summary.lastTradeDate, QStringLiteral("31-05-2022"));
    }

    // The hand-placed pairs keep the shapes their names promise, among all the generated trades.
    void namedPairs_data() {
        using namespace sample::cases;
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("scrip");
        QTest::addColumn<QString>("having");
        // 'DL' sorts before 'NN', so a minimum of one and a maximum of the other prove that both
        // types occur in the pair.
        QTest::newRow("zero sum over both brokerage types")
            << zeroSumClient << zeroSumScrip
            << "SUM(TRN_QTY)=0 AND MIN(TRN_BROKTYPE)='DL' AND MAX(TRN_BROKTYPE)='NN'";
        QTest::newRow("buys only") << oneSidedClient << oneSidedScrip << "MIN(TRN_QTY)>0";
        // A buy of 100 and a sell of 40 fit: the sum is 60 and the minimum -40. The next row is
        // the mirror image.
        QTest::newRow("buys larger than sells")
            << crossingClient << crossingScrip << "SUM(TRN_QTY)>0 AND MIN(TRN_QTY)<0";
        QTest::newRow("sells larger than buys")
            << sellsLargerClient << sellsLargerScrip << "SUM(TRN_QTY)<0 AND MAX(TRN_QTY)>0";
        // If the earliest trade is in May, the pair has none in April.
        QTest::newRow("May only") << mayOnlyClient << mayOnlyScrip << "MIN(TRN_DATE)>='2022-05-01'";
        // The CASE has no ELSE, so sells give NULL, which MIN skips; only the rates of buys are
        // compared with 0.
        QTest::newRow("buy at rate 0")
            << zeroRateClient << zeroRateScrip << "MIN(CASE WHEN TRN_QTY>0 THEN TRN_MKTRATE END)=0";
        QTest::newRow("both fund flags")
            << fundFlagClient << fundFlagScrip << "MIN(fund_flag)='N' AND MAX(fund_flag)='Y'";
        // Three trades on a single date that add up to more than 0, so the buys outweigh the sell.
        QTest::newRow("two buys and a sell on one day")
            << sameDayClient << sameDayScrip
            << "COUNT(DISTINCT TRN_DATE)=1 AND COUNT(*)=3 AND SUM(TRN_QTY)>0";
        QTest::newRow("quote in the client code") << quoteClient << quoteScrip << "COUNT(*)>1";
    }

    void namedPairs() {
        QFETCH(QString, client);
        QFETCH(QString, scrip);
        QFETCH(QString, having);
        // The client code goes through db::quoted because one of the pairs has a quote in it,
        // which would otherwise end the literal early.
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM SYSADM.trnmast WHERE TRN_CLIENTCD='%1'"
                           " AND TRN_SCRIP='%2' GROUP BY TRN_CLIENTCD HAVING %3)")
                .arg(db::quoted(client), scrip, having);
        // The query covers one client, so it gives at most one group: 1 means the pair exists and
        // keeps its shape, 0 that it is absent or has lost it.
        QCOMPARE(count(*connection_, sql), 1);
    }

    void partyMasterLacksOnlyTheMissingClients() {
        using namespace sample::cases;
        QCOMPARE(
            count(*connection_, QStringLiteral("SELECT COUNT(*) FROM SYSADM.partymst WHERE par_code='%1'")
                                    .arg(missingPartyClient)),
            0);
        QCOMPARE(count(*connection_, "SELECT COUNT(*) FROM SYSADM.partymst WHERE par_code='O''NEIL'"), 1);
        const long long clients =
            count(*connection_, "SELECT COUNT(DISTINCT TRN_CLIENTCD) FROM SYSADM.trnmast");
        const long long missing =
            count(*connection_, "SELECT COUNT(DISTINCT TRN_CLIENTCD) FROM SYSADM.trnmast"
                                " WHERE TRN_CLIENTCD NOT IN (SELECT par_code FROM SYSADM.partymst)");
        // Fewer than one client in five may be missing: of 200 clients 39 pass (195 is below 200)
        // and 40 do not.
        QVERIFY2(missing * 5 < clients, "most clients are in partymst");
    }

    void sequenceFollowsTheSerialsInTheTables() {
        // One sequence serves all three tables, so the highest serial is sought across them
        // together.
        const long long highest =
            count(*connection_, "SELECT MAX(s) FROM (SELECT MAX(TRN_SLNO) s FROM SYSADM.trnmast"
                                " UNION ALL SELECT MAX(trn_slno) FROM SYSADM.DERIV_TRADES"
                                " UNION ALL SELECT MAX(trn_slno) FROM SYSADM.COMM_TRADES)");
        // nextval uses up a number, so this check holds only for the first call on the shared
        // database; another test that draws from the sequence would upset it.
        QCOMPARE(count(*connection_, "SELECT SYSADM.sysdbsequence.nextval FROM DUAL"), highest + 1);
    }

    void isTheSameEveryTime() {
        QStringList dumps[2];
        for (int run = 0; run < 2; ++run) {
            // Each round needs its own file, because an existing one is refused.
            const QString path = dir_.filePath(QStringLiteral("run%1.db").arg(run));
            sample::createSampleDatabase(path);
            db::Connection connection(db::sqlite::openBackend(path));
            dumps[run] = dump(connection);
        }
        // Guards the comparison below, which two empty dumps would also pass.
        QVERIFY(dumps[0].size() > 1000);
        QCOMPARE(dumps[1], dumps[0]);
    }

    void leavesAnExistingFileUntouched() {
        const QString path = dir_.filePath(QStringLiteral("existing.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the operator's own data");
        file.close();
        QVERIFY_THROWS_EXCEPTION(db::DbError, sample::createSampleDatabase(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the operator's own data"));
        // In write-ahead mode SQLite keeps a file with this suffix beside the database, so finding
        // one would mean the operator's file had been opened as a database.
        QVERIFY(!QFile::exists(path + "-wal"));
    }

private:
    // Declared before connection_, so it is destroyed after it: the database is closed before its
    // folder is removed. Keep this order.
    QTemporaryDir dir_{temporaryBase()};
    QString path_;
    std::unique_ptr<db::Connection> connection_;
};

QTEST_GUILESS_MAIN(TestSampleDatabase)
#include "test_sample_database.moc"
