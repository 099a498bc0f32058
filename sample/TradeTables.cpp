#include "sample/TradeTables.h"

namespace brenvik::sample {

// Every column nullable, as in the broker's schema; the types give SQLite the affinities that make
// quantities whole numbers, rates and prices real numbers, and STRIKEPRICE compare with a quoted
// number ('262.5') as a number.

QString tradeMasterTable() {
    return QStringLiteral(
        "CREATE TABLE SYSADM.trnmast (fund_flag TEXT, TRN_SLNO INTEGER, TRN_DATE TEXT, TRN_SETTNO TEXT,"
        " TRN_CLIENTCD TEXT, TRN_SCRIP TEXT, TRN_QTY INTEGER, TRN_MKTRATE REAL, TRN_NETRATE REAL,"
        " TRN_BROKTYPE TEXT, TRN_ORDNO INTEGER, TRN_TRDNO INTEGER, TRN_TIME TEXT)");
}

QString partyMasterTable() {
    return QStringLiteral("CREATE TABLE SYSADM.partymst (par_code TEXT, par_name TEXT)");
}

QString contractTable(const QString& name, ContractSegment segment) {
    return QStringLiteral(
               "CREATE TABLE SYSADM.%1 (REPDATE TEXT, securityname TEXT, trade_date TEXT, clientcode TEXT,"
               " trn_slno INTEGER, trn_qty INTEGER, tradeprice REAL, netprice REAL, SYMBOL TEXT,"
               " EXPIRYDATE TEXT, INSTRUMENT_TYPE TEXT, ordERno INTEGER, trADENO INTEGER, JDFLAG1 TEXT,"
               " orgclientid TEXT, OPTIONTYPE TEXT, STRIKEPRICE NUMERIC%2)")
        .arg(name,
             segment == ContractSegment::commodity ? QStringLiteral(", MULTIPLIER INTEGER") : QString());
}

} // namespace brenvik::sample
