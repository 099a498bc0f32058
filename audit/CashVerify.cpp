#include "audit/Verify.h"
#include "audit/VerifyRows.h"
#include "db/DbError.h"
#include "flagging/Decision.h"
#include "flagging/Names.h"
#include "flagging/Segment.h"
#include "process/RunDates.h"
#include "process/TableExists.h"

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
    std::map<std::tuple<QString, QString, int>, Staged> rows; // date, type, side
};

// The staging step's selection, in memory: per client, scrip, trade date, brokerage type and side, the
// summed quantity of the snapshot's trades of clients in the client master.
std::map<QString, StagedPair> stageSnapshot(db::Connection& connection) {
    db::ResultSet trades = connection.query(QStringLiteral(
        "select T.TRN_CLIENTCD, T.TRN_SCRIP, T.TRN_DATE, T.TRN_BROKTYPE, T.TRN_QTY, T.TRN_MKTRATE "
        "from SYSADM.TRNMAST_GREEK T, SYSADM.partymst p where T.trn_clientcd=par_code"));
    std::map<QString, StagedPair> pairs;
    for (const auto& trade : trades.rows()) {
        const QString type = trade[3].toText();
        const db::Decimal quantity = rows::numberOrZero(trade[4]);
        if (trade[4].isNull() || quantity == 0 ||
            (type != QLatin1String(flag::NN) && type != QLatin1String(flag::DL)))
            continue;
        StagedPair& pair = pairs[pairText(trade[0], trade[1])];
        pair.nullKey = trade[0].isNull() || trade[1].isNull();
        Staged& row = pair.rows[{trade[2].toText(), type, quantity < 0 ? 1 : 0}];
        row.date = trade[2].toText();
        row.type = type;
        row.quantity += quantity;
        if (!trade[5].isNull())
            row.rated += trade[5].toNumber() * boost::multiprecision::abs(quantity);
    }
    return pairs;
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

std::vector<Row> readStaging(db::Connection& connection) {
    db::ResultSet staged = connection.query(QStringLiteral(
        "select TRN_CLIENTCD, TRN_SCRIP, TRN_DATE, TRN_SETTNO, TRN_SLNO, TRN_QTY, JDFLAG1, TRN_MKTRATE, "
        "TRN_NETRATE, REPDATE from SYSADM.TRN_JDFLAG2"));
    std::vector<Row> table;
    table.reserve(staged.rowCount());
    for (const auto& r : staged.rows()) {
        Row row;
        row.group = pairText(r[0], r[1]);
        row.nullKey = r[0].isNull() || r[1].isNull();
        row.date = r[2].toText();
        row.serial = r[4];
        row.remainder = r[4].isNull() || rows::numberOrZero(r[4]) != 0;
        row.kind = row.remainder ? QString() : r[3].toText();
        row.quantity = rows::numberOrZero(r[5]);
        row.flag = r[6];
        row.id = rows::stagedId(row.date, row.kind, row.quantity);
        row.copiedFrom = r[7].toText() + QLatin1Char('|') + r[8].toText();
        table.push_back(std::move(row));
    }
    return table;
}

// The tag every staged row carries; the archive table of its to-date is written only by a run that ended.
bool runCompleted(db::Connection& connection, const QString& tag, std::size_t stagedRows) {
    const QString toDate = tag.right(10);
    if (!process::isRunDate(toDate))
        return false;
    const QString archive = process::archiveTableName(toDate);
    if (!process::TableExists(connection, archive, QString::fromLatin1(flagging::names::schema)))
        return false;
    const db::ResultSet count = connection.query(QStringLiteral("select count(*) from SYSADM.") + archive);
    return count.field(0).toNumber() == stagedRows;
}

} // namespace

VerifyReport verifyCashStaging(db::Connection& connection, VerifyProgress* progress) {
    VerifyReport report;
    try {
        const std::vector<Row> table = readStaging(connection);
        const std::map<QString, StagedPair> snapshot = stageSnapshot(connection);
        db::ResultSet tags = connection.query(
            QStringLiteral("select distinct REPDATE from SYSADM.TRN_JDFLAG2 where TRN_SLNO = 0"));
        const QString tag = tags.isEOF() ? QString() : tags.field(0).toText();
        const bool complete = runCompleted(connection, tag, table.size());
        if (!complete)
            report.note =
                QStringLiteral("No archive table of this run: it did not reach its end, so pairs left "
                               "wholly unflagged were not checked.");

        std::map<QString, std::vector<const Row*>> found;
        for (const Row& row : table)
            found[row.group].push_back(&row);
        std::set<QString> groups;
        for (const auto& [group, _] : found)
            groups.insert(group);
        for (const auto& [group, _] : snapshot)
            groups.insert(group);
        static const std::vector<const Row*> none;
        if (progress)
            progress->groupsListed(groups.size());
        std::size_t done = 0;
        for (const QString& group : groups) {
            if (progress)
                progress->groupsDone(done++);
            const auto foundIt = found.find(group);
            const std::vector<const Row*>& rowsFound = foundIt == found.end() ? none : foundIt->second;
            const auto snapIt = snapshot.find(group);
            const std::vector<Expected> expected =
                snapIt == snapshot.end() ? std::vector<Expected>{} : replayPair(snapIt->second);
            ++report.groupsChecked;
            report.rowsChecked += rowsFound.size();
            rows::compareQuantities(group, rowsFound, expected, report.differences);
            std::vector<const Row*> legs;
            for (const Row* row : rowsFound)
                if (row->remainder || row->kind != QLatin1String(flag::NN))
                    legs.push_back(row);
            const bool nullKey = snapIt != snapshot.end() && snapIt->second.nullKey;
            const bool untouched =
                !nullKey && rows::checkFlaggedTogether(group, legs, complete, report.differences);
            if (untouched && !complete)
                continue; // not reached by a run that stopped
            rows::compareGroup(group, rowsFound, expected, report.differences);
        }
        if (progress)
            progress->groupsDone(done);
        rows::checkRemainders(table, report.differences);
    } catch (db::DbError& error) {
        error.addContext(QStringLiteral("checking SYSADM.TRN_JDFLAG2 against SYSADM.TRNMAST_GREEK"));
        throw;
    }
    return report;
}

} // namespace brenvik::audit
