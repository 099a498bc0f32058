#include "audit/FlaggedAlone.h"
#include "audit/GroupedRows.h"
#include "audit/Verify.h"
#include "audit/VerifyRows.h"
#include "db/DbError.h"
#include "db/Quoting.h"
#include "flagging/Decision.h"
#include "flagging/Names.h"
#include "flagging/Segment.h"

#include <algorithm>
#include <map>
#include <set>

namespace brenvik::audit {

namespace {

using rows::Expected;
using rows::Row;

// A leg of a contract as it stood before the run: its row with the remainder rows cut from it joined back.
struct Leg {
    const Row* row;
    db::Decimal quantity;
    bool cut;
};

// Same-date legs came in the order the database returned them. The replay takes them in an order that
// agrees with their flags (offset whole, then the cut one, then open), which is an order the walk could
// have taken; only a leg flagged against the rules then still differs.
int tieRank(const Leg& leg) {
    if (leg.cut)
        return 1;
    if (leg.row->flag.isNull())
        return 3;
    static const QString offset = QString::fromLatin1(flagging::contractSegment().flags.offset);
    return leg.row->flag.toText() == offset ? 0 : 2;
}

// Every row of the table, ordered by contract, trade date and row, so that each contract comes whole.
QString contractsQuery(const QString& table) {
    return QStringLiteral(
               "select clientcode, securityname, OPTIONTYPE, STRIKEPRICE, trade_date, trn_slno, trn_qty, "
               "JDFLAG1, tradeprice, netprice, SYMBOL, EXPIRYDATE, INSTRUMENT_TYPE, ordERno, trADENO, "
               "orgclientid, rowid from SYSADM.") +
           table + QStringLiteral(" order by 1, 2, 3, 4, 5, 17");
}
constexpr int contractColumns = 17;

Row contractRow(const std::vector<db::Value>& r, std::size_t index) {
    Row row;
    row.rowId = r[16];
    row.date = r[4].toText();
    row.serial = r[5];
    row.quantity = rows::numberOrZero(r[6]);
    row.flag = r[7];
    row.copied.assign(r.begin() + 8, r.begin() + 16);
    row.id = QString::number(index);
    return row;
}

QString contractText(const std::vector<db::Value>& r, bool& nullKey) {
    QStringList key;
    nullKey = false;
    for (int i = 0; i < 4; ++i) {
        key.append(r[i].isNull() ? QStringLiteral("NULL") : r[i].toText());
        nullKey = nullKey || r[i].isNull();
    }
    return key.join(QLatin1Char('/'));
}

// A remainder row shares every copied column, the date and the side with a row of its contract that has a
// lower serial number: the split draws its numbers from the sequence, after those already in the table.
std::map<const Row*, std::vector<const Row*>> findRemainders(std::vector<Row>& contract) {
    std::map<std::tuple<QString, int, QString>, std::vector<Row*>> alike;
    for (Row& row : contract)
        if (!row.quantity.is_zero() && !row.serial.isNull())
            alike[{row.date, static_cast<int>(row.side()), rows::copiedText(row)}].push_back(&row);
    std::map<const Row*, std::vector<const Row*>> cutRows;
    for (auto& [_, rows] : alike) {
        if (rows.size() < 2)
            continue;
        std::sort(rows.begin(), rows.end(),
                  [](const Row* a, const Row* b) { return a->serial.toNumber() < b->serial.toNumber(); });
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i]->serial.toNumber() == rows[0]->serial.toNumber())
                continue;
            rows[i]->remainder = true;
            cutRows[rows[0]].push_back(rows[i]);
        }
    }
    return cutRows;
}

std::vector<Expected> replayContract(const std::vector<const Row*>& rows,
                                     const std::map<const Row*, std::vector<const Row*>>& cutRows) {
    std::vector<Leg> buys, sells;
    std::vector<const Row*> noQuantity;
    for (const Row* row : rows) {
        if (row->remainder)
            continue;
        Leg leg{row, row->quantity, false};
        if (const auto it = cutRows.find(row); it != cutRows.end()) {
            leg.cut = true;
            for (const Row* remainder : it->second)
                leg.quantity += remainder->quantity;
        }
        if (leg.quantity.is_zero())
            noQuantity.push_back(row);
        else
            (leg.quantity > 0 ? buys : sells).push_back(leg);
    }
    const auto byDate = [](const Leg& a, const Leg& b) {
        return std::tuple(a.row->date, tieRank(a), rows::numberOrZero(a.row->serial)) <
               std::tuple(b.row->date, tieRank(b), rows::numberOrZero(b.row->serial));
    };
    std::stable_sort(buys.begin(), buys.end(), byDate);
    std::stable_sort(sells.begin(), sells.end(), byDate);
    // The legs in the order the walk takes them: the buys, then the sells.
    std::vector<const Leg*> legs;
    std::vector<flagging::RowRead> reads;
    for (const std::vector<Leg>* side : {&buys, &sells})
        for (const Leg& leg : *side) {
            legs.push_back(&leg);
            reads.push_back({leg.quantity, true});
        }
    const flagging::GroupInputs inputs = flagging::inputsOf(reads);
    const flagging::GroupFates fates = flagging::fatesOf(inputs.inputs, flagging::decideMatch(inputs.inputs));
    const flagging::GroupFlags codes = flagging::contractSegment().flags;
    const auto flagOf = [&codes](flagging::Fate fate) {
        switch (fate) {
        case flagging::Fate::Offset:
        case flagging::Fate::Cut:
            return QString::fromLatin1(codes.offset);
        case flagging::Fate::Open:
            return QString::fromLatin1(codes.open);
        case flagging::Fate::Untouched:
            break;
        }
        return QString();
    };

    std::vector<Expected> expected;
    const auto apply = [&](const std::vector<std::size_t>& legsOfSide,
                           const std::vector<flagging::LegFate>& legFates) {
        for (std::size_t k = 0; k < legsOfSide.size(); ++k) {
            const Leg& leg = *legs[legsOfSide[k]];
            if (legFates[k].fate == flagging::Fate::Cut) {
                expected.push_back({leg.row->id,
                                    leg.row->date,
                                    {},
                                    false,
                                    fates.cut->matchedPart,
                                    flagOf(flagging::Fate::Cut),
                                    {}});
                expected.push_back(
                    {{}, leg.row->date, {}, true, fates.cut->excess, flagOf(flagging::Fate::Open), {}});
            } else {
                expected.push_back(
                    {leg.row->id, leg.row->date, {}, false, leg.quantity, flagOf(legFates[k].fate), {}});
            }
        }
    };
    apply(inputs.buyRows, fates.buys);
    apply(inputs.sellRows, fates.sells);
    // Rows of quantity 0 or NULL are in neither list: the whole-contract rules flag them, a walk does not,
    // and the next call on the contract (which lists it for them) does.
    std::optional<QString> later;
    if (fates.noQuantity == flagging::Fate::Untouched)
        later = flagOf(flagging::noQuantityNextCall());
    for (const Row* row : noQuantity)
        expected.push_back({row->id, row->date, {}, false, 0, flagOf(fates.noQuantity), later});
    return expected;
}

} // namespace

VerifyReport verifyContractTable(db::Connection& connection, const QString& table,
                                 const ContractHistory& history, VerifyProgress* progress) {
    VerifyReport report;
    try {
        const QString& name = db::requireTableName(table);
        const std::set<QString> shared =
            rows::sharedSerials(connection, name, QStringLiteral("trn_slno"), {});
        std::vector<Difference> remainders; // reported after every contract's other differences
        GroupCounter counter(connection,
                             QStringLiteral("select count(*) from (select distinct clientcode, securityname, "
                                            "OPTIONTYPE, STRIKEPRICE from SYSADM.") +
                                 name + QStringLiteral(") contracts"),
                             progress);
        GroupedRows contracts(connection, contractsQuery(name), 4, contractColumns);
        std::vector<std::vector<db::Value>> group;
        std::size_t size = 0;
        std::vector<Row> rows;
        std::vector<const Row*> found, legs;
        std::size_t unflagged = 0, nullKeys = 0;
        rows::UncheckedDates unchecked;
        while (contracts.next(group, size)) {
            counter.next();
            bool nullKey = false;
            const QString contract = contractText(group[0], nullKey);
            rows.clear();
            for (std::size_t i = 0; i < size; ++i)
                rows.push_back(contractRow(group[i], i));
            const auto cutRows = findRemainders(rows);
            found.clear();
            for (const Row& row : rows)
                found.push_back(&row);
            rows::checkRemainders(contract, found, shared, remainders);
            if (nullKey) {
                ++nullKeys; // never named in a statement
                continue;
            }
            ++report.groupsChecked;
            report.rowsChecked += found.size();
            // A row of no quantity is no leg: it is not half of anything.
            legs.clear();
            bool anyFlagged = false;
            for (const Row* row : found) {
                anyFlagged = anyFlagged || !row->flag.isNull();
                if (!row->quantity.is_zero())
                    legs.push_back(row);
            }
            if (!anyFlagged) {
                ++unflagged; // not flagged yet
                continue;
            }
            rows::checkFlaggedTogether(contract, legs, false, report.differences);
            rows::checkByHistory(
                contract, found, history,
                [&cutRows](const std::vector<const Row*>& walked) { return replayContract(walked, cutRows); },
                report.differences, unchecked);
        }
        counter.finish();
        report.differences.insert(report.differences.end(), remainders.begin(), remainders.end());
        report.notChecked = rows::uncheckedLines(name, unchecked);
        report.note =
            QStringLiteral("%1 contracts not flagged yet, %2 with a NULL key column; both left as they are.")
                .arg(unflagged)
                .arg(nullKeys);
    } catch (util::Failure& error) {
        error.addContext(QStringLiteral("checking the contracts of SYSADM.") + table);
        throw;
    }
    return report;
}

} // namespace brenvik::audit
