/*
 * Builds the sample data in memory: hand-placed cash trades with fixed figures first, then cash
 * trades drawn at random for a few hundred made-up clients, then the contracts. Each step appends
 * to the one SampleData, and the generated contracts pick their clients from the list that the
 * cash steps fill, so the cash steps have to run first. Prices are walked once per scrip before
 * any client is drawn, so clients trading a scrip on the same day deal near the same close. Money
 * is kept in whole paise and the sign of a quantity tells a buy (positive) from a sell (negative).
 */
#include "sample/SampleCases.h"
#include "sample/SampleData.h"
#include "sample/SampleRandom.h"

#include <algorithm>
#include <array>

namespace brenvik::sample {

namespace {

struct Scrip {
    const char* symbol;
    long long rupees; // price at the start of April
    long long step;   // shares are traded in multiples of this
};

// The order counts: prices are walked in it and clients pick scrips by position, so moving or
// adding a row changes the generated trades. The size has to match the rows, as a missing row
// would be left with a null symbol.
const std::array<Scrip, 42> scrips = {{
    {"RELIANCE", 2650, 5},    {"TCS", 3700, 5},        {"INFY", 1900, 10},      {"HDFCBANK", 1480, 10},
    {"ICICIBANK", 740, 25},   {"SBIN", 490, 50},       {"ITC", 255, 100},       {"LT", 1780, 10},
    {"AXISBANK", 780, 25},    {"KOTAKBANK", 1770, 10}, {"BHARTIARTL", 760, 25}, {"HINDUNILVR", 2050, 5},
    {"MARUTI", 7500, 1},      {"BAJFINANCE", 7200, 1}, {"ASIANPAINT", 3100, 5}, {"WIPRO", 590, 50},
    {"TATAMOTORS", 430, 50},  {"TATASTEEL", 1300, 10}, {"SUNPHARMA", 900, 25},  {"ONGC", 170, 100},
    {"NTPC", 155, 100},       {"POWERGRID", 235, 100}, {"COALINDIA", 185, 100}, {"ULTRACEMCO", 6900, 1},
    {"TITAN", 2500, 5},       {"NESTLEIND", 17800, 1}, {"HCLTECH", 1150, 10},   {"TECHM", 1350, 10},
    {"ADANIPORTS", 840, 25},  {"JSWSTEEL", 740, 25},   {"GRASIM", 1700, 10},    {"DRREDDY", 4300, 5},
    {"CIPLA", 1030, 25},      {"BPCL", 370, 50},       {"EICHERMOT", 2450, 5},  {"HEROMOTOCO", 2400, 5},
    {"BRITANNIA", 3400, 5},   {"DIVISLAB", 4600, 5},   {"INDUSINDBK", 960, 25}, {"M&M", 840, 25},
    {"BAJAJFINSV", 16500, 1}, {"HINDALCO", 560, 50},
}};

const std::array<const char*, 24> firstNames = {"Aarav", "Vivaan", "Aditya",  "Arjun",  "Rohan", "Ishaan",
                                                "Kabir", "Rahul",  "Suresh",  "Ramesh", "Anil",  "Vikram",
                                                "Priya", "Ananya", "Diya",    "Kavya",  "Meera", "Neha",
                                                "Pooja", "Sneha",  "Lakshmi", "Sunita", "Rekha", "Farah"};
const std::array<const char*, 24> lastNames = {
    "Sharma",     "Verma", "Iyer",    "Nair",  "Patel",    "Shah",      "Mehta",    "Reddy",
    "Rao",        "Gupta", "Agarwal", "Joshi", "Kulkarni", "Deshpande", "Banerjee", "Mukherjee",
    "Chatterjee", "Singh", "Khan",    "Menon", "Pillai",   "Das",       "Bhat",     "Kapoor"};

constexpr int generatedClients = 320;
constexpr int missingFromPartyMasterPercent = 6;

void addCash(SampleData& data, const char* client, const char* scrip, QDate date, long long quantity,
             long long marketPaise, const char* type = "DL", const char* fundFlag = "Y") {
    // The sign of the quantity chooses the factor, and a market rate of 0 gives a net of 0, as the
    // zero-rate case needs.
    const long long net = marketPaise * (quantity > 0 ? 10025 : 9975) / 100;
    data.cash.push_back({QString::fromLatin1(fundFlag), date, QString::fromLatin1(client),
                         QString::fromLatin1(scrip), quantity, marketPaise, net, QString::fromLatin1(type),
                         QStringLiteral("10:15:00")});
}

QDate april(int day) {
    return QDate(2022, 4, day);
}

// One scrip's closing prices over the trading days, in paise, a random walk of at most 2% a day.
std::vector<long long> priceWalk(SampleRandom& random, long long rupees, std::size_t days) {
    std::vector<long long> prices;
    long long paise = rupees * 100;
    for (std::size_t d = 0; d < days; ++d) {
        // The draw is in hundredths of a percent. From 25500 paise a draw of 137 adds 25500 * 137
        // / 10000 = 349, giving 25849.
        paise += paise * random.between(-200, 200) / 10000;
        // Only the stored price is rounded down to a multiple of 5 paise (25849 becomes 25845),
        // with 5 as the least; the walk goes on from the unrounded figure, so rounding does not
        // pull it down day by day.
        prices.push_back(std::max<long long>(5, paise / 5 * 5));
    }
    return prices;
}

// The trades of one client in one scrip, in one of the shapes a back office sees.
class PairTrades {
public:
    PairTrades(SampleData& data, SampleRandom& random, const std::vector<QDate>& days,
               const std::vector<long long>& prices, const QString& client, const Scrip& scrip)
        : data_(data)
        , random_(random)
        , days_(days)
        , prices_(prices)
        , client_(client)
        , scrip_(scrip) {}

    void generate() {
        // One draw settles the shape: of 100 values, 35 give buys and sells, 15 a pair that adds
        // up to zero, 20 buys only, 10 sells only and 20 trades on a single day. Buys are appended
        // before sells but each leg draws its own day, so the rows are not in date order.
        const int shape = static_cast<int>(random_.between(1, 100));
        if (shape <= 35) {
            legs(+1, legCount());
            legs(-1, legCount());
        } else if (shape <= 50) {
            zeroSum();
        } else if (shape <= 70) {
            legs(+1, legCount());
        } else if (shape <= 80) {
            legs(-1, legCount());
        } else {
            sameDay();
        }
    }

private:
    int legCount() {
        // About one count in 25 is a long one, so that some pairs have many rows to work through.
        return static_cast<int>(random_.percent(4) ? random_.between(10, 24) : random_.between(1, 4));
    }
    long long lots() { return random_.between(1, 20) * scrip_.step; }
    std::size_t someDay() {
        // Needs at least one trading day: with none the upper bound would be -1.
        return static_cast<std::size_t>(random_.between(0, static_cast<long long>(days_.size()) - 1));
    }

    void legs(int side, int count) {
        for (int i = 0; i < count; ++i)
            leg(someDay(), side * lots());
    }

    void zeroSum() {
        long long bought = 0;
        for (int i = 0, n = legCount(); i < n; ++i) {
            const long long quantity = lots();
            bought += quantity;
            // The fund flag is fixed at 'Y' for both sides. A drawn 'N' would keep that leg out of
            // the snapshot, and what is left would no longer add up to zero.
            leg(someDay(), quantity, "Y");
        }
        while (bought > 0) {
            // The last sell is cut to what is left, so the pair ends at exactly zero: with 150
            // bought and draws of 80 and 120, the sells are 80 and 70. The loop ends because
            // lots() gives at least one step.
            const long long quantity = std::min(bought, lots());
            bought -= quantity;
            leg(someDay(), -quantity, "Y");
        }
    }

    void sameDay() {
        const std::size_t day = someDay();
        // Buys and sells take turns, starting with a buy. Each quantity is drawn by itself, so the
        // day need not end at zero.
        for (int i = 0, n = static_cast<int>(random_.between(2, 6)); i < n; ++i)
            leg(day, (i % 2 == 0 ? 1 : -1) * lots());
    }

    void leg(std::size_t day, long long quantity, const char* fundFlag = nullptr) {
        // Within 1% of the day's close, then rounded down to a multiple of 5 paise: a close of
        // 25845 with a draw of 50 gives 25974, stored as 25970.
        const long long rate = prices_[day] * (10000 + random_.between(-100, 100)) / 10000 / 5 * 5;
        const long long net = rate * (quantity > 0 ? 10025 : 9975) / 100;
        // A flag passed in is used as it is and takes no draw; otherwise about 7 in 100 legs get
        // 'N'.
        const QString flag = QString::fromLatin1(fundFlag ? fundFlag : random_.percent(7) ? "N" : "Y");
        const QString type = QString::fromLatin1(random_.percent(20) ? "NN" : "DL");
        // Each part is padded to two digits, so 9 becomes 09 and the times sort as text.
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(random_.between(9, 15), 2, 10, QLatin1Char('0'))
                                 .arg(random_.between(0, 59), 2, 10, QLatin1Char('0'))
                                 .arg(random_.between(0, 59), 2, 10, QLatin1Char('0'));
        data_.cash.push_back(
            {flag, days_[day], client_, QString::fromLatin1(scrip_.symbol), quantity, rate, net, type, time});
    }

    // Held by reference, except the client code, so the object must not outlive what it was made
    // from. The lists of days and prices go by the same index and must be equally long.
    SampleData& data_;
    SampleRandom& random_;
    const std::vector<QDate>& days_;
    const std::vector<long long>& prices_;
    QString client_;
    const Scrip& scrip_;
};

} // namespace

std::vector<QDate> tradingDays() {
    const QDate holidays[] = {QDate(2022, 4, 14), QDate(2022, 4, 15), QDate(2022, 5, 3)};
    std::vector<QDate> days;
    for (QDate day(2022, 4, 1); day <= QDate(2022, 5, 31); day = day.addDays(1)) {
        // Qt counts Monday as 1, so this keeps Monday to Friday. With the three holidays out, 40
        // days are left: 19 in April and 21 in May.
        if (day.dayOfWeek() <= 5 &&
            std::find(std::begin(holidays), std::end(holidays), day) == std::end(holidays))
            days.push_back(day);
    }
    return days;
}

void addNamedCashCases(SampleData& data) {
    using namespace cases;
    // 100 + 50 - 150 = 0, with one of the buys typed 'NN': the sum is zero only over both types.
    addCash(data, zeroSumClient, zeroSumScrip, april(4), 100, 188050);
    addCash(data, zeroSumClient, zeroSumScrip, april(6), 50, 187500, "NN");
    addCash(data, zeroSumClient, zeroSumScrip, april(12), -150, 190125);

    addCash(data, oneSidedClient, oneSidedScrip, april(5), 20, 372000);
    addCash(data, oneSidedClient, oneSidedScrip, april(19), 30, 365010);

    addCash(data, crossingClient, crossingScrip, april(1), 100, 265000);
    addCash(data, crossingClient, crossingScrip, april(7), 200, 267520);
    // Dated before the larger sell, though smaller. The 'DL' sell of 150 is more than the first
    // buy of 100 and less than both buys together, so it ends inside the second.
    addCash(data, crossingClient, crossingScrip, april(8), -10, 268000, "NN");
    addCash(data, crossingClient, crossingScrip, april(11), -150, 270005);

    addCash(data, mayOnlyClient, mayOnlyScrip, QDate(2022, 5, 10), 500, 47020);
    addCash(data, mayOnlyClient, mayOnlyScrip, QDate(2022, 5, 17), -200, 45575);

    addCash(data, missingPartyClient, missingPartyScrip, april(6), 1000, 25615);
    addCash(data, missingPartyClient, missingPartyScrip, april(21), -400, 26040);

    addCash(data, zeroRateClient, zeroRateScrip, april(8), 100, 0);
    addCash(data, zeroRateClient, zeroRateScrip, april(20), -60, 48000);

    addCash(data, quoteClient, quoteScrip, april(4), 40, 149510);
    addCash(data, quoteClient, quoteScrip, april(13), -25, 151000);

    addCash(data, fundFlagClient, fundFlagScrip, april(5), 50, 178000);
    addCash(data, fundFlagClient, fundFlagScrip, april(22), -50, 181540, "DL", "N");

    addCash(data, sameDayClient, sameDayScrip, april(21), 10, 77010);
    addCash(data, sameDayClient, sameDayScrip, april(21), 15, 77200);
    addCash(data, sameDayClient, sameDayScrip, april(21), -20, 77555);

    // The sells come to 140 against 100 bought: after the first 60 only 40 is left for the sell of
    // 80.
    addCash(data, sellsLargerClient, sellsLargerScrip, april(4), 100, 130000);
    addCash(data, sellsLargerClient, sellsLargerScrip, april(12), -60, 132525);
    addCash(data, sellsLargerClient, sellsLargerScrip, april(25), -80, 128010);

    const char* named[] = {zeroSumClient,  oneSidedClient, crossingClient, mayOnlyClient, missingPartyClient,
                           zeroRateClient, quoteClient,    fundFlagClient, sameDayClient, sellsLargerClient};
    // Goes by position with the codes above, so both lists must keep the same order and length.
    // The null belongs to missingPartyClient, who is listed as a client but gets no party row.
    const char* names[] = {"Ramesh Iyer", "Sunita Shah",    "Vikram Mehta", "Anil Kulkarni", nullptr,
                           "Kavya Nair",  "Patrick O'Neil", "Farah Khan",   "Rohan Joshi",   "Meera Pillai"};
    for (std::size_t i = 0; i < std::size(named); ++i) {
        data.clients.push_back(QString::fromLatin1(named[i]));
        if (names[i])
            data.parties.push_back({QString::fromLatin1(named[i]), QString::fromLatin1(names[i])});
    }
}

void addGeneratedCash(SampleData& data) {
    // Prices, names and trades all draw from this one sequence, so adding or dropping a single
    // draw changes everything generated after it.
    SampleRandom random(20220401);
    const std::vector<QDate> days = tradingDays();
    std::vector<std::vector<long long>> prices;
    for (const Scrip& scrip : scrips)
        prices.push_back(priceWalk(random, scrip.rupees, days.size()));

    for (int c = 0; c < generatedClients; ++c) {
        const char* first = random.pick(firstNames);
        const char* last = random.pick(lastNames);
        // The running number alone keeps codes apart: the first client, if named Sharma, is S1001
        // and the last number is 1320. Starting at 1001 also keeps clear of the named cases such
        // as A0001.
        const QString code = QStringLiteral("%1%2").arg(QLatin1Char(last[0])).arg(1001 + c);
        data.clients.push_back(code);
        if (!random.percent(missingFromPartyMasterPercent))
            data.parties.push_back(
                {code, QStringLiteral("%1 %2").arg(QLatin1String(first), QLatin1String(last))});

        std::array<std::size_t, scrips.size()> order;
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const int pairs = static_cast<int>(random.between(1, 8));
        for (int p = 0; p < pairs; ++p) {
            // Swaps a scrip from the part not yet used into place p, so a client never gets the
            // same scrip twice. If p = 0 draws 7, scrip 7 moves to the front and scrip 0 to place
            // 7, where a later draw can still find it.
            std::swap(
                order[static_cast<std::size_t>(p)],
                order[static_cast<std::size_t>(random.between(p, static_cast<long long>(order.size()) - 1))]);
            const std::size_t s = order[static_cast<std::size_t>(p)];
            PairTrades(data, random, days, prices[s], code, scrips[s]).generate();
        }
    }
}

SampleData generateSampleData() {
    SampleData data;
    addNamedCashCases(data);
    // Fills the rest of data.clients, from which addGeneratedContracts() picks.
    addGeneratedCash(data);
    addNamedContractCases(data);
    addGeneratedContracts(data);
    return data;
}

} // namespace brenvik::sample
