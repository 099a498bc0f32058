#pragma once

// The books that brenvik verify is tried on and the changes made by hand that it must find, shared by the
// checks on the embedded database and on a server reached over ODBC.

#include "audit/Verify.h"
#include "flagging/ContractTables.h"
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QTest>

namespace brenvik::test::verify {

// The rules' cases side by side: zero sum, one side, buys larger with a cut, sells larger with a cut,
// equal totals beside an 'NN' row, and a buy at market rate 0 that the buy total leaves out.
inline void buildBook(TestDatabase& database) {
    createTradeTables(database, {"A1", "B2"});
    addTrades(database, {{"A1", "ZS", "04-04-2022", 100, "DL"},
                         {"A1", "ZS", "05-04-2022", -100, "NN"},
                         {"A1", "OS", "04-04-2022", 10, "NN"},
                         {"A1", "OS", "05-04-2022", 20, "DL"},
                         {"B2", "CR", "01-04-2022", 100, "DL"},
                         {"B2", "CR", "02-04-2022", 50, "DL"},
                         {"B2", "CR", "03-04-2022", -120, "DL"},
                         {"B2", "SL", "01-04-2022", 80, "DL"},
                         {"B2", "SL", "02-04-2022", -50, "DL"},
                         {"B2", "SL", "03-04-2022", -60, "DL"},
                         {"B2", "EQ", "01-04-2022", 40, "DL"},
                         {"B2", "EQ", "02-04-2022", -40, "DL"},
                         {"B2", "EQ", "02-04-2022", 5, "NN"},
                         {"B2", "RZ", "01-04-2022", 30, "DL", 0},
                         {"B2", "RZ", "02-04-2022", 50, "DL"},
                         {"B2", "RZ", "03-04-2022", -60, "DL"}});
}

// The tables a Process run over April leaves, the archive included.
inline const QStringList cashTables{"trnmast", "partymst", "TRNMAST_GREEK", "TRN_JDFLAG2",
                                    "TRN_JDFLAG2_30042022"};

inline void processApril(const TestDatabase& database) {
    const BrenvikRun run = runBrenvik(
        {"process", "--data-source", database.path(), "--from", "01-04-2022", "--to", "30-04-2022"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

// Changes made by hand to the staging table after a run: the statements, the checks that must find them
// (in the order reported), and the first difference as brenvik verify prints it, naming the rows it
// concerns (their rowids, and the serial numbers of remainder rows).
inline void addCashTamperings() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("first");
    const QString table = "UPDATE SYSADM.TRN_JDFLAG2 SET ";
    QTest::newRow("a flag changed by hand")
        << QStringList{table + "JDFLAG1='SP' WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"} << QStringList{"flags"}
        << "flags: B2/CR, 03-04-2022 sell of type DL: expected -120 DL, found -120 SP (rowid 4)";
    QTest::newRow("a leg's quantity changed")
        << QStringList{table + "TRN_QTY=90 WHERE TRN_SCRIP='CR' AND TRN_QTY=100"}
        << QStringList{"quantity", "flags"}
        << "quantity: B2/CR, 01-04-2022 buy: expected 100, found 90 (rowid 9)";
    QTest::newRow("a remainder row deleted")
        << QStringList{"DELETE FROM SYSADM.TRN_JDFLAG2 WHERE TRN_SCRIP='SL' AND TRN_SLNO<>0"}
        << QStringList{"quantity", "flags"}
        << "quantity: B2/SL, 03-04-2022 sell: expected -60, found -30 (rowid 8)";
    QTest::newRow("a half-flagged pair")
        << QStringList{table + "JDFLAG1=NULL WHERE TRN_SCRIP='CR' AND TRN_QTY=-120"}
        << QStringList{"half-flagged", "flags"}
        << "half-flagged: B2/CR: expected every leg flagged, or none, found 1 of 4 legs unflagged (rowid 4)";
    QTest::newRow("a pair left unflagged")
        << QStringList{table + "JDFLAG1=NULL WHERE TRN_SCRIP='OS' AND TRN_SETTNO='DL'"}
        << QStringList{"unflagged", "flags"}
        << "unflagged: A1/OS: expected flagged by the complete run, found 1 legs unflagged (rowid 12)";
    QTest::newRow("a remainder row's serial number reused")
        << QStringList{table + "TRN_SLNO=(SELECT MIN(TRN_SLNO) FROM SYSADM.TRN_JDFLAG2 WHERE TRN_SLNO<>0) "
                               "WHERE TRN_SLNO<>0"}
        << QStringList{"remainder"}
        << "remainder: B2/CR, 02-04-2022 buy, remainder row: expected a fresh serial number of its own, "
           "found serial number 1 (rowid 17, trn_slno 1)";
    QTest::newRow("a remainder row moved to another day")
        << QStringList{table + "TRN_DATE='2022-04-09 00:00:00' WHERE TRN_SCRIP='CR' AND TRN_SLNO<>0"}
        << QStringList{"quantity", "flags", "remainder"}
        << "quantity: B2/CR, 02-04-2022 buy: expected 50, found 20 (rowid 10)";
    QTest::newRow("a buy at rate 0 counted as open")
        << QStringList{table + "JDFLAG1='SP' WHERE TRN_SCRIP='RZ' AND TRN_QTY=30"} << QStringList{"flags"}
        << "flags: B2/RZ, 01-04-2022 buy of type DL: expected 30 DL, found 30 SP (rowid 13)";
}

// Contracts of every rule, with two legs on one day so that the walk's order of same-day legs matters.
inline void buildContracts(TestDatabase& database, const QString& table) {
    using flagging::Contract;
    flagging::createContractTable(database, table);
    flagging::insertContractRows(database, table, Contract{}, "3 5 -; 4 -6 -; 5 8 -; 7 -5 -; 9 4 -");
    flagging::insertContractRows(database, table, Contract{"C02"}, "3 3 -; 4 -2 -; 4 -4 -; 5 -1 -");
    flagging::insertContractRows(database, table, Contract{"C03"}, "3 3 -; 4 -3 -; 4 0 -");
    flagging::insertContractRows(database, table, Contract{"C04"}, "3 3 -; 4 3 -; 5 - -");
    flagging::insertContractRows(database, table, Contract{"C05"}, "3 10 -; 3 2 -; 3 -4 -; 3 -4 -");
}

// Both contract segments: the table and the command that flags it.
inline void addContractSegments() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("command");
    QTest::newRow("derivatives") << "DERIVS"
                                 << "flag-derivatives";
    QTest::newRow("commodity") << "COMMS"
                               << "flag-commodity";
}

inline void flagAllContracts(const TestDatabase& database, const QString& command, const QString& table) {
    const BrenvikRun run = runBrenvik({command, "--data-source", database.path(), "--table", table, "--all"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

// Changes made by hand to DERIVS after flag-derivatives --all, as addCashTamperings.
inline void addContractTamperings() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("first");
    const QString table = "UPDATE SYSADM.DERIVS SET ";
    QTest::newRow("a flag changed by hand")
        << table + "JDFLAG1='DL' WHERE clientcode='C01' AND trn_qty=5" << QStringList{"flags"}
        << "flags: C01/ABC/CE/500, 03-04-2022 buy: expected 5 NN, found 5 DL (rowid 1)";
    QTest::newRow("an offset leg's quantity changed")
        << table + "trn_qty=-7 WHERE clientcode='C01' AND trn_qty=-6" << QStringList{"flags"}
        << "flags: C01/ABC/CE/500, 05-04-2022 buy: expected 7 NN, found 6 NN (rowid 3)";
    QTest::newRow("a half-flagged contract")
        << table + "JDFLAG1=NULL WHERE clientcode='C03' AND trn_qty=3" << QStringList{"half-flagged", "flags"}
        << "half-flagged: C03/ABC/CE/500: expected every leg flagged, or none, found 1 of 2 legs unflagged "
           "(rowid 10)";
}

inline QString describe(const audit::VerifyReport& report) {
    QStringList lines;
    for (const audit::Difference& d : report.differences)
        lines.append(audit::differenceText(d));
    return lines.join('\n');
}

inline QStringList checksFound(const audit::VerifyReport& report) {
    QStringList checks;
    for (const audit::Difference& d : report.differences)
        if (!checks.contains(d.check))
            checks.append(d.check);
    return checks;
}

inline QString firstDifference(const audit::VerifyReport& report) {
    return report.differences.empty() ? QString() : audit::differenceText(report.differences.front());
}

} // namespace brenvik::test::verify
