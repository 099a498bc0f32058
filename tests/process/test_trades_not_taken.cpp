// What the period held that the Process run did not take: trades of clients missing from partymst, and
// trades whose fund flag is not 'Y', counted read-only after the snapshot.
#include "process/ProcessStatements.h"
#include "process/TradeMaster.h"
#include "process/TradesNotTaken.h"

#include <QTest>

using namespace brenvik;

class TestTradesNotTaken : public QObject {
    Q_OBJECT

private slots:
    void countsEachKindOnceWithinThePeriod() {
        test::TestDatabase database;
        test::createTradeTables(database, {"A1", "B2"});
        test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},              // taken
                                   {"C3", "ZS", "04-04-2022", 10, "DL"},               // client missing
                                   {"C3", "OS", "30-04-2022", -5, "NN"},               // client missing
                                   {"C3", "OS", "01-05-2022", 5, "NN"},                // after the period
                                   {"A1", "ZS", "05-04-2022", -50, "DL", 10, 10, "N"}, // fund flag 'N'
                                   {"B2", "CR", "01-04-2022", 20, "DL"},               // fund flag NULL below
                                   {"C3", "CR", "02-04-2022", 20, "DL", 10, 10, "N"},  // both: fund flag
                                   {"B2", "CR", "31-03-2022", 20, "DL", 10, 10, "N"}}); // before the period
        database.run({"UPDATE SYSADM.trnmast SET fund_flag=NULL WHERE TRN_CLIENTCD='B2' AND TRN_QTY=20 AND "
                      "fund_flag='Y'"});
        database.connection().execute(process::statements::createSnapshot("01-04-2022", "30-04-2022"));
        const quint64 changedBefore = database.connection().rowsChanged();
        const quint64 sentBefore = database.connection().statementsSent();

        const process::TradesNotTaken counts =
            process::countTradesNotTaken(database.connection(), "01-04-2022", "30-04-2022");

        QCOMPARE(counts.clientNotInPartymst, 2);
        QCOMPARE(counts.fundFlagNotY, 3); // A1's 'N', B2's NULL, C3's 'N'
        QCOMPARE(database.connection().statementsSent() - sentBefore, 2u);
        QCOMPARE(database.connection().rowsChanged(), changedBefore);
    }

    // A client master as a file may hold it, with no key: a code listed twice, a NULL code. Each trade
    // counts once, and a trade with no client code is one whose client is missing.
    void clientMasterWithoutAKeyCountsEachTradeOnce() {
        test::TestDatabase database;
        test::createTradeTables(database, {"A1", "B2"});
        database.run({"INSERT INTO SYSADM.partymst (par_code) VALUES ('A1')",
                      "INSERT INTO SYSADM.partymst (par_code) VALUES (NULL)"});
        test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                                   {"A1", "ZS", "05-04-2022", -100, "DL"},
                                   {"B2", "ZS", "04-04-2022", 10, "DL"},
                                   {"C3", "ZS", "04-04-2022", 10, "DL"},
                                   {"NOCLIENT", "ZS", "04-04-2022", 7, "DL"}});
        database.run({"UPDATE SYSADM.trnmast SET TRN_CLIENTCD=NULL WHERE TRN_CLIENTCD='NOCLIENT'"});
        database.connection().execute(process::statements::createSnapshot("01-04-2022", "30-04-2022"));
        const process::TradesNotTaken counts =
            process::countTradesNotTaken(database.connection(), "01-04-2022", "30-04-2022");
        QCOMPARE(counts.clientNotInPartymst, 2); // C3's and the one with no client code
    }

    void nothingLeftOutIsZero() {
        test::TestDatabase database;
        test::createTradeTables(database, {"A1"});
        test::addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"}});
        database.connection().execute(process::statements::createSnapshot("01-04-2022", "30-04-2022"));
        const process::TradesNotTaken counts =
            process::countTradesNotTaken(database.connection(), "01-04-2022", "30-04-2022");
        QCOMPARE(counts.clientNotInPartymst, 0);
        QCOMPARE(counts.fundFlagNotY, 0);
    }
};

QTEST_GUILESS_MAIN(TestTradesNotTaken)
#include "test_trades_not_taken.moc"
