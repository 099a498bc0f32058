#pragma once

#include "db/Quoting.h"
#include "db/ResultSet.h"
#include "sample/TradeTables.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <initializer_list>
#include <optional>

// A small cash trade master and client master for Process runs, in the layout of the embedded database,
// built through the connection so that the dates are stored as TO_DATE stores them.
namespace brenvik::test {

struct Trade {
    std::optional<QString> client; // nullopt: NULL
    std::optional<QString> scrip;  // nullopt: NULL
    QString date;                  // DD-MM-YYYY
    int quantity;                  // above 0 a buy, below 0 a sell
    QString brokerageType;         // "DL" or "NN"
    double marketRate = 10;
    double netRate = 10;
    QString fundFlag = QStringLiteral("Y");
};

inline QString literal(const std::optional<QString>& text) {
    return text ? QLatin1Char('\'') + db::quoted(*text) + QLatin1Char('\'') : QStringLiteral("NULL");
}

inline void createTradeTables(TestDatabase& database, const QStringList& partyCodes) {
    database.run({sample::tradeMasterTable(), sample::partyMasterTable()});
    for (const QString& code : partyCodes)
        database.run(
            {QStringLiteral("INSERT INTO SYSADM.partymst (par_code, par_name) VALUES (%1, 'client %2')")
                 .arg(literal(code), QString(code).replace(QLatin1Char('\''), QString()))});
}

inline void addTrades(TestDatabase& database, std::initializer_list<Trade> trades) {
    for (const Trade& t : trades)
        database.run(
            {QStringLiteral("INSERT INTO SYSADM.trnmast (TRN_DATE, TRN_SCRIP, TRN_CLIENTCD, TRN_QTY, "
                            "TRN_MKTRATE, TRN_NETRATE, TRN_BROKTYPE, fund_flag) VALUES "
                            "(TO_DATE('%1','DD-MM-YYYY'), %2, %3, %4, %5, %6, '%7', '%8')")
                 .arg(t.date, literal(t.scrip), literal(t.client))
                 .arg(t.quantity)
                 .arg(t.marketRate)
                 .arg(t.netRate)
                 .arg(t.brokerageType, t.fundFlag)});
}

// The rows of one pair of a staging or archive table as "DD-MM qty flag" ("-" for NULL), in date, flag and
// quantity order. A scrip of "-" stands for NULL.
inline QStringList pairRows(db::Connection& connection, const QString& table, const QString& client,
                            const QString& scrip) {
    QStringList rows;
    db::ResultSet result = connection.query(
        QStringLiteral(
            "SELECT substr(TRN_DATE, 9, 2) || '-' || substr(TRN_DATE, 6, 2), TRN_QTY, NVL(JDFLAG1, '-') "
            "FROM SYSADM.%1 WHERE TRN_CLIENTCD = '%2' AND NVL(TRN_SCRIP, '-') = '%3' "
            "ORDER BY TRN_DATE, JDFLAG1, TRN_QTY")
            .arg(table, db::quoted(client), db::quoted(scrip)));
    for (; !result.isEOF(); result.MoveNext())
        rows.append(result.field(0).toText() + QLatin1Char(' ') + result.field(1).toText() +
                    QLatin1Char(' ') + result.field(2).toText());
    return rows;
}

// 'count' pairs C0000/SC, C0001/SC, ..., each a buy of 100 on 04-04-2022 and a sell of 60 the next day:
// every pair is walked and its buy cut.
inline void addCrossingPairs(TestDatabase& database, int count) {
    QStringList clients;
    for (int i = 0; i < count; ++i)
        clients.append(QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')));
    database.connection().begin();
    createTradeTables(database, clients);
    for (const QString& client : clients)
        addTrades(database,
                  {{client, QStringLiteral("SC"), QStringLiteral("04-04-2022"), 100, QStringLiteral("DL")},
                   {client, QStringLiteral("SC"), QStringLiteral("05-04-2022"), -60, QStringLiteral("DL")}});
    database.connection().commit();
}

} // namespace brenvik::test
