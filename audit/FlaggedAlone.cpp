/*
 * Checks a contract's flags when some of its dates may have been flagged alone instead of in the
 * whole table's walk. checkByHistory sorts the dates by what the run log says, compares the
 * whole-table dates with a replay and hands the others to checkFlaggedAlone, which works from the
 * date's totals without a replay. Where the log knows nothing, dates that fit only a flagging
 * alone are gathered across contracts, and uncheckedLines turns them into text. Remainder rows
 * must be marked before either check.
 */
#include "audit/FlaggedAlone.h"

#include "flagging/Segment.h"

#include <algorithm>
#include <set>

namespace brenvik::audit::rows {

namespace {

QString quantityAndFlag(const db::Decimal& quantity, const QString& flag) {
    return db::decimalText(quantity) + QLatin1Char(' ') + (flag.isEmpty() ? QStringLiteral("NULL") : flag);
}

QString whereOf(const Row& row) {
    return rowText(dateText(row.date), row.side(), row.kind, row.remainder);
}

// A NULL flag is read as an empty string, so passing an empty flag means the row is expected to be
// unflagged.
void expectFlag(const QString& contract, const Row& row, const QString& flag,
                std::vector<Difference>& differences) {
    const QString found = row.flag.isNull() ? QString() : row.flag.toText();
    if (found != flag)
        differences.push_back({QStringLiteral("flags"), contract, whereOf(row),
                               quantityAndFlag(row.quantity, flag), quantityAndFlag(row.quantity, found),
                               rowsText({&row})});
}

} // namespace

// Expects the rows of one contract on one date. Which legs of the larger side were offset depends
// on the order the walk took them, which the rows do not tell, so that side is judged by its total
// and the other row by row.
void checkFlaggedAlone(const QString& contract, const std::vector<const Row*>& rows,
                       std::vector<Difference>& differences) {
    const flagging::GroupFlags codes = flagging::contractSegment().flags;
    const QString offset = QString::fromLatin1(codes.offset);
    const QString open = QString::fromLatin1(codes.open);
    std::vector<const Row*> buys, sells, noQuantity;
    db::Decimal buyTotal = 0, sellTotal = 0;
    for (const Row* row : rows) {
        if (row->quantity > 0) {
            buys.push_back(row);
            buyTotal += row->quantity;
        } else if (row->quantity < 0) {
            sells.push_back(row);
            sellTotal -= row->quantity;
        } else {
            noQuantity.push_back(row);
        }
    }
    // The whole-date rules flag every row of the date, those of no quantity included.
    const auto everyRow = [&](const QString& flag) {
        for (const Row* row : rows)
            expectFlag(contract, *row, flag, differences);
    };
    // True when just one side has rows. This must come before the totals: otherwise rows of no
    // quantity would be expected unflagged instead of open. With neither side present both totals
    // are 0, and the equal-totals rule below expects offset.
    if (buys.empty() != sells.empty()) {
        everyRow(open);
        return;
    }
    if (buyTotal == sellTotal) {
        everyRow(offset);
        return;
    }
    const bool buysLarger = buyTotal > sellTotal;
    // The totals differ from here on, so the larger side has at least one row and its front()
    // below is valid.
    const std::vector<const Row*>& larger = buysLarger ? buys : sells;
    const db::Decimal target = buysLarger ? sellTotal : buyTotal;
    for (const Row* row : buysLarger ? sells : buys)
        expectFlag(contract, *row, offset, differences);
    // Unlike the two whole-date cases above, a walk leaves rows of no quantity unflagged.
    for (const Row* row : noQuantity)
        expectFlag(contract, *row, QString(), differences);
    db::Decimal offsetTotal = 0;
    std::vector<db::Decimal> offsetRemainders;
    for (const Row* row : larger) {
        const QString flag = row->flag.isNull() ? QString() : row->flag.toText();
        const db::Decimal quantity = boost::multiprecision::abs(row->quantity);
        if (flag == offset) {
            offsetTotal += quantity;
            if (row->remainder)
                offsetRemainders.push_back(quantity);
        } else if (flag != open) {
            // A row with neither code is reported here and left out of the offset total, so the
            // total below can give a second difference.
            differences.push_back({QStringLiteral("flags"), contract, whereOf(*row),
                                   quantityAndFlag(row->quantity, offset) + QStringLiteral(" or ") +
                                       quantityAndFlag(row->quantity, open),
                                   quantityAndFlag(row->quantity, flag), rowsText({row})});
        }
    }
    // Offset up to the target exactly, or beyond it by the remainder row of the leg the walk cut there.
    const db::Decimal excess = offsetTotal - target;
    // Buys of 100 and 50 against sells of 120 give a target of 120: the 50 is cut into 20 offset
    // and a remainder of 30. With the remainder open the offset total is 120 and the excess 0;
    // with it offset too, the total is 150 and the excess of 30 equals that remainder. An excess
    // of 10 would match neither and be reported.
    if (excess == 0 ||
        std::find(offsetRemainders.begin(), offsetRemainders.end(), excess) != offsetRemainders.end())
        return;
    const QString side = sideText(buysLarger ? Side::Buy : Side::Sell);
    differences.push_back(
        {QStringLiteral("flags"), contract,
         QStringLiteral("%1 %2s flagged %3").arg(dateText(larger.front()->date), side, offset),
         QStringLiteral("%1, the other side's total, or that and the remainder row of the leg cut there")
             .arg(db::decimalText(target)),
         db::decimalText(offsetTotal), rowsText(larger)});
}

namespace {

// Dates are compared as dateText gives them, so the date passed in must be in that form.
std::vector<const Row*> onDate(const std::vector<const Row*>& rows, const QString& date) {
    std::vector<const Row*> dated;
    for (const Row* row : rows)
        if (dateText(row->date) == date)
            dated.push_back(row);
    return dated;
}

std::vector<Expected> expectedOnDate(const std::vector<Expected>& expected, const QString& date) {
    std::vector<Expected> dated;
    for (const Expected& row : expected)
        if (dateText(row.date) == date)
            dated.push_back(row);
    return dated;
}

} // namespace

void checkByHistory(const QString& contract, const std::vector<const Row*>& found,
                    const ContractHistory& history, const WholeReplay& replay,
                    std::vector<Difference>& differences, UncheckedDates& unchecked) {
    std::set<QString> dates;
    for (const Row* row : found)
        dates.insert(dateText(row->date));
    // Per date: flagged alone, and whether its rows took part in the whole table's walk.
    std::map<QString, bool> alone;
    for (const QString& date : dates)
        if (const auto it = history.datesFlaggedAlone.find(date); it != history.datesFlaggedAlone.end())
            alone.insert(*it);
    // A date flagged alone still feeds the replay if its rows took part in the whole walk, since
    // their quantities affect how the other dates' legs were matched. Its own replayed rows are
    // dropped further down.
    std::vector<const Row*> walked;
    for (const Row* row : found)
        if (const auto it = alone.find(dateText(row->date)); it == alone.end() || it->second)
            walked.push_back(row);
    const std::vector<Expected> expected = replay(walked);
    if (!history.known) {
        // A date the replay does not give, that a flagging of it alone does: which one flagged it is not
        // known, so its differences stand and the date is named.
        for (const QString& date : dates) {
            const std::vector<const Row*> rows = onDate(found, date);
            // Both lists are trials and are thrown away; the differences that stand come from the
            // compareGroup call after this block. A date is named only if it fails the whole-table
            // replay and passes as flagged alone.
            std::vector<Difference> asWhole, asAlone;
            compareGroup(contract, rows, expectedOnDate(expected, date), asWhole);
            checkFlaggedAlone(contract, rows, asAlone);
            if (asWhole.empty() || !asAlone.empty())
                continue;
            // The entry is made on first use and grows with each contract, so the caller passes
            // the same map for the whole table.
            UncheckedDate& left = unchecked[date];
            left.contracts.append(contract);
            left.rows += rows.size();
        }
    }
    // Dates flagged alone are left out of both the found and the replayed rows; dropping them from
    // one list only would leave rows without a counterpart.
    std::vector<const Row*> compared;
    std::vector<Expected> replayed;
    for (const Row* row : found)
        if (!alone.count(dateText(row->date)))
            compared.push_back(row);
    for (const Expected& row : expected)
        if (!alone.count(dateText(row.date)))
            replayed.push_back(row);
    compareGroup(contract, compared, replayed, differences);
    for (const auto& [date, _] : alone)
        checkFlaggedAlone(contract, onDate(found, date), differences);
}

QStringList uncheckedLines(const QString& table, const UncheckedDates& unchecked) {
    QStringList lines;
    for (const auto& [date, left] : unchecked) {
        // Up to five contracts are named, while the counts cover them all: seven contracts give
        // five names, "..." and the number 7. The names go in with the last arg call, so a percent
        // sign in one is not taken for a marker.
        QStringList named = left.contracts.mid(0, 5);
        if (left.contracts.size() > 5)
            named.append(QStringLiteral("..."));
        lines.append(
            QStringLiteral("Could not check %1 rows of %2 in %3 contracts of SYSADM.%4 (%5): they "
                           "are as a flagging of that date alone (--date) leaves them, not as the "
                           "whole table's, and the run log has no run of that table on this database "
                           "to say which flagged them; their differences from the whole table's "
                           "replay are listed.")
                .arg(left.rows)
                .arg(date)
                .arg(left.contracts.size())
                .arg(table, named.join(QStringLiteral(", "))));
    }
    return lines;
}

} // namespace brenvik::audit::rows
