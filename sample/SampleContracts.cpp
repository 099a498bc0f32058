/*
 * Adds futures and options to the sample data, in one table for derivatives and one for
 * commodities. The named cases are written leg by leg with fixed figures. The generated ones each
 * draw a client, an underlying and an expiry, then a contract near the current price and a shape
 * of trading in it. Both kinds take their contract types, lots and multipliers from the same
 * tables of underlyings, and the generated ones need the client list to be filled beforehand.
 * Strikes and prices are in paise.
 */
#include "sample/SampleCases.h"
#include "sample/SampleData.h"
#include "sample/SampleRandom.h"

#include <array>

namespace brenvik::sample {

namespace {

struct Underlying {
    const char* name;
    const char* futureType;
    const char* optionType;
    long long lot;         // quantity traded in multiples of this
    long long rupees;      // price of the underlying
    long long strikePaise; // distance between strikes
    int multiplier;        // commodity contracts only
};

// addNamedContractCases() takes rows 0, 1 and 3 by position, so new rows belong at the end.
const std::array<Underlying, 8> derivativeUnderlyings = {{
    {"NIFTY", "FUTIDX", "OPTIDX", 50, 17500, 5000, 0},
    {"BANKNIFTY", "FUTIDX", "OPTIDX", 25, 37000, 10000, 0},
    {"RELIANCE", "FUTSTK", "OPTSTK", 250, 2650, 2000, 0},
    {"ITC", "FUTSTK", "OPTSTK", 3200, 260, 250, 0},
    {"SBIN", "FUTSTK", "OPTSTK", 1500, 490, 500, 0},
    {"INFY", "FUTSTK", "OPTSTK", 300, 1900, 2000, 0},
    {"TCS", "FUTSTK", "OPTSTK", 150, 3700, 5000, 0},
    {"TATAMOTORS", "FUTSTK", "OPTSTK", 1425, 430, 500, 0},
}};

// Rows 0, 2 and 3 are taken by position for the named cases.
const std::array<Underlying, 6> commodityUnderlyings = {{
    {"GOLD", "FUTCOM", "OPTFUT", 1, 52000, 10000, 100},
    {"GOLDM", "FUTCOM", "OPTFUT", 1, 51800, 10000, 10},
    {"SILVER", "FUTCOM", "OPTFUT", 1, 66000, 25000, 30},
    {"CRUDEOIL", "FUTCOM", "OPTFUT", 1, 8200, 5000, 100},
    {"NATURALGAS", "FUTCOM", "OPTFUT", 1, 560, 500, 1250},
    {"COPPER", "FUTCOM", "OPTFUT", 1, 860, 250, 2500},
}};

const std::array<QDate, 3> derivativeExpiries = {QDate(2022, 4, 28), QDate(2022, 5, 26), QDate(2022, 6, 30)};
const std::array<QDate, 3> commodityExpiries = {QDate(2022, 4, 19), QDate(2022, 5, 19), QDate(2022, 6, 20)};

constexpr int generatedDerivativeContracts = 80;
constexpr int generatedCommodityContracts = 40;

long long netPaise(long long price, long long quantity) {
    // The price of one unit with 0.05% added for a buy or taken off for a sell, rounded down:
    // 12500 bought gives 12506, and 9530 sold gives 9525.
    return price * (quantity > 0 ? 10005 : 9995) / 10000;
}

QDate april(int day) {
    return QDate(2022, 4, day);
}

// The named contracts' legs, one call per leg.
void addLeg(std::vector<ContractTrade>& table, const Underlying& u, bool future, long long strikePaise,
            const char* optionType, QDate expiry, const char* client, QDate date, long long quantity,
            long long pricePaise) {
    // The caller sees to it that the parts agree: a future goes with strike 0 and option type
    // "XX", and the trade date must not be after the expiry. Nothing is checked here.
    table.push_back({QString::fromLatin1(u.name), QString::fromLatin1(future ? u.futureType : u.optionType),
                     QString::fromLatin1(optionType), strikePaise, expiry, date, QString::fromLatin1(client),
                     quantity, pricePaise, netPaise(pricePaise, quantity), u.multiplier});
}

// One client's trades in one contract: a future or an option near the money, in one of the usual shapes.
void addContract(std::vector<ContractTrade>& table, SampleRandom& random, const std::vector<QDate>& days,
                 const QString& client, const Underlying& u, const std::array<QDate, 3>& expiries) {
    const QDate expiry = random.pick(expiries);
    std::vector<QDate> open;
    for (const QDate& day : days) {
        // A contract is traded from 62 days before its expiry until the expiry itself; for 30 June
        // that starts on 29 April. The legs below pick from this list, so it must not end up
        // empty: with trading days up to 31 May, an expiry after 1 August would leave nothing.
        if (day <= expiry && day.daysTo(expiry) <= 62)
            open.push_back(day);
    }
    const bool future = random.percent(30);
    const char* optionType = future ? "XX" : random.percent(50) ? "CE" : "PE";
    // The division drops to a whole number of strike steps, and the draw moves up to four steps
    // either way. For ITC 26000 / 250 = 104, and a draw of 1 gives 105 * 250 = 26250, a strike of
    // 262.5 rupees.
    const long long strike =
        future ? 0 : (u.rupees * 100 / u.strikePaise + random.between(-4, 4)) * u.strikePaise;
    // An option starts at 0.2% to 6% of the underlying's price: for NIFTY a draw of 10 gives 17500
    // paise, which is 1%. It is drawn once, so the legs of a contract stay near one another.
    const long long basePrice = future ? u.rupees * 100 : random.between(2, 60) * u.rupees * 100 / 1000;

    auto leg = [&](QDate date, long long quantity) {
        // Up to 8% off the base price, rounded down to a multiple of 5 paise: a base of 52 with a
        // draw of -80 gives 47, stored as 45.
        const long long price =
            std::max<long long>(5, basePrice * (1000 + random.between(-80, 80)) / 1000 / 5 * 5);
        table.push_back({QString::fromLatin1(u.name),
                         QString::fromLatin1(future ? u.futureType : u.optionType),
                         QString::fromLatin1(optionType), strike, expiry, date, client, quantity, price,
                         netPaise(price, quantity), u.multiplier});
    };
    auto lots = [&] { return random.between(1, 10) * u.lot; };
    auto sides = [&](int side, long long count) {
        for (long long i = 0; i < count; ++i)
            leg(random.pick(open), side * lots());
    };

    // Of 100 values, 40 give legs on both sides, 15 one buy and an equal sell, 25 one side only
    // and 20 buys and sells in turn on a single day.
    const int shape = static_cast<int>(random.between(1, 100));
    if (shape <= 40) {
        sides(+1, random.between(1, 4));
        sides(-1, random.between(1, 4));
    } else if (shape <= 55) {
        // Drawn once and used with both signs, so the two legs add up to zero. Their days are
        // drawn apart, so the sell may be dated before the buy.
        const long long quantity = lots();
        leg(random.pick(open), quantity);
        leg(random.pick(open), -quantity);
    } else if (shape <= 80) {
        sides(random.percent(50) ? 1 : -1, random.between(1, 4));
    } else {
        // Picked once, outside the loop, so that all the legs share it.
        const QDate day = random.pick(open);
        for (long long i = 0, n = random.between(2, 5); i < n; ++i)
            leg(day, (i % 2 == 0 ? 1 : -1) * lots());
    }
}

} // namespace

void addNamedContractCases(SampleData& data) {
    using namespace cases;
    const Underlying& nifty = derivativeUnderlyings[0];
    const Underlying& bankNifty = derivativeUnderlyings[1];
    const Underlying& itc = derivativeUnderlyings[3];
    const QDate aprilExpiry = derivativeExpiries[0];
    auto& d = data.derivatives;
    // The strike is in paise, so 1750000 is 17500 rupees. The buys come to 150 and the sells to
    // 125, which leaves 25 open.
    addLeg(d, nifty, false, 1750000, "CE", aprilExpiry, crossingClient, april(4), 50, 12500);
    addLeg(d, nifty, false, 1750000, "CE", aprilExpiry, crossingClient, april(6), 100, 14010);
    addLeg(d, nifty, false, 1750000, "CE", aprilExpiry, crossingClient, april(11), -75, 9530);
    addLeg(d, nifty, false, 1750000, "CE", aprilExpiry, crossingClient, april(18), -50, 6045);
    // 26250 paise is the 262.5 of strikeWithFraction. The two legs are equal and on one day, so
    // only their prices differ.
    addLeg(d, itc, false, 26250, "CE", aprilExpiry, zeroSumClient, april(5), 3200, 345);
    addLeg(d, itc, false, 26250, "CE", aprilExpiry, zeroSumClient, april(5), -3200, 390);
    addLeg(d, bankNifty, false, 3600000, "PE", aprilExpiry, oneSidedClient, april(7), 25, 31020);
    addLeg(d, bankNifty, false, 3600000, "PE", aprilExpiry, oneSidedClient, april(12), 50, 27550);

    const Underlying& gold = commodityUnderlyings[0];
    const Underlying& silver = commodityUnderlyings[2];
    const Underlying& crude = commodityUnderlyings[3];
    const QDate juneExpiry = commodityExpiries[2];
    auto& c = data.commodities;
    // 3 bought and 2 sold, so one stays open.
    addLeg(c, gold, true, 0, "XX", juneExpiry, crossingClient, april(5), 2, 5210000);
    addLeg(c, gold, true, 0, "XX", juneExpiry, crossingClient, april(8), 1, 5234500);
    addLeg(c, gold, true, 0, "XX", juneExpiry, crossingClient, april(13), -1, 5270000);
    addLeg(c, gold, true, 0, "XX", juneExpiry, crossingClient, april(20), -1, 5301000);
    addLeg(c, crude, false, 800000, "CE", commodityExpiries[1], sameDayClient, april(6), -2, 41050);
    addLeg(c, crude, false, 800000, "CE", commodityExpiries[1], sameDayClient, april(11), -3, 38500);
    // Both legs fall on one day and are not equal: 3 bought and 2 sold.
    addLeg(c, silver, true, 0, "XX", juneExpiry, quoteClient, april(19), 3, 6801000);
    addLeg(c, silver, true, 0, "XX", juneExpiry, quoteClient, april(19), -2, 6823500);
}

void addGeneratedContracts(SampleData& data) {
    // Both tables draw from this one sequence, derivatives first, so changing their number changes
    // the commodities too. Each round picks afresh from all clients, the named ones included, so
    // two rounds can land on the same client and contract.
    SampleRandom random(20220502);
    const std::vector<QDate> days = tradingDays();
    for (int i = 0; i < generatedDerivativeContracts; ++i)
        addContract(data.derivatives, random, days, random.pick(data.clients),
                    random.pick(derivativeUnderlyings), derivativeExpiries);
    for (int i = 0; i < generatedCommodityContracts; ++i)
        addContract(data.commodities, random, days, random.pick(data.clients),
                    random.pick(commodityUnderlyings), commodityExpiries);
}

} // namespace brenvik::sample
