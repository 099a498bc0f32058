/*
 * Builds the sample database in a new file and reads back a short summary of one. The rows are
 * generated in memory first; then the tables are created and filled inside a single transaction,
 * with each value turned into SQL literal text by the small helpers. One set of running numbers
 * passes through the cash, derivatives and commodity inserts in that order, so changing the order
 * changes the numbers stored. The sequence comes last, since its start depends on the final
 * serial.
 */
#include "sample/SampleDatabase.h"

#include "db/Decimal.h"
#include "db/Quoting.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleData.h"
#include "sample/TradeTables.h"

#include <QFile>
#include <QStringList>
#include <string_view>

namespace brenvik::sample {

namespace {

// The summary lists the tables in this order.
const char* const tables[] = {"trnmast", "partymst", derivativesTable, commodityTable};

// Adds the enclosing quotes itself, so callers pass bare values.
QString text(const QString& value) {
    return QLatin1Char('\'') + db::quoted(value) + QLatin1Char('\'');
}
// Midnight is written as literal text after the date. With the year first and fixed widths, the
// text sorts in date order, which MIN and MAX in the summary rely on.
QString dateText(QDate date) {
    return text(date.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
}
// Dividing as a Decimal keeps the fraction that integer division would drop: 12345 paise at 100
// per unit is 123.45.
QString fixed(long long units, int perUnit) {
    return db::decimalText(db::Decimal(units) / perUnit);
}

// Serial, order and trade numbers run on across the tables as an exchange feed numbers its trades.
struct Numbering {
    // Each counter holds the last number given out and is raised before use, so the first trade
    // gets serial 1, order 1000000000000001 and trade 10000001.
    long long serial = 0;
    long long order = 1000000000000000LL;
    long long trade = 10000000;
};

void insertRow(db::Connection& connection, const char* table, const QString& columns,
               const QStringList& values) {
    // The values are already SQL text and must stand in the order of the columns. Passing all
    // three to one arg call fills the places in a single pass, so a "%1" inside a value is not
    // taken for a placeholder.
    connection.execute(QStringLiteral("INSERT INTO SYSADM.%1 (%2) VALUES (%3)")
                           .arg(QLatin1String(table), columns, values.join(QStringLiteral(", "))));
}

void insertCash(db::Connection& connection, const CashTrade& t, Numbering& n) {
    // The settlement number is the year and the three-digit day of the year: 4 April is day 94,
    // giving 2022094.
    const QString settlement = QStringLiteral("2022%1").arg(t.date.dayOfYear(), 3, 10, QLatin1Char('0'));
    insertRow(connection, "trnmast",
              QStringLiteral(
                  "fund_flag, TRN_SLNO, TRN_DATE, TRN_SETTNO, TRN_CLIENTCD, TRN_SCRIP, TRN_QTY, TRN_MKTRATE,"
                  " TRN_NETRATE, TRN_BROKTYPE, TRN_ORDNO, TRN_TRDNO, TRN_TIME"),
              {text(t.fundFlag), QString::number(++n.serial), dateText(t.date), text(settlement),
               text(t.client), text(t.scrip), QString::number(t.quantity), fixed(t.marketPaise, 100),
               fixed(t.netRate4, 10000), text(t.brokerageType), QString::number(++n.order),
               QString::number(++n.trade), text(t.time)});
}

void insertContract(db::Connection& connection, const char* table, const ContractTrade& t, Numbering& n) {
    // The order matches the column list below. The security fills both securityname and SYMBOL,
    // and the client both clientcode and orgclientid; REPDATE and JDFLAG1 are not listed, so they
    // stay NULL.
    QStringList values = {text(t.security),
                          dateText(t.date),
                          text(t.client),
                          QString::number(++n.serial),
                          QString::number(t.quantity),
                          fixed(t.pricePaise, 100),
                          fixed(t.netPaise, 100),
                          text(t.security),
                          dateText(t.expiry),
                          text(t.instrumentType),
                          QString::number(++n.order),
                          QString::number(++n.trade),
                          text(t.client),
                          text(t.optionType),
                          fixed(t.strikePaise, 100)};
    // Comparing through string_view compares the characters; two plain pointers would compare
    // addresses. The result adds MULTIPLIER at the end of both the values and the columns, which
    // must stay in step.
    const bool commodity = table == std::string_view(commodityTable);
    if (commodity)
        values.append(QString::number(t.multiplier));
    const QString columns =
        QStringLiteral("securityname, trade_date, clientcode, trn_slno, trn_qty, tradeprice,"
                       " netprice, SYMBOL, EXPIRYDATE, INSTRUMENT_TYPE, ordERno, trADENO,"
                       " orgclientid, OPTIONTYPE, STRIKEPRICE");
    insertRow(connection, table, commodity ? columns + QStringLiteral(", MULTIPLIER") : columns, values);
}

void fill(db::Connection& connection, const SampleData& data) {
    connection.execute(tradeMasterTable());
    connection.execute(partyMasterTable());
    connection.execute(contractTable(QLatin1String(derivativesTable), ContractSegment::derivatives));
    connection.execute(contractTable(QLatin1String(commodityTable), ContractSegment::commodity));
    for (const Party& party : data.parties)
        connection.execute(QStringLiteral("INSERT INTO SYSADM.partymst (par_code, par_name) VALUES (%1, %2)")
                               .arg(text(party.code), text(party.name)));
    Numbering numbering;
    for (const CashTrade& trade : data.cash)
        insertCash(connection, trade, numbering);
    for (const ContractTrade& trade : data.derivatives)
        insertContract(connection, derivativesTable, trade, numbering);
    for (const ContractTrade& trade : data.commodities)
        insertContract(connection, commodityTable, trade, numbering);
    // Numbers the trade splits draw follow the serials already in the tables.
    connection.execute(QStringLiteral("DROP SEQUENCE SYSADM.sysdbsequence"));
    // The serial now holds the last number used, so after 500 trades the sequence starts at 501.
    connection.execute(
        QStringLiteral("CREATE SEQUENCE SYSADM.sysdbsequence START WITH %1").arg(numbering.serial + 1));
}

void removeDatabaseFiles(const QString& path) {
    // The empty suffix is the database file itself, the others are SQLite's side files. A file
    // that does not exist is simply passed over.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Picks day, month and year by position: "2022-04-18 00:00:00" becomes "18-04-2022". Text under
// ten characters gives an empty string.
QString operatorDate(const db::Value& stored) {
    const QString value = stored.toText();
    return value.size() < 10 ? QString() : value.mid(8, 2) + '-' + value.mid(5, 2) + '-' + value.left(4);
}

} // namespace

void createSampleDatabase(const QString& path) {
    const SampleData data = generateSampleData();
    // The embedded backend refuses an existing file and leaves it untouched.
    auto connection = std::make_unique<db::Connection>(db::sqlite::createDatabase(path));
    // The try begins only once the file has been created. If it also covered createDatabase, a
    // refusal of an existing file would end in that file being deleted.
    try {
        connection->begin();
        fill(*connection, data);
        connection->commit();
    } catch (...) {
        // Closing without a commit discards the rows; the half-made file goes with them.
        connection.reset();
        removeDatabaseFiles(path);
        throw;
    }
}

SampleSummary summarizeSampleDatabase(db::Connection& connection) {
    SampleSummary summary;
    for (const char* table : tables) {
        db::ResultSet count =
            connection.query(QStringLiteral("SELECT COUNT(*) FROM SYSADM.%1").arg(QLatin1String(table)));
        summary.tables.push_back({QString::fromLatin1(table), count.field(0).toText().toLongLong()});
    }
    // Clients and scrips are counted in trnmast alone, so a client with only contract trades is
    // not included.
    db::ResultSet cash = connection.query(QStringLiteral(
        "SELECT COUNT(DISTINCT TRN_CLIENTCD), COUNT(DISTINCT TRN_SCRIP), MIN(TRN_DATE), MAX(TRN_DATE)"
        " FROM SYSADM.trnmast"));
    summary.clients = cash.field(0).toText().toLongLong();
    summary.scrips = cash.field(1).toText().toLongLong();
    summary.firstTradeDate = operatorDate(cash.field(2));
    summary.lastTradeDate = operatorDate(cash.field(3));
    return summary;
}

} // namespace brenvik::sample
