#pragma once

// Client and scrip pairs (and contracts) placed by hand among the generated trades of the sample
// database, each with a known shape, so that checks of the flagging can name them. All trade in April
// 2022 with fund_flag 'Y' unless said otherwise.
namespace brenvik::sample::cases {

// Buys of both brokerage types and one sell that add up to zero: the whole pair is marked 'DL'.
inline constexpr char zeroSumClient[] = "A0001";
inline constexpr char zeroSumScrip[] = "INFY";
// Buys only: flagged 'SP' throughout.
inline constexpr char oneSidedClient[] = "A0002";
inline constexpr char oneSidedScrip[] = "TCS";
// Buys of 100 and 200, a sell of 150 ('DL') and a sell of 10 ('NN'): the second buy is cut.
inline constexpr char crossingClient[] = "A0003";
inline constexpr char crossingScrip[] = "RELIANCE";
// Traded in May only: outside an April run.
inline constexpr char mayOnlyClient[] = "A0004";
inline constexpr char mayOnlyScrip[] = "SBIN";
// Not in partymst: never staged.
inline constexpr char missingPartyClient[] = "X0005";
inline constexpr char missingPartyScrip[] = "ITC";
// A buy at market rate 0 (a bonus allotment) and a smaller sell.
inline constexpr char zeroRateClient[] = "A0006";
inline constexpr char zeroRateScrip[] = "WIPRO";
// A client code with a single quote in it.
inline constexpr char quoteClient[] = "O'NEIL";
inline constexpr char quoteScrip[] = "HDFCBANK";
// A buy with fund_flag 'Y' and an equal sell with fund_flag 'N': only the buy reaches the snapshot.
inline constexpr char fundFlagClient[] = "A0008";
inline constexpr char fundFlagScrip[] = "LT";
// Two buys and a sell on one day.
inline constexpr char sameDayClient[] = "A0009";
inline constexpr char sameDayScrip[] = "AXISBANK";
// A buy of 100 against sells of 60 and 80: the second sell is cut.
inline constexpr char sellsLargerClient[] = "A0010";
inline constexpr char sellsLargerScrip[] = "TATASTEEL";

// DERIV_TRADES: client A0003, NIFTY CE 17500 with two buys and two sells on different days; client
// A0001, ITC CE 262.5 with a buy and an equal sell on one day; client A0002, BANKNIFTY PE 36000 bought only.
// COMM_TRADES: client A0003, GOLD future (multiplier 100) with legs on both sides; client A0009,
// CRUDEOIL CE 8000 sold only; client O'NEIL, SILVER future bought and sold on one day.
inline constexpr char strikeWithFraction[] = "262.5";

} // namespace brenvik::sample::cases
