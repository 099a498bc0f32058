#include "audit/CashRunEnd.h"
#include "audit/GroupedRows.h"
#include "audit/Verify.h"
#include "audit/VerifyRows.h"
#include "db/DbError.h"
#include "db/Quoting.h"
#include "flagging/Decision.h"
#include "flagging/Names.h"
#include "flagging/Segment.h"

#include <map>
#include <set>

namespace brenvik::audit {

namespace {

namespace flag = flagging::names::flag;
using rows::Expected;
using rows::Row;

QString pairText(const db::Value& client, const db::Value& scrip) {
    return (client.isNull() ? QStringLiteral("NULL") : client.toText()) + QLatin1Char('/') +
           (scrip.isNull() ? QStringLiteral("NULL") : scrip.toText());
}

// One staged row as the staging step's selection gives it from the snapshot.
struct Staged {
    QString date;
    QString type; // brokerage type: NN or DL
    db::Decimal quantity = 0;
    db::Decimal rated =
        0; // SUM(TRN_MKTRATE*ABS(TRN_QTY)): the staged market rate is 0 or NULL when this is 0
};

struct StagedPair {
    bool nullKey = false;
    // Keyed by date, type and side, as the walk takes a pair's legs.
    std::map<std::tuple<QString, QString, int>, Staged> rows; // date, type, side
};

// The rows of both tables in one read ordered by client and scrip, so that each pair comes whole: the
// staged rows (with a 1 in their last column) and the snapshot's trades of clients in the client master
// (a 0). Only one pair is held at a time.
const char pairsQuery[] =
    "select TRN_CLIENTCD, TRN_SCRIP, TRN_DATE, TRN_SETTNO, TRN_SLNO, TRN_QTY, JDFLAG1, TRN_MKTRATE, "
    "TRN_NETRATE, rowid, 1 from SYSADM.TRN_JDFLAG2 union all "
    "select T.TRN_CLIENTCD, T.TRN_SCRIP, T.TRN_DATE, T.TRN_BROKTYPE, NULL, T.TRN_QTY, NULL, T.TRN_MKTRATE, "
    "NULL, NULL, 0 from SYSADM.TRNMAST_GREEK T, SYSADM.partymst p where T.trn_clientcd=par_code "
    "order by 1, 2";
constexpr int pairsColumns = 11;

// The staging step's selection for one pair: per trade date, brokerage type and side, the summed quantity
// of its trades.
void stageTrade(const std::vector<db::Value>& trade, StagedPair& pair, bool& staged) {
    const QString type = trade[3].toText();
    const db::Decimal quantity = rows::numberOrZero(trade[5]);
    if (trade[5].isNull() || quantity == 0 ||
        (type != QLatin1String(flag::NN) && type != QLatin1String(flag::DL)))
        return;
    staged = true;
    pair.nullKey = trade[0].isNull() || trade[1].isNull();
    Staged& row = pair.rows[{trade[2].toText(), type, quantity < 0 ? 1 : 0}];
    row.date = trade[2].toText();
    row.type = type;
    row.quantity += quantity;
    if (!trade[7].isNull())
        row.rated += trade[7].toNumber() * boost::multiprecision::abs(quantity);
}

// The marking and the walk over one pair's staged rows: the rows and remainder rows the run leaves.
std::vector<Expected> replayPair(const StagedPair& pair) {
    std::vector<Expected> expected;
    db::Decimal sum = 0;
    for (const auto& [_, row] : pair.rows) {
        expected.push_back({rows::stagedId(row.date, row.type, row.quantity),
                            row.date,
                            row.type,
                            false,
                            row.quantity,
                            row.type == QLatin1String(flag::NN) ? QString::fromLatin1(flag::NN) : QString(),
                            {}});
        sum += row.quantity;
    }
    if (pair.nullKey) // never named in a statement: the marking matches none of it, the pairs step skips it
        return expected;
    if (sum == 0) {
        for (Expected& row : expected)
            row.flag = QString::fromLatin1(flag::DL);
        return expected;
    }
    // The legs: the unflagged (type DL) rows in trade-date order, one per date and side; a buy whose staged
    // market rate is 0 or NULL counts in no total.
    const flagging::Segment segment = flagging::cashSegment();
    std::vector<Expected*> legRows;
    std::vector<flagging::RowRead> reads;
    std::size_t i = 0;
    for (const auto& [_, row] : pair.rows) {
        Expected& e = expected[i++];
        if (row.type != QLatin1String(flag::DL))
            continue;
        legRows.push_back(&e);
        reads.push_back({row.quantity, segment.rateZeroBuysCount || row.rated != 0});
    }
    if (legRows.empty())
        return expected; // only 'NN' rows: never listed
    const QString offset = QString::fromLatin1(segment.flags.offset);
    const QString open = QString::fromLatin1(segment.flags.open);
    const flagging::GroupInputs legs = flagging::inputsOf(reads);
    const flagging::GroupFates fates = flagging::fatesOf(legs.inputs, flagging::decideMatch(legs.inputs));
    std::vector<Expected> remainders;
    const auto apply = [&](const std::vector<std::size_t>& rowsOfLegs,
                           const std::vector<flagging::LegFate>& legFates) {
        for (std::size_t k = 0; k < rowsOfLegs.size(); ++k) {
            Expected& leg = *legRows[rowsOfLegs[k]];
            switch (legFates[k].fate) {
            case flagging::Fate::Cut:
                leg.quantity = fates.cut->matchedPart;
                leg.id = rows::stagedId(leg.date, leg.kind, leg.quantity);
                leg.flag = offset;
                remainders.push_back({{}, leg.date, {}, true, fates.cut->excess, open, {}});
                break;
            case flagging::Fate::Offset:
                leg.flag = offset;
                break;
            case flagging::Fate::Open:
                leg.flag = open;
                break;
            case flagging::Fate::Untouched:
                break;
            }
        }
    };
    apply(legs.buyRows, fates.buys);
    apply(legs.sellRows, fates.sells);
    expected.insert(expected.end(), remainders.begin(), remainders.end());
    return expected;
}

Row stagedRow(const std::vector<db::Value>& r) {
    Row row;
    row.rowId = r[9];
    row.date = r[2].toText();
    row.serial = r[4];
    row.remainder = r[4].isNull() || rows::numberOrZero(r[4]) != 0;
    row.kind = row.remainder ? QString() : r[3].toText();
    row.quantity = rows::numberOrZero(r[5]);
    row.flag = r[6];
    row.id = rows::stagedId(row.date, row.kind, row.quantity);
    row.copied.assign(r.begin() + 7, r.begin() + 9);
    return row;
}

// A pair's rows against what the replay of its staging gives (none: the pair was never staged). Its
// remainder rows' differences go to 'remainders', reported after every pair's others.
void checkPair(const QString& pair, const std::vector<Row>& table, const StagedPair* staging, bool complete,
               const std::set<QString>& shared, VerifyReport& report, std::vector<Difference>& remainders) {
    std::vector<const Row*> rowsFound, legs;
    for (const Row& row : table)
        rowsFound.push_back(&row);
    const std::vector<Expected> expected = staging ? replayPair(*staging) : std::vector<Expected>{};
    ++report.groupsChecked;
    report.rowsChecked += rowsFound.size();
    rows::compareQuantities(pair, rowsFound, expected, report.differences);
    for (const Row* row : rowsFound)
        if (row->remainder || row->kind != QLatin1String(flag::NN))
            legs.push_back(row);
    const bool nullKey = staging && staging->nullKey;
    const bool untouched = !nullKey && rows::checkFlaggedTogether(pair, legs, complete, report.differences);
    if (!(untouched && !complete)) // else not reached by a run that stopped
        rows::compareGroup(pair, rowsFound, expected, report.differences);
    rows::checkRemainders(pair, rowsFound, shared, remainders);
}

// The staging a run started from, as its own rows give it back: each staged row with the remainder rows
// cut from it added back (a remainder continues the row of type DL of its date, side and rates). A staged
// market rate of 0 or NULL is a buy the cash buy total leaves out.
StagedPair stagingOf(const std::vector<Row>& table, bool nullKey) {
    StagedPair pair;
    pair.nullKey = nullKey;
    std::vector<db::Decimal> quantities;
    for (const Row& row : table)
        quantities.push_back(row.remainder ? db::Decimal(0) : row.quantity);
    for (const Row& remainder : table) {
        if (!remainder.remainder)
            continue;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Row& row = table[i];
            if (!row.remainder && row.kind == QLatin1String(flag::DL) && row.date == remainder.date &&
                (row.quantity.is_zero() || row.side() == remainder.side()) &&
                row.copied == remainder.copied) {
                quantities[i] += remainder.quantity;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        if (row.remainder)
            continue;
        Staged& staged = pair.rows[{row.date, row.kind, quantities[i] < 0 ? 1 : 0}];
        staged.date = row.date;
        staged.type = row.kind;
        staged.quantity += quantities[i];
        staged.rated = rows::numberOrZero(row.copied[0]);
    }
    return pair;
}

} // namespace

VerifyReport verifyCashStaging(db::Connection& connection, const CashHistory& history,
                               VerifyProgress* progress) {
    VerifyReport report;
    try {
        const QString staging = QString::fromLatin1(flagging::names::stagingTable);
        db::ResultSet tags = connection.query(
            QStringLiteral("select distinct REPDATE from SYSADM.TRN_JDFLAG2 where TRN_SLNO = 0"));
        const QString tag = tags.isEOF() ? QString() : tags.field(0).toText();
        const std::size_t stagedRows = static_cast<std::size_t>(
            connection.query(QStringLiteral("select count(*) from SYSADM.TRN_JDFLAG2")).field(0).toNumber());
        const CashRunEnd end = cashRunEnd(connection, tag, stagedRows, history);
        const bool complete = end.reached;
        report.note = end.note;
        if (end.difference)
            report.differences.push_back(*end.difference);
        const std::set<QString> shared = rows::sharedSerials(connection, staging, QStringLiteral("TRN_SLNO"),
                                                             QStringLiteral(" and TRN_SLNO <> 0"));

        std::vector<Difference> remainders; // reported after every pair's other differences
        GroupCounter counter(
            connection,
            QStringLiteral("select count(*) from (select distinct TRN_CLIENTCD, TRN_SCRIP from "
                           "SYSADM.TRN_JDFLAG2) pairs"),
            progress);
        GroupedRows pairs(connection, QString::fromLatin1(pairsQuery), 2, pairsColumns);
        std::vector<Row> table;
        StagedPair snapshot;
        bool staged = false;
        // The snapshot's trades are folded into the staging they make as they come: a pair of a few
        // hundred thousand trades is held as its staged rows only.
        const auto take = [&](const std::vector<db::Value>& row) {
            if (row[10].toNumber() == 0)
                stageTrade(row, snapshot, staged);
            else
                table.push_back(stagedRow(row));
        };
        for (;;) {
            snapshot = {};
            staged = false;
            table.clear();
            if (!pairs.eachOfNext(take))
                break;
            counter.next();
            if (table.empty() && !staged)
                continue; // trades the staging leaves out
            checkPair(pairText(pairs.key()[0], pairs.key()[1]), table, staged ? &snapshot : nullptr, complete,
                      shared, report, remainders);
        }
        counter.finish();
        report.differences.insert(report.differences.end(), remainders.begin(), remainders.end());
    } catch (util::Failure& error) {
        error.addContext(QStringLiteral("checking SYSADM.TRN_JDFLAG2 against SYSADM.TRNMAST_GREEK"));
        throw;
    }
    return report;
}

VerifyReport verifyCashArchive(db::Connection& connection, const QString& table, VerifyProgress* progress) {
    VerifyReport report;
    try {
        const QString& name = db::requireTableName(table);
        const std::set<QString> shared = rows::sharedSerials(connection, name, QStringLiteral("TRN_SLNO"),
                                                             QStringLiteral(" and TRN_SLNO <> 0"));
        std::vector<Difference> remainders; // reported after every pair's other differences
        GroupCounter counter(
            connection,
            QStringLiteral("select count(*) from (select distinct TRN_CLIENTCD, TRN_SCRIP from "
                           "SYSADM.") +
                name + QStringLiteral(") pairs"),
            progress);
        GroupedRows pairs(
            connection,
            QStringLiteral("select TRN_CLIENTCD, TRN_SCRIP, TRN_DATE, TRN_SETTNO, TRN_SLNO, TRN_QTY, "
                           "JDFLAG1, TRN_MKTRATE, TRN_NETRATE, rowid, 1 from SYSADM.") +
                name + QStringLiteral(" order by 1, 2"),
            2, pairsColumns);
        std::vector<std::vector<db::Value>> group;
        std::size_t size = 0;
        std::vector<Row> rows;
        while (pairs.next(group, size)) {
            counter.next();
            rows.clear();
            for (std::size_t i = 0; i < size; ++i)
                rows.push_back(stagedRow(group[i]));
            // An archive is written only by a run that reached its end.
            const StagedPair staging = stagingOf(rows, group[0][0].isNull() || group[0][1].isNull());
            checkPair(pairText(group[0][0], group[0][1]), rows, &staging, true, shared, report, remainders);
        }
        counter.finish();
        report.differences.insert(report.differences.end(), remainders.begin(), remainders.end());
    } catch (db::DbError& error) {
        error.addContext(QStringLiteral("checking the archive table SYSADM.") + table);
        throw;
    }
    return report;
}

} // namespace brenvik::audit
