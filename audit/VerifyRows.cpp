#include "audit/VerifyRows.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace brenvik::audit {

QString differenceText(const Difference& d) {
    QString text = d.check + QStringLiteral(": ") + d.group;
    if (!d.row.isEmpty())
        text += QStringLiteral(", ") + d.row;
    return text + QStringLiteral(": expected ") + d.expected + QStringLiteral(", found ") + d.found;
}

} // namespace brenvik::audit

namespace brenvik::audit::rows {

namespace {

QString quantityAndFlag(const db::Decimal& quantity, const QString& flag) {
    return db::decimalText(quantity) + QLatin1Char(' ') + (flag.isEmpty() ? QStringLiteral("NULL") : flag);
}

QString flagOf(const Row& row) {
    return row.flag.isNull() ? QString() : row.flag.toText();
}

Side sideOf(const db::Decimal& quantity) {
    return quantity < 0 ? Side::Sell : Side::Buy;
}

} // namespace

QString stagedId(const QString& date, const QString& kind, const db::Decimal& quantity) {
    // A leg cut to a matched part of 0 no longer shows its side.
    const QString side = quantity.is_zero() ? QStringLiteral("zero") : sideText(sideOf(quantity));
    return date + QLatin1Char('|') + kind + QLatin1Char('|') + side;
}

db::Decimal numberOrZero(const db::Value& value) {
    return value.isNull() ? db::Decimal(0) : value.toNumber();
}

QString sideText(Side side) {
    return side == Side::Buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

namespace {

// Nothing, or a time of midnight (" 00:00:00", "T00:00:00", with zero fractions).
bool isMidnight(QStringView rest) {
    if (rest.isEmpty())
        return true;
    if (rest.size() < 9 || (rest[0] != u' ' && rest[0] != u'T') || rest.mid(1, 8) != u"00:00:00")
        return false;
    return std::all_of(rest.begin() + 9, rest.end(), [](QChar c) { return c == u'.' || c == u'0'; });
}

} // namespace

// Read by hand, not by a pattern: it is asked once per leg of a run.
QString dateText(const QString& stored) {
    const bool isoDate = stored.size() >= 10 && stored[4] == u'-' && stored[7] == u'-';
    if (!isoDate || !isMidnight(QStringView(stored).mid(10)))
        return stored;
    QString text(10, QLatin1Char('-'));
    for (const auto& [to, from, size] : {std::tuple{0, 8, 2}, std::tuple{3, 5, 2}, std::tuple{6, 0, 4}})
        std::copy_n(stored.cbegin() + from, size, text.begin() + to);
    return text;
}

QString flagText(const db::Value& flag) {
    return flag.isNull() ? QStringLiteral("NULL") : flag.toText();
}

QString rowText(const QString& date, Side side, const QString& kind, bool remainder) {
    QString text = dateText(date) + QLatin1Char(' ') + sideText(side);
    if (!kind.isEmpty())
        text += QStringLiteral(" of type ") + kind;
    if (remainder)
        text += QStringLiteral(", remainder row");
    return text;
}

void compareGroup(const QString& group, const std::vector<const Row*>& found,
                  const std::vector<Expected>& expected, std::vector<Difference>& differences) {
    std::map<QString, const Expected*> expectedRows;
    std::map<std::pair<QString, int>, std::multiset<QString>> expectedRemainders, foundRemainders;
    for (const Expected& e : expected) {
        const int side = static_cast<int>(sideOf(e.quantity));
        if (e.remainder)
            expectedRemainders[{e.date, side}].insert(quantityAndFlag(e.quantity, e.flag));
        else
            expectedRows[e.id] = &e;
    }
    std::set<QString> seen;
    for (const Row* row : found) {
        const int side = static_cast<int>(row->side());
        if (row->remainder) {
            foundRemainders[{row->date, side}].insert(quantityAndFlag(row->quantity, flagOf(*row)));
            continue;
        }
        const QString& key = row->id;
        const QString where = rowText(row->date, row->side(), row->kind, false);
        const auto it = expectedRows.find(key);
        if (it == expectedRows.end() || !seen.insert(key).second) {
            differences.push_back({QStringLiteral("flags"), group, where, QStringLiteral("no such row"),
                                   quantityAndFlag(row->quantity, flagOf(*row))});
            continue;
        }
        const Expected& e = *it->second;
        const QString got = quantityAndFlag(row->quantity, flagOf(*row));
        const QString wanted = quantityAndFlag(e.quantity, e.flag);
        const QString instead = e.orFlag ? quantityAndFlag(e.quantity, *e.orFlag) : QString();
        if (wanted != got && instead != got)
            differences.push_back({QStringLiteral("flags"), group, where,
                                   e.orFlag ? wanted + QStringLiteral(" or ") + instead : wanted, got});
    }
    for (const auto& [key, e] : expectedRows)
        if (!seen.count(key))
            differences.push_back({QStringLiteral("flags"), group,
                                   rowText(e->date, sideOf(e->quantity), e->kind, false),
                                   quantityAndFlag(e->quantity, e->flag), QStringLiteral("no such row")});
    std::set<std::pair<QString, int>> remainderKeys;
    for (const auto& [key, _] : expectedRemainders)
        remainderKeys.insert(key);
    for (const auto& [key, _] : foundRemainders)
        remainderKeys.insert(key);
    for (const auto& key : remainderKeys) {
        const QStringList wanted(expectedRemainders[key].begin(), expectedRemainders[key].end());
        const QStringList got(foundRemainders[key].begin(), foundRemainders[key].end());
        if (wanted != got)
            differences.push_back(
                {QStringLiteral("flags"), group, rowText(key.first, static_cast<Side>(key.second), {}, true),
                 wanted.isEmpty() ? QStringLiteral("no remainder row") : wanted.join(QStringLiteral("; ")),
                 got.isEmpty() ? QStringLiteral("no remainder row") : got.join(QStringLiteral("; "))});
    }
}

void compareQuantities(const QString& group, const std::vector<const Row*>& found,
                       const std::vector<Expected>& expected, std::vector<Difference>& differences) {
    std::map<std::pair<QString, int>, std::pair<db::Decimal, db::Decimal>> sums; // expected, found
    for (const Expected& e : expected)
        sums[{e.date, static_cast<int>(sideOf(e.quantity))}].first += e.quantity;
    for (const Row* row : found)
        sums[{row->date, static_cast<int>(row->side())}].second += row->quantity;
    for (const auto& [key, sum] : sums)
        if (sum.first != sum.second)
            differences.push_back(
                {QStringLiteral("quantity"), group,
                 dateText(key.first) + QLatin1Char(' ') + sideText(static_cast<Side>(key.second)),
                 db::decimalText(sum.first), db::decimalText(sum.second)});
}

bool checkFlaggedTogether(const QString& group, const std::vector<const Row*>& legs, bool complete,
                          std::vector<Difference>& differences) {
    std::size_t unflagged = 0;
    for (const Row* leg : legs)
        unflagged += leg->flag.isNull() ? 1 : 0;
    if (unflagged == 0 || legs.empty())
        return false;
    if (unflagged < legs.size()) {
        differences.push_back({QStringLiteral("half-flagged"),
                               group,
                               {},
                               QStringLiteral("every leg flagged, or none"),
                               QStringLiteral("%1 of %2 legs unflagged").arg(unflagged).arg(legs.size())});
        return false;
    }
    if (complete)
        differences.push_back({QStringLiteral("unflagged"),
                               group,
                               {},
                               QStringLiteral("flagged by the complete run"),
                               QStringLiteral("%1 legs unflagged").arg(legs.size())});
    return true;
}

void checkRemainders(const std::vector<Row>& table, std::vector<Difference>& differences) {
    std::map<QString, int> serials;
    std::set<std::tuple<QString, QString, int, QString>> cutFrom; // group, date, side, copied columns
    for (const Row& row : table) {
        if (!row.serial.isNull())
            ++serials[row.serial.toText()];
        if (row.remainder)
            continue;
        cutFrom.insert({row.group, row.date, static_cast<int>(row.side()), row.copiedFrom});
        if (row.quantity.is_zero()) // cut to nothing: it continues on either side
            cutFrom.insert({row.group, row.date, static_cast<int>(Side::Sell), row.copiedFrom});
    }
    for (const Row& row : table) {
        if (!row.remainder)
            continue;
        const QString where = rowText(row.date, row.side(), {}, true);
        const QString serial = row.serial.isNull() ? QStringLiteral("NULL") : row.serial.toText();
        if (row.serial.isNull() || numberOrZero(row.serial) == 0 || serials[serial] > 1)
            differences.push_back({QStringLiteral("remainder"), row.group, where,
                                   QStringLiteral("a fresh serial number of its own"),
                                   QStringLiteral("serial number %1").arg(serial)});
        if (!cutFrom.count({row.group, row.date, static_cast<int>(row.side()), row.copiedFrom}))
            differences.push_back({QStringLiteral("remainder"), row.group, where,
                                   QStringLiteral("continues a row of its pair"),
                                   QStringLiteral("no row of that date, side and rates")});
    }
}

} // namespace brenvik::audit::rows
