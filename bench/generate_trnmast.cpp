// Writes a large embedded trade database for timing the Process run: a cash trade master (trnmast) over
// the first quarter of 2022 with its client master (partymst) and the sequence, from a fixed seed.
//
//   generate_trnmast [--rows N] [--pairs N] [--scrips N] [--clients N] [--heavy-pair N] [--busy-day P]
//                    [--no-party-index] [--seed N] OUTPUT.db
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "sample/SampleRandom.h"
#include "sample/TradeTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using brenvik::sample::SampleRandom;
namespace db = brenvik::db;

namespace {

// The zeros of clients, heavyPair and busyDay mean "not asked for". They cannot be typed, since
// number() refuses anything below 1.
struct Options {
    long long rows = 1000000;
    long long pairs = 150000;
    long long scrips = 500;
    long long clients = 0;   // 0: as many as clients of 1 to 11 scrips make up the pairs
    long long heavyPair = 0; // legs of the first client's first scrip, out of the rows
    long long busyDay = 0;   // percent of the legs on one day
    bool partyIndex = true;
    unsigned long long seed = 1;
    std::string output;
};

// Both are counted from 0; write() adds 1 when it forms the codes, so client 0 is C0000001 and
// scrip 0 is SCR00001.
struct Pair {
    int client;
    int scrip;
};

// 'pair' indexes the list from makePairs and 'day' the list from tradingDays, so a leg means
// nothing without those two. A negative quantity is a sale. Codes and dates become text only in
// write(), which keeps the millions of legs small in memory.
struct Leg {
    int pair;
    short day;
    int seconds; // time of day
    int quantity;
    int ratePaise;
    bool normalBrokerage; // 'NN', else 'DL'
    bool fundFlag;        // 'Y', else 'N'
};

const char usage[] =
    "usage: generate_trnmast [--rows N] [--pairs N] [--scrips N] [--clients N] [--heavy-pair N]\n"
    "                        [--busy-day P] [--no-party-index] [--seed N] OUTPUT.db\n"
    "  --rows N          trnmast rows (default 1000000)\n"
    "  --pairs N         client and scrip pairs (default 150000; at most --rows)\n"
    "  --scrips N        scrips (default 500)\n"
    "  --clients N       spread the pairs evenly over N clients (default: 1 to 11 scrips a client)\n"
    "  --heavy-pair N    the first client trades one scrip N times (out of --rows)\n"
    "  --busy-day P      P percent of the trades on one day (the middle trading day)\n"
    "  --no-party-index  leave partymst without its unique index on par_code\n"
    "  --seed N          seed of the generator (default 1); the same seed gives the same file\n"
    "OUTPUT must not exist.\n";

[[noreturn]] void fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "generate_trnmast: %s\n", message.c_str());
    std::exit(status);
}

// The whole text must be a number: "12k" fails on the character left at 'end', and an empty text
// is refused too. A number too large for long long comes back as LLONG_MAX, which the range checks
// in parse() refuse for every option but the seed.
long long number(const char* text, const char* option) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (!*text || *end || value < 1)
        fail(std::string(option) + " needs a whole number above 0", 2);
    return value;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option missing its value matches none of the branches that need one and ends at the
        // usage text, as does a second output path.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (arg == "--rows" && hasValue) {
            options.rows = number(argv[++i], "--rows");
        } else if (arg == "--pairs" && hasValue) {
            options.pairs = number(argv[++i], "--pairs");
        } else if (arg == "--scrips" && hasValue) {
            options.scrips = number(argv[++i], "--scrips");
        } else if (arg == "--clients" && hasValue) {
            options.clients = number(argv[++i], "--clients");
        } else if (arg == "--heavy-pair" && hasValue) {
            options.heavyPair = number(argv[++i], "--heavy-pair");
        } else if (arg == "--busy-day" && hasValue) {
            options.busyDay = number(argv[++i], "--busy-day");
        } else if (arg == "--no-party-index") {
            options.partyIndex = false;
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<unsigned long long>(number(argv[++i], "--seed"));
        } else if (arg[0] != '-' && options.output.empty()) {
            options.output = arg;
        } else {
            std::fputs(usage, stderr);
            std::exit(2);
        }
    }
    if (options.output.empty()) {
        std::fputs(usage, stderr);
        std::exit(2);
    }
    if (options.pairs > options.rows)
        fail("--pairs may not exceed --rows: every pair has at least one trade", 2);
    // Five digits are what the scrip code has room for, and the row limit lets leg counts and pair
    // indexes fit an int. Checked before the --clients test, it also keeps the product of clients
    // and scrips there from overflowing.
    if (options.scrips > 99999 || options.rows > 2000000000)
        fail("--scrips is at most 99999 and --rows at most 2000000000", 2);
    if (options.clients > 0 &&
        (options.clients > options.pairs || options.clients * options.scrips < options.pairs))
        fail("--clients must be at most --pairs, and trade them all: --pairs at most --clients x --scrips",
             2);
    // Every other pair still needs one leg. With 100 rows and 11 pairs, a heavy pair of 90 leaves
    // 10 rows for 10 pairs and passes; 91 is refused. Two pairs are the minimum because
    // legCounts() then runs on the pairs less one.
    if (options.heavyPair > 0 && (options.pairs < 2 || options.rows - options.heavyPair < options.pairs - 1))
        fail("--heavy-pair leaves too few rows for the other pairs", 2);
    if (options.busyDay > 100)
        fail("--busy-day is a percent", 2);
    return options;
}

// Weekdays of January to March 2022, less the exchange's holidays, as stored: "YYYY-MM-DD 00:00:00".
std::vector<std::string> tradingDays() {
    const int lengths[] = {31, 28, 31};
    std::vector<std::string> days;
    int weekday = 6; // 1 January 2022 was a Saturday (1 = Monday)
    for (int month = 1; month <= 3; ++month) {
        // The weekday moves on for every calendar day, weekends and holidays included; 7 wraps to
        // 1. The list comes out in date order with 61 days, so comparing day indexes compares
        // dates.
        for (int day = 1; day <= lengths[month - 1]; ++day, weekday = weekday % 7 + 1) {
            const bool holiday = (month == 1 && day == 26) || (month == 3 && (day == 1 || day == 18));
            if (weekday <= 5 && !holiday) {
                char text[32];
                std::snprintf(text, sizeof text, "2022-%02d-%02d 00:00:00", month, day);
                days.emplace_back(text);
            }
        }
    }
    return days;
}

// Clients trade 1 to 11 scrips each (6 on average), each scrip at most once, until there are enough pairs;
// or, with --clients, as many scrips each as spread the pairs evenly over them.
std::vector<Pair> makePairs(SampleRandom& random, const Options& options) {
    std::vector<Pair> pairs;
    pairs.reserve(static_cast<std::size_t>(options.pairs));
    std::vector<int> chosen;
    for (int client = 0; static_cast<long long>(pairs.size()) < options.pairs; ++client) {
        // The first clients take the remainder: 10 pairs over 4 clients give 3, 3, 2 and 2.
        // Nothing is drawn from the generator in that case.
        const long long spread =
            options.clients > 0 ? options.pairs / options.clients + (client < options.pairs % options.clients)
                                : random.between(1, 11);
        // The cap at the number of scrips lets the search for distinct scrips below come to an
        // end, and the last term cuts the final client short so that the total is exact.
        const long long wanted = std::min<long long>(
            {spread, options.scrips, options.pairs - static_cast<long long>(pairs.size())});
        chosen.clear();
        while (static_cast<long long>(chosen.size()) < wanted) {
            const int scrip = static_cast<int>(random.between(0, options.scrips - 1));
            if (std::find(chosen.begin(), chosen.end(), scrip) == chosen.end())
                chosen.push_back(scrip);
        }
        // Pairs are stored client by client, so the last one holds the highest client number,
        // which main() uses as the client count, and the first is the one --heavy-pair enlarges.
        for (int scrip : chosen)
            pairs.push_back({client, scrip});
    }
    return pairs;
}

// How many legs each pair gets: most 1 to 4, a quarter 5 to 15, a few 20 to 60, scaled so that the legs add
// up to exactly the rows asked for (every pair keeps at least one).
std::vector<int> legCounts(SampleRandom& random, long long pairs, long long rows) {
    std::vector<long long> weights(static_cast<std::size_t>(pairs));
    long long total = 0;
    for (auto& weight : weights) {
        const long long shape = random.between(1, 100);
        weight = shape <= 70   ? random.between(1, 4)
                 : shape <= 95 ? random.between(5, 15)
                               : random.between(20, 60);
        // Only the part of a weight above 1 competes for extra rows, as each pair has its first
        // leg already.
        total += weight - 1;
    }
    std::vector<int> counts;
    counts.reserve(weights.size());
    const long long extra = rows - pairs;
    long long cumulative = 0, handedOut = 0;
    for (long long weight : weights) {
        cumulative += weight - 1;
        // Rounding the running total, not each share, loses no row: the last pair reaches exactly
        // 'extra'. Weights 1, 4 and 2 with 11 rows give extra 8 and total 4, so upTo runs 0, 6, 8
        // and the counts are 1, 7 and 3. The 128-bit product is needed because extra times
        // cumulative can pass the range of long long.
        const long long upTo =
            total == 0 ? 0 : static_cast<long long>(static_cast<__int128>(extra) * cumulative / total);
        counts.push_back(static_cast<int>(1 + upTo - handedOut));
        handedOut = upTo;
    }
    if (total == 0) // every weight was 1: spread the extra rows evenly
        for (long long i = 0; i < extra; ++i)
            ++counts[static_cast<std::size_t>(i % pairs)];
    return counts;
}

// One pair's legs: one-sided, adding up to zero, or buys and sells that cross.
void addLegs(SampleRandom& random, std::vector<Leg>& legs, int pair, int count, int basePaise, int days,
             long long busyDay) {
    // Drawn once per pair: about 25 in 100 pairs are one-sided, 15 are meant to close at zero, and
    // the rest mix sides at random.
    const long long shape = random.between(1, 100);
    // Dearer scrips trade in smaller steps: a base of 120000 paise gives quantities from 5 to 200
    // in fives.
    const int step = basePaise > 500000 ? 1 : basePaise > 100000 ? 5 : 25;
    const int side = random.percent(50) ? 1 : -1;
    long long balance = 0;
    for (int i = 0; i < count; ++i) {
        int quantity = static_cast<int>(random.between(1, 40)) * step;
        // The closing leg takes the opposite of the balance so far, so +150 is closed by -150. A
        // single leg, or a balance already at zero, gets a random side instead, because closing it
        // would need a quantity of 0.
        if (shape <= 25)
            quantity *= side; // one side only
        else if (shape <= 40 && count > 1 && i == count - 1 && balance != 0)
            quantity = static_cast<int>(-balance); // the last leg closes the pair: zero sum
        else if (random.percent(50))
            quantity = -quantity;
        balance += quantity;
        // Within 3 percent of the base, rounded down to 5 paise by integer division: 123400 at
        // 9876 gives 121869, then 121865.
        const int rate = static_cast<int>(basePaise * random.between(9700, 10300) / 10000 / 5 * 5);
        // Legs that miss the busy day may still land on it by the ordinary draw, so its share
        // comes out slightly above the percent asked for.
        const bool onBusyDay = busyDay > 0 && random.between(1, 100) <= busyDay;
        // Braces evaluate their values from left to right, which fixes the order of the draws;
        // reordering the fields of Leg would change the file a seed gives. Times run from 09:15:00
        // to 15:29:00, and about one leg in 10,000 has a rate of 0.
        legs.push_back({pair, static_cast<short>(onBusyDay ? days / 2 : random.between(0, days - 1)),
                        static_cast<int>(random.between(9 * 3600 + 15 * 60, 15 * 3600 + 29 * 60)), quantity,
                        random.between(1, 10000) == 1 ? 0 : rate, random.percent(20), !random.percent(5)});
    }
}

// The rows go in through SQLite's own interface, with the journal off: through the connection a million
// statements take four times as long.
class Database {
public:
    // Without the create flag a missing file is an error, so create() has to run first.
    explicit Database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + path + ": " + sqlite3_errmsg(db_));
    }
    ~Database() { sqlite3_close(db_); }

    void run(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK)
            fail(std::string(error ? error : sqlite3_errmsg(db_)) + " in: " + sql);
    }

    // The caller must finalize the statement before the Database goes, as sqlite3_close refuses to
    // close while one is open.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return statement;
    }

    // For statements that return no rows. The reset readies the statement for the next row and
    // keeps its bindings until they are replaced.
    void step(sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
    }

private:
    sqlite3* db_ = nullptr;
};

// SQLITE_STATIC makes SQLite keep the pointer, not a copy: the text must stay unchanged until the
// row has been stepped. write() refills its buffers only after that.
void bindText(sqlite3_stmt* statement, int index, const char* text) {
    sqlite3_bind_text(statement, index, text, -1, SQLITE_STATIC);
}

// Creates the file through the connection, as any embedded database is made: the sequence (numbering on
// after the last serial) and the trade tables in the layout the sample database has.
void create(const std::string& path, long long lastSerial) {
    try {
        // The connection lives only inside this block, so it is gone before write() opens the same
        // file directly.
        db::Connection connection(db::sqlite::createDatabase(QString::fromStdString(path)));
        connection.execute(brenvik::sample::tradeMasterTable());
        connection.execute(brenvik::sample::partyMasterTable());
        connection.execute(QStringLiteral("DROP SEQUENCE SYSADM.sysdbsequence"));
        // With 1,000,000 trades the sequence starts at 1000001, so numbers drawn later do not
        // collide with the serials written here.
        connection.execute(
            QStringLiteral("CREATE SEQUENCE SYSADM.sysdbsequence START WITH %1").arg(lastSerial + 1));
    } catch (const brenvik::util::Failure& error) {
        fail(error.what());
    }
}

// Expects the legs in their final order, since serial numbers are given out as they are walked.
void write(const std::string& path, const Options& options, const std::vector<Pair>& pairs,
           const std::vector<Leg>& legs, const std::vector<std::string>& days, int clients) {
    create(path, static_cast<long long>(legs.size()));
    Database db(path);
    // These must come before BEGIN, because the journal mode cannot be switched off inside a
    // transaction. The negative cache size counts KiB, about 200 MB. Nothing can be rolled back
    // this way, which is why main() has the rows written to a partial file.
    db.run("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-200000;");
    db.run("BEGIN");

    // A generator of its own makes the choice of missing clients depend on the seed alone, not on
    // how many draws the legs took.
    SampleRandom random(options.seed ^ 0x5EEDULL);
    sqlite3_stmt* party = db.prepare("INSERT INTO partymst VALUES (?1, ?2)");
    char code[16], name[32];
    for (int client = 0; client < clients; ++client) {
        // Their trades are still written, so the trade master holds client codes that have no
        // match in partymst.
        if (random.percent(3))
            continue; // a few clients are missing from the client master
        std::snprintf(code, sizeof code, "C%07d", client + 1);
        std::snprintf(name, sizeof name, "Client %07d", client + 1);
        bindText(party, 1, code);
        bindText(party, 2, name);
        db.step(party);
    }
    sqlite3_finalize(party);

    // No columns are named, so the numbered values must follow the column order of
    // tradeMasterTable().
    sqlite3_stmt* trade =
        db.prepare("INSERT INTO trnmast VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                   "?12, ?13)");
    char scrip[16], settlement[16], time[16];
    long long serial = 0;
    for (const Leg& leg : legs) {
        const Pair& pair = pairs[static_cast<std::size_t>(leg.pair)];
        std::snprintf(code, sizeof code, "C%07d", pair.client + 1);
        std::snprintf(scrip, sizeof scrip, "SCR%05d", pair.scrip + 1);
        // The settlement number follows the trading day, not the calendar: the first day is
        // 2022001 and the last 2022061.
        std::snprintf(settlement, sizeof settlement, "2022%03d", leg.day + 1);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", leg.seconds / 3600, leg.seconds / 60 % 60,
                      leg.seconds % 60);
        ++serial;
        bindText(trade, 1, leg.fundFlag ? "Y" : "N");
        sqlite3_bind_int64(trade, 2, serial);
        bindText(trade, 3, days[static_cast<std::size_t>(leg.day)].c_str());
        bindText(trade, 4, settlement);
        bindText(trade, 5, code);
        bindText(trade, 6, scrip);
        sqlite3_bind_int64(trade, 7, leg.quantity);
        sqlite3_bind_double(trade, 8, leg.ratePaise / 100.0);
        // A buyer pays 0.25 percent more and a seller gets 0.25 percent less, reckoned in
        // hundredths of a paisa and cut off there. Buying at 121865 paise gives 12216966, stored
        // as 1221.6966.
        const long long net = static_cast<long long>(leg.ratePaise) * (leg.quantity > 0 ? 10025 : 9975) / 100;
        sqlite3_bind_double(trade, 9, static_cast<double>(net) / 10000.0);
        bindText(trade, 10, leg.normalBrokerage ? "NN" : "DL");
        // Adding the serial to a fixed start keeps this number and the next one unique in every
        // row.
        sqlite3_bind_int64(trade, 11, 1000000000000000LL + serial);
        sqlite3_bind_int64(trade, 12, 10000000LL + serial);
        bindText(trade, 13, time);
        db.step(trade);
    }
    sqlite3_finalize(trade);

    // Built after the inserts, so the index is made in one pass instead of being updated for each
    // client.
    if (options.partyIndex)
        db.run("CREATE UNIQUE INDEX partymst_code ON partymst(par_code)");
    db.run("COMMIT");
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const auto started = std::chrono::steady_clock::now();
    const std::filesystem::path output(options.output);
    // Beside the output, so that the rename at the end stays within one folder.
    const std::filesystem::path partial(options.output + ".partial");
    if (std::filesystem::exists(output))
        fail(options.output + " already exists; nothing was changed", 2);
    // Clears what an interrupted run left; removing a file that is not there is no error.
    std::filesystem::remove(partial);

    // This one generator feeds the pairs, the leg counts, the base prices and the legs in turn.
    // Moving any of these steps changes the data a seed gives.
    SampleRandom random(options.seed);
    const std::vector<std::string> days = tradingDays();
    const std::vector<Pair> pairs = makePairs(random, options);
    std::vector<int> counts;
    if (options.heavyPair > 0) {
        // The heavy pair's rows are set aside first and its count put at the front, where it lines
        // up with the first pair.
        counts = legCounts(random, options.pairs - 1, options.rows - options.heavyPair);
        counts.insert(counts.begin(), static_cast<int>(options.heavyPair));
    } else {
        counts = legCounts(random, options.pairs, options.rows);
    }
    // One base price per scrip, 2000 to 500000 paise, so all clients trade the same scrip at
    // similar rates.
    std::vector<int> basePaise(static_cast<std::size_t>(options.scrips));
    for (int& base : basePaise)
        base = static_cast<int>(random.between(20, 5000) * 100);

    std::vector<Leg> legs;
    legs.reserve(static_cast<std::size_t>(options.rows));
    for (std::size_t p = 0; p < pairs.size(); ++p)
        addLegs(random, legs, static_cast<int>(p), counts[p],
                basePaise[static_cast<std::size_t>(pairs[p].scrip)], static_cast<int>(days.size()),
                options.busyDay);
    // A trade master lists its trades as the exchange reported them: by day and time.
    std::stable_sort(legs.begin(), legs.end(), [](const Leg& a, const Leg& b) {
        // Legs of the same second keep the order they were made in, thanks to the stable sort, so
        // their serial numbers do not depend on the library's sorting method.
        return a.day != b.day ? a.day < b.day : a.seconds < b.seconds;
    });

    write(partial.string(), options, pairs, legs, days, pairs.back().client + 1);
    // Checked again because the rename can replace an existing file, and writing may have taken
    // long enough for one to appear.
    if (std::filesystem::exists(output)) {
        std::filesystem::remove(partial);
        fail(options.output + " appeared while it was being written; nothing was changed", 2);
    }
    // The database was closed when write() returned, so the output name only ever shows a finished
    // file.
    std::filesystem::rename(partial, output);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %lld trnmast rows, %lld client and scrip pairs, %d clients, %lld scrips, %s to %s, "
                "%.1f s\n",
                options.output.c_str(), options.rows, options.pairs, pairs.back().client + 1, options.scrips,
                days.front().substr(0, 10).c_str(), days.back().substr(0, 10).c_str(), seconds);
    return 0;
}
