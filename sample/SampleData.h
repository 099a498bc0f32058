#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace brenvik::sample {

// The rows of the sample database before they are written. Money is kept in whole units of the smallest
// step it is quoted in (paise for rates and prices, ten-thousandths of a rupee for net rates), so every
// figure is exact and the same on every machine.
struct Party {
    QString code;
    QString name;
};

struct CashTrade {
    QString fundFlag; // 'Y' rows are the ones the Process run takes
    QDate date;
    QString client;
    QString scrip;
    long long quantity;    // above 0 a buy, below 0 a sell
    long long marketPaise; // TRN_MKTRATE
    long long netRate4;    // TRN_NETRATE in ten-thousandths
    QString brokerageType; // 'NN' or 'DL'
    QString time;          // HH:MM:SS
};

struct ContractTrade {
    QString security;
    QString instrumentType;
    QString optionType; // CE, PE, or XX for a future
    long long strikePaise;
    QDate expiry;
    QDate date;
    QString client;
    long long quantity;
    long long pricePaise;
    long long netPaise;
    int multiplier; // commodity contracts only
};

struct SampleData {
    std::vector<QString> clients; // every client that trades, partymst or not
    std::vector<Party> parties;
    std::vector<CashTrade> cash;
    std::vector<ContractTrade> derivatives;
    std::vector<ContractTrade> commodities;
};

// The exchange's trading days of April and May 2022: weekdays less the market holidays.
std::vector<QDate> tradingDays();

// Everything the sample database holds, from a fixed seed: the same rows, in the same order, every time.
SampleData generateSampleData();

// The parts of the generator; each appends to 'data'.
void addNamedCashCases(SampleData& data);
void addGeneratedCash(SampleData& data);
void addNamedContractCases(SampleData& data);
void addGeneratedContracts(SampleData& data);

} // namespace brenvik::sample
