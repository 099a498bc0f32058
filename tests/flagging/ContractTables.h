#pragma once

// Derivatives and commodity segment tables for the flagging tests, with the columns the statements name.
// Rows are written as "day qty flag" ("-" for NULL); every row gets its own prices, numbers and
// multiplier, so a remainder row shows which row it copied.

#include "db/Quoting.h"
#include "flagging/FlaggingFixture.h"
#include "sample/TradeTables.h"

#include <QTest>

namespace brenvik::test::flagging {

struct Contract {
    QString client = QStringLiteral("C01");
    QString scrip = QStringLiteral("ABC");
    QString optiontype = QStringLiteral("CE");
    QString strike = QStringLiteral("500");
    bool operator==(const Contract&) const = default;
};

inline QString literal(const QString& value) {
    return QLatin1Char('\'') + db::quoted(value) + QLatin1Char('\'');
}

// Commodity tables (named COMM...) carry MULTIPLIER.
inline bool hasMultiplier(const QString& table) {
    return table.startsWith(QLatin1String("COMM"));
}

inline void createContractTable(TestDatabase& db, const QString& table) {
    db.run({sample::contractTable(table, hasMultiplier(table) ? sample::ContractSegment::commodity
                                                              : sample::ContractSegment::derivatives)});
}

inline void insertContractRows(TestDatabase& db, const QString& table, const Contract& contract,
                               const QString& rows) {
    const bool withMultiplier = hasMultiplier(table);
    for (const QString& row : rowTexts(rows)) {
        const QStringList f = row.split(QLatin1Char(' '));
        const int n = db.scalar(QStringLiteral("select count(*) from SYSADM.") + table).toInt() + 1;
        db.run({QStringLiteral("insert into SYSADM.%1 values ('old', %2, %3, %4, 0, %5, %6, %7, 'SYM%6', "
                               "'2022-04-28 00:00:00', 'OPTSTK', 'O%6', 'T%6', %8, 'ORG%6', %9, %10%11)")
                    .arg(table, literal(contract.scrip), storedDate(f[0]), literal(contract.client),
                         sqlValue(f[1], false), QString::number(100 + n), QString::number(100.5 + n),
                         sqlValue(f[2], true), literal(contract.optiontype))
                    .arg(contract.strike.isEmpty() ? QStringLiteral("NULL") : contract.strike,
                         withMultiplier ? QStringLiteral(", %1").arg(10 * n) : QString())});
    }
}

inline QString contractFilter(const QString& table, const Contract& contract) {
    return QStringLiteral(" from SYSADM.%1 where clientcode=%2 and securityname=%3 and OPTIONTYPE=%4 and "
                          "STRIKEPRICE=%5")
        .arg(table, literal(contract.client), literal(contract.scrip), literal(contract.optiontype),
             contract.strike);
}

// The contract's rows in the order written (remainder rows last): "qty flag".
inline QString contractRows(TestDatabase& db, const QString& table, const Contract& contract,
                            const QString& condition = {}) {
    return rowsText(db.connection(), QStringLiteral("select trn_qty, jdflag1") +
                                         contractFilter(table, contract) + condition +
                                         QStringLiteral(" order by rowid"));
}

inline db::Decimal contractQuantity(TestDatabase& db, const QString& table, const Contract& contract) {
    return exactSum(db.connection(), QStringLiteral("select trn_qty") + contractFilter(table, contract));
}

inline QString rowIdWhere(TestDatabase& db, const QString& table, const QString& condition) {
    return db.scalar(QStringLiteral("select rowid from SYSADM.%1 where %2").arg(table, condition));
}

// Neighbours of the contract that differ in one key column each; no call on the contract may touch them.
inline QList<Contract> neighboursOf(const Contract& contract) {
    Contract otherClient = contract, otherOption = contract, otherStrike = contract;
    otherClient.client = QStringLiteral("C99");
    otherOption.optiontype = QStringLiteral("PE");
    otherStrike.strike = QStringLiteral("600");
    return {otherClient, otherOption, otherStrike};
}

inline void insertNeighbours(TestDatabase& db, const QString& table, const Contract& contract) {
    for (const Contract& neighbour : neighboursOf(contract))
        insertContractRows(db, table, neighbour, QStringLiteral("2 9 -; 2 -4 -"));
}

inline void verifyNeighboursUntouched(TestDatabase& db, const QString& table, const Contract& contract) {
    for (const Contract& neighbour : neighboursOf(contract))
        QCOMPARE(contractRows(db, table, neighbour), QStringLiteral("9 -; -4 -"));
}

// A flagging call on one contract gives the expected rows, leaves the contract's quantity as it was and
// its neighbours alone; where it addresses the contract, no leg in flaggedScope (a condition on the
// contract's rows) is left unflagged.
template <typename Call>
void verifyContractCall(TestDatabase& db, const QString& table, const Contract& rowsContract,
                        const Contract& callContract, const QString& rows, const QString& expected,
                        const QString& flaggedScope, Call call) {
    createContractTable(db, table);
    insertContractRows(db, table, rowsContract, rows);
    insertNeighbours(db, table, rowsContract);
    const db::Decimal before = contractQuantity(db, table, rowsContract);
    Window window(db.connection());

    call(window.context, callContract);

    QCOMPARE(contractRows(db, table, rowsContract), expected);
    QCOMPARE(db::decimalText(contractQuantity(db, table, rowsContract)), db::decimalText(before));
    verifyNeighboursUntouched(db, table, rowsContract);
    if (callContract == rowsContract)
        QCOMPARE(db.scalar(QStringLiteral("select count(*)") + contractFilter(table, rowsContract) +
                           flaggedScope + QStringLiteral(" and jdflag1 is null and trn_qty<>0")),
                 QStringLiteral("0"));
}

} // namespace brenvik::test::flagging
