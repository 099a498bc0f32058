/*
 * Compares the rows read from a flagged table with the rows expected of it, one group at a time,
 * and words what differs. The comparing functions share no state: each appends to the list of
 * differences its caller passes in, so they can be run one after another on the same group. Rows
 * are matched by the date as stored, and dateText rewrites it only for display. sharedSerials is
 * the one function that queries the database; its result must be at hand before checkRemainders is
 * called.
 */
#include "audit/VerifyRows.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace brenvik::audit {

// With a row and rowids the text reads, for example, "quantity: G, 01-04-2022 buy: expected 100,
// found 90 (rowid 7)".
QString differenceText(const Difference& d) {
    QString text = d.check + QStringLiteral(": ") + d.group;
    if (!d.row.isEmpty())
        text += QStringLiteral(", ") + d.row;
    text += QStringLiteral(": expected ") + d.expected + QStringLiteral(", found ") + d.found;
    if (!d.rows.isEmpty())
        text += QStringLiteral(" (") + d.rows + QLatin1Char(')');
    return text;
}

} // namespace brenvik::audit

namespace brenvik::audit::rows {

namespace {

QString quantityAndFlag(const db::Decimal& quantity, const QString& flag) {
    return db::decimalText(quantity) + QLatin1Char(' ') + (flag.isEmpty() ? QStringLiteral("NULL") : flag);
}

// NULL becomes an empty string, which quantityAndFlag writes as NULL again. The comparisons below
// therefore do not tell a NULL flag from an empty one.
QString flagOf(const Row& row) {
    return row.flag.isNull() ? QString() : row.flag.toText();
}

// Zero counts as a buy, so code that meets a leg cut to nothing has to allow for its lost sign.
Side sideOf(const db::Decimal& quantity) {
    return quantity < 0 ? Side::Sell : Side::Buy;
}

} // namespace

// A quantity of -50 on 2022-04-01 with kind X gives "2022-04-01|X|sell". The date goes in as it is
// stored, so both sides of a comparison must use the same form.
QString stagedId(const QString& date, const QString& kind, const db::Decimal& quantity) {
    // A leg cut to a matched part of 0 no longer shows its side.
    const QString side = quantity.is_zero() ? QStringLiteral("zero") : sideText(sideOf(quantity));
    return date + QLatin1Char('|') + kind + QLatin1Char('|') + side;
}

// The result serves as a key. The bar after each value keeps "a","bc" apart from "ab","c", and the
// control character keeps NULL apart from an empty text.
QString copiedText(const Row& row) {
    QString text;
    for (const db::Value& value : row.copied) {
        text += value.isNull() ? QStringLiteral("\x01") : value.toText();
        text += QLatin1Char('|');
    }
    return text;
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
    // The length is tested first, so the indexed reads stay within the text; " 00:00:00" is
    // exactly 9 characters long.
    if (rest.size() < 9 || (rest[0] != u' ' && rest[0] != u'T') || rest.mid(1, 8) != u"00:00:00")
        return false;
    // Starts behind the seconds: ".000" passes, while ".5" is a real time and fails.
    return std::all_of(rest.begin() + 9, rest.end(), [](QChar c) { return c == u'.' || c == u'0'; });
}

} // namespace

// Read by hand, not by a pattern: it is asked once per leg of a run.
QString dateText(const QString& stored) {
    // Only the length and the two dashes are tested. A text of another form, or a date with a time
    // other than midnight, is returned unchanged, so no time of day is lost from a message.
    const bool isoDate = stored.size() >= 10 && stored[4] == u'-' && stored[7] == u'-';
    if (!isoDate || !isMidnight(QStringView(stored).mid(10)))
        return stored;
    QString text(10, QLatin1Char('-'));
    // Each triple is target, source and length: day, month, year. "2022-04-01" becomes
    // "01-04-2022", the dashes at positions 2 and 5 being left over from the fill.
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

namespace {

// A remainder row's quantity and flag, compared by value: the text is made only for a difference.
using Remainder = std::pair<db::Decimal, QString>;

QString remaindersText(const std::vector<Remainder>& remainders) {
    if (remainders.empty())
        return QStringLiteral("no remainder row");
    QStringList texts;
    for (const auto& [quantity, flag] : remainders)
        texts.append(quantityAndFlag(quantity, flag));
    // Sorting makes the wording independent of the order in which the rows were read. It sorts
    // text, so "100 A" comes before "20 A".
    texts.sort();
    return texts.join(QStringLiteral("; "));
}

} // namespace

// With 23 rows the first 20 are named, followed by "and 3 more"; serial numbers are given only for
// remainder rows among those 20. No rows give an empty text, for which differenceText leaves out
// the brackets.
QString rowsText(const std::vector<const Row*>& rows) {
    // A contract may have thousands of rows on one date and side: the first of them name it.
    constexpr std::size_t named = 20;
    QStringList ids, serials;
    for (std::size_t i = 0; i < rows.size() && i < named; ++i) {
        ids.append(rows[i]->rowId.toText());
        if (rows[i]->remainder)
            serials.append(flagText(rows[i]->serial));
    }
    if (ids.isEmpty())
        return {};
    QString text = (ids.size() == 1 ? QStringLiteral("rowid ") : QStringLiteral("rowids ")) +
                   ids.join(QStringLiteral(", "));
    if (rows.size() > named)
        text += QStringLiteral(" and %1 more").arg(rows.size() - named);
    if (!serials.isEmpty())
        text += QStringLiteral(", trn_slno ") + serials.join(QStringLiteral(", "));
    return text;
}

// Rows that are not remainders are matched one to one by id. Remainder rows have no such match
// here and are compared as a collection per date and side, so which of them is which does not
// matter.
void compareGroup(const QString& group, const std::vector<const Row*>& found,
                  const std::vector<Expected>& expected, std::vector<Difference>& differences) {
    std::map<QString, const Expected*> expectedRows;
    std::map<std::pair<QString, int>, std::pair<std::vector<Remainder>, std::vector<Remainder>>>
        remainders; // expected, found
    std::map<std::pair<QString, int>, std::vector<const Row*>> remainderRows;
    // Ids must be unique among the expected rows that are not remainders, since a later one
    // replaces an earlier one in the map. The map points into expected, which must stay unchanged
    // meanwhile.
    for (const Expected& e : expected) {
        const int side = static_cast<int>(sideOf(e.quantity));
        if (e.remainder)
            remainders[{e.date, side}].first.push_back({e.quantity, e.flag});
        else
            expectedRows[e.id] = &e;
    }
    std::set<QString> seen;
    for (const Row* row : found) {
        const int side = static_cast<int>(row->side());
        const QString flag = flagOf(*row);
        if (row->remainder) {
            remainders[{row->date, side}].second.push_back({row->quantity, flag});
            remainderRows[{row->date, side}].push_back(row);
            continue;
        }
        const QString& key = row->id;
        const auto it = expectedRows.find(key);
        // The id is marked as seen only if it is expected. A second row with the same id fails the
        // insert and is reported too, so a duplicated row cannot hide behind its twin.
        if (it == expectedRows.end() || !seen.insert(key).second) {
            differences.push_back(
                {QStringLiteral("flags"), group, rowText(row->date, row->side(), row->kind, false),
                 QStringLiteral("no such row"), quantityAndFlag(row->quantity, flag), rowsText({row})});
            continue;
        }
        const Expected& e = *it->second;
        // The quantity must agree in either case, but where orFlag is set one of two flags will
        // do.
        if (e.quantity == row->quantity && (e.flag == flag || (e.orFlag && *e.orFlag == flag)))
            continue;
        const QString wanted = quantityAndFlag(e.quantity, e.flag);
        differences.push_back(
            {QStringLiteral("flags"), group, rowText(row->date, row->side(), row->kind, false),
             e.orFlag ? wanted + QStringLiteral(" or ") + quantityAndFlag(e.quantity, *e.orFlag) : wanted,
             quantityAndFlag(row->quantity, flag), rowsText({row})});
    }
    // What was expected and not met in the table. There is no row to name, so the last field stays
    // empty.
    for (const auto& [key, e] : expectedRows)
        if (!seen.count(key))
            differences.push_back({QStringLiteral("flags"),
                                   group,
                                   rowText(e->date, sideOf(e->quantity), e->kind, false),
                                   quantityAndFlag(e->quantity, e->flag),
                                   QStringLiteral("no such row"),
                                   {}});
    // Once both lists are sorted, equality means the same quantities and flags the same number of
    // times: 50 A, 20 B equals 20 B, 50 A, but not 50 A alone. A date and side found in just one
    // of the lists is compared with an empty one.
    for (auto& [key, both] : remainders) {
        auto& [wanted, got] = both;
        std::sort(wanted.begin(), wanted.end());
        std::sort(got.begin(), got.end());
        if (wanted != got)
            differences.push_back(
                {QStringLiteral("flags"), group, rowText(key.first, static_cast<Side>(key.second), {}, true),
                 remaindersText(wanted), remaindersText(got), rowsText(remainderRows[key])});
    }
}

// Remainder rows are summed with the rest, so a leg of 100 cut to 60 with a remainder of 40 still
// totals 100. This finds quantity lost or added by a cut whatever the flags say.
void compareQuantities(const QString& group, const std::vector<const Row*>& found,
                       const std::vector<Expected>& expected, std::vector<Difference>& differences) {
    std::map<std::pair<QString, int>, std::pair<db::Decimal, db::Decimal>> sums; // expected, found
    std::map<std::pair<QString, int>, std::vector<const Row*>> rowsOf;
    for (const Expected& e : expected)
        sums[{e.date, static_cast<int>(sideOf(e.quantity))}].first += e.quantity;
    for (const Row* row : found) {
        sums[{row->date, static_cast<int>(row->side())}].second += row->quantity;
        rowsOf[{row->date, static_cast<int>(row->side())}].push_back(row);
    }
    for (const auto& [key, sum] : sums)
        if (sum.first != sum.second)
            differences.push_back(
                {QStringLiteral("quantity"), group,
                 dateText(key.first) + QLatin1Char(' ') + sideText(static_cast<Side>(key.second)),
                 db::decimalText(sum.first), db::decimalText(sum.second), rowsText(rowsOf[key])});
}

// Returns true only when there are legs and none is flagged. Of 3 legs, 1 unflagged is reported as
// half-flagged and gives false; 3 unflagged give true, with a difference only if the run was
// complete.
bool checkFlaggedTogether(const QString& group, const std::vector<const Row*>& legs, bool complete,
                          std::vector<Difference>& differences) {
    std::vector<const Row*> unflaggedLegs;
    for (const Row* leg : legs)
        if (leg->flag.isNull())
            unflaggedLegs.push_back(leg);
    const std::size_t unflagged = unflaggedLegs.size();
    if (unflagged == 0 || legs.empty())
        return false;
    if (unflagged < legs.size()) {
        differences.push_back({QStringLiteral("half-flagged"),
                               group,
                               {},
                               QStringLiteral("every leg flagged, or none"),
                               QStringLiteral("%1 of %2 legs unflagged").arg(unflagged).arg(legs.size()),
                               rowsText(unflaggedLegs)});
        return false;
    }
    if (complete)
        differences.push_back({QStringLiteral("unflagged"),
                               group,
                               {},
                               QStringLiteral("flagged by the complete run"),
                               QStringLiteral("%1 legs unflagged").arg(legs.size()),
                               rowsText(legs)});
    return true;
}

std::set<QString> sharedSerials(db::Connection& connection, const QString& table, const QString& column,
                                const QString& where) {
    // The text in where directly follows "is not null", so it must be empty or begin with its own
    // " and". Duplicates are counted over all rows it admits, not within one group.
    db::ResultSet result = connection.query(QStringLiteral("select %1 from SYSADM.%2 where %1 is not null%3 "
                                                           "group by %1 having count(*) > 1")
                                                .arg(column, table, where));
    std::set<QString> shared;
    for (; !result.isEOF(); result.MoveNext())
        shared.insert(result.field(0).toText());
    return shared;
}

// Checks where a remainder row comes from and its serial number, not its quantity or flag. One row
// can give two differences, one for each test.
void checkRemainders(const QString& group, const std::vector<const Row*>& rows,
                     const std::set<QString>& shared, std::vector<Difference>& differences) {
    // Leaves early for a group without remainder rows, which saves building the copied text of
    // each of its rows.
    if (std::none_of(rows.begin(), rows.end(), [](const Row* row) { return row->remainder; }))
        return;
    std::set<std::tuple<QString, int, QString>> cutFrom; // date, side, copied columns
    for (const Row* row : rows) {
        if (row->remainder)
            continue;
        const QString copied = copiedText(*row);
        cutFrom.insert({row->date, static_cast<int>(row->side()), copied});
        // A zero quantity has lost its sign, so the sell side is entered beside the row's own;
        // otherwise the remainder of a sell leg cut to 0 would seem to continue nothing.
        if (row->quantity.is_zero()) // cut to nothing: it continues on either side
            cutFrom.insert({row->date, static_cast<int>(Side::Sell), copied});
    }
    for (const Row* row : rows) {
        if (!row->remainder)
            continue;
        const QString where = rowText(row->date, row->side(), {}, true);
        const QString serial = row->serial.isNull() ? QStringLiteral("NULL") : row->serial.toText();
        // Three things rule a serial number out: NULL, 0, or use by more than one row. The lookup
        // in shared works on text, so both sides must come from toText.
        if (row->serial.isNull() || numberOrZero(row->serial) == 0 || shared.count(serial))
            differences.push_back({QStringLiteral("remainder"), group, where,
                                   QStringLiteral("a fresh serial number of its own"),
                                   QStringLiteral("serial number %1").arg(serial), rowsText({row})});
        // A buy remainder of 40 passes if some buy row of the same date holds the same copied
        // columns, whatever that row's quantity.
        if (!cutFrom.count({row->date, static_cast<int>(row->side()), copiedText(*row)}))
            differences.push_back({QStringLiteral("remainder"), group, where,
                                   QStringLiteral("continues a row of its pair"),
                                   QStringLiteral("no row of that date, side and rates"), rowsText({row})});
    }
}

} // namespace brenvik::audit::rows
