#pragma once

// Every database object, column and flag code the system relies on, written as its statements write them.
namespace brenvik::db::names {

inline constexpr char schema[] = "SYSADM";

// Cash segment.
inline constexpr char tradeMaster[] = "trnmast";
inline constexpr char clientMaster[] = "partymst";
inline constexpr char snapshotTable[] = "TRNMAST_GREEK";
inline constexpr char stagingTable[] = "TRN_JDFLAG2";
inline constexpr char stagingIndex[] = "TRN_JDFLAG2_IDX";
inline constexpr char archivePrefix[] = "TRN_JDFLAG2_";
inline constexpr char sequence[] = "sysdbsequence";
inline constexpr char tablesView[] = "DBA_TABLES";
inline constexpr char columnsView[] = "dba_tab_columns";

namespace cash {
inline constexpr char reportTag[] = "REPDATE";
inline constexpr char scrip[] = "TRN_SCRIP";
inline constexpr char tradeDate[] = "TRN_DATE";
inline constexpr char settlement[] = "TRN_SETTNO";
inline constexpr char client[] = "TRN_CLIENTCD";
inline constexpr char serial[] = "TRN_SLNO";
inline constexpr char quantity[] = "TRN_QTY";
inline constexpr char marketRate[] = "TRN_MKTRATE";
inline constexpr char netRate[] = "TRN_NETRATE";
inline constexpr char brokerageType[] = "TRN_BROKTYPE";
inline constexpr char fundFlag[] = "fund_flag";
inline constexpr char originalClient[] = "TRN_ORGCLIENTID";
inline constexpr char partyCode[] = "par_code";
} // namespace cash

// Derivatives and commodity segment tables.
namespace contract {
inline constexpr char reportTag[] = "REPDATE";
inline constexpr char security[] = "securityname";
inline constexpr char tradeDate[] = "trade_date";
inline constexpr char client[] = "clientcode";
inline constexpr char serial[] = "trn_slno";
inline constexpr char quantity[] = "trn_qty";
inline constexpr char tradePrice[] = "tradeprice";
inline constexpr char netPrice[] = "netprice";
inline constexpr char symbol[] = "SYMBOL";
inline constexpr char expiry[] = "EXPIRYDATE";
inline constexpr char instrumentType[] = "INSTRUMENT_TYPE";
inline constexpr char orderNumber[] = "ordERno";
inline constexpr char tradeNumber[] = "trADENO";
inline constexpr char originalClient[] = "orgclientid";
inline constexpr char optionType[] = "OPTIONTYPE";
inline constexpr char strikePrice[] = "STRIKEPRICE";
inline constexpr char multiplier[] = "MULTIPLIER";
} // namespace contract

inline constexpr char flagColumn[] = "JDFLAG1";

// Values of JDFLAG1. NULL means not flagged yet.
namespace flag {
inline constexpr char offset[] = "DL"; // cash: offset quantity; derivatives/commodity: open quantity
inline constexpr char open[] = "SP";   // cash: quantity left open
inline constexpr char normal[] = "NN"; // cash: brokerage type NN; derivatives/commodity: offset quantity
} // namespace flag

} // namespace brenvik::db::names
