/*
 * Stores each leg's date and rate by rowid in one of two places: a compact sorted vector where the
 * rowid is a number and its parts fit the small fields, a hash for the rest. add() chooses the
 * place, sort() orders the vector, and find() looks in the vector first and then in the hash. The
 * vector's search relies on that order, so sort() must come between the last add() and the first
 * find().
 */
#include "audit/LegDetails.h"

#include "db/DbError.h"

#include <algorithm>
#include <limits>

namespace brenvik::audit {

bool nonZeroRate(const QString& rate) {
    return std::any_of(rate.begin(), rate.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

std::optional<quint16> LegDetails::dateNumber(const QString& date) {
    if (const auto it = dateNumbers_.find(date); it != dateNumbers_.end())
        return it->second;
    // Numbers run from 0 to 65535, so the 65537th distinct date gets none; dates already known are
    // still found above.
    if (dates_.size() > std::numeric_limits<quint16>::max())
        return std::nullopt;
    const auto number = static_cast<quint16>(dates_.size());
    dates_.push_back(date);
    dateNumbers_.emplace(date, number);
    return number;
}

void LegDetails::add(const std::vector<db::Value>& row) {
    if (row.size() < 3)
        throw db::DbError(QStringLiteral("The legs' details read %1 columns, not 3").arg(row.size()));
    const QString rowId = row[0].toText();
    const QString date = row[1].toText();
    const QString rate = row[2].toText();
    bool numbered = false;
    const qlonglong number = rowId.toLongLong(&numbered);
    const QByteArray rateText = rate.toUtf8();
    // The length must fit 16 bits and the end of the rate's text in the buffer 32 bits, or the row
    // goes to the hash.
    const bool fits = rateText.size() <= std::numeric_limits<quint16>::max() &&
                      rates_.size() + rateText.size() <= std::numeric_limits<quint32>::max();
    const std::optional<quint16> dateAt = numbered && fits ? dateNumber(date) : std::nullopt;
    if (!dateAt) {
        // A rowid already in the hash keeps its first detail.
        named_.emplace(rowId, flagging::LegDetail{date, rate});
        return;
    }
    numbered_.push_back(
        {number, static_cast<quint32>(rates_.size()), static_cast<quint16>(rateText.size()), *dateAt});
    // Appended only after the entry is made, because the entry's offset is the buffer's length
    // before its own text.
    rates_ += rateText;
}

void LegDetails::sort() {
    const auto byRowId = [](const Numbered& a, const Numbered& b) { return a.rowId < b.rowId; };
    if (!std::is_sorted(numbered_.begin(), numbered_.end(), byRowId))
        std::sort(numbered_.begin(), numbered_.end(), byRowId);
}

// The rowids of a table come close to evenly spread: the search starts where the number would be if they
// were, and widens from there until it holds the number, a few steps instead of a search of the whole.
std::vector<LegDetails::Numbered>::const_iterator LegDetails::near(qlonglong rowId) const {
    const auto before = [](const Numbered& entry, qlonglong key) { return entry.rowId < key; };
    const qlonglong first = numbered_.front().rowId;
    const qlonglong last = numbered_.back().rowId;
    // Beyond this point the rowid lies strictly between the ends, so the division below is never
    // by zero. The vector must not be empty, which find() checks.
    if (rowId <= first || rowId >= last)
        return std::lower_bound(numbered_.begin(), numbered_.end(), rowId, before);
    const auto size = static_cast<qsizetype>(numbered_.size());
    // With rowids 1 to 1001 and no gaps, 501 gives 500 / 1000 * 1000 = 500, exactly its index.
    const auto guess =
        static_cast<qsizetype>(static_cast<double>(rowId - first) / double(last - first) * double(size - 1));
    // The step doubles before it is used, so each side widens by 32, 64, 128 and so on. It stops
    // once the range [low, high) is sure to hold the rowid if the vector has it.
    qsizetype low = guess, high = guess + 1, step = 16;
    while (low > 0 && numbered_[low].rowId > rowId)
        low = std::max<qsizetype>(0, low - (step *= 2));
    step = 16;
    while (high < size && numbered_[high - 1].rowId < rowId)
        high = std::min(size, high + (step *= 2));
    return std::lower_bound(numbered_.begin() + low, numbered_.begin() + high, rowId, before);
}

std::optional<flagging::LegDetail> LegDetails::find(const QString& rowId) const {
    bool numbered = false;
    const qlonglong number = rowId.toLongLong(&numbered);
    if (numbered && !numbered_.empty()) {
        const auto it = near(number);
        if (it != numbered_.end() && it->rowId == number) {
            return flagging::LegDetail{dates_[it->date],
                                       QString::fromUtf8(rates_.constData() + it->rateOffset, it->rateSize)};
        }
    }
    // Numeric rowids are looked up here too, since add() puts those that did not fit the vector in
    // the hash.
    const auto it = named_.find(rowId);
    return it == named_.end() ? std::nullopt : std::optional(it->second);
}

} // namespace brenvik::audit
