/*
 * Sums quantities per group, one row at a time, in a hash map keyed by a single text packed from
 * the key columns. add() counts each row twice, once under its side and once under its flag, as
 * magnitudes, so the flag sums of a group together equal its buys plus sells. take() removes a
 * group as it returns it and rest() gives what is still held, so every row must be added before
 * the first take(): a later row of a taken group would start it again from zero.
 */
#include "audit/GroupFigures.h"

#include "audit/VerifyRows.h"
#include "db/DbError.h"
#include "flagging/Names.h"

#include <algorithm>
#include <limits>

namespace brenvik::audit {

namespace {

// NULL before any text, then the texts in order: the same order on every engine and database.
bool keyBefore(const std::vector<db::Value>& a, const std::vector<db::Value>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].isNull() != b[i].isNull())
            return a[i].isNull();
        if (a[i].isNull())
            continue;
        const int order = QString::compare(a[i].toText(), b[i].toText());
        if (order != 0)
            return order < 0;
    }
    // Equal as far as both go, the key with fewer columns comes first.
    return a.size() < b.size();
}

} // namespace

FlagKind flagKindOf(const db::Value& flag) {
    namespace names = flagging::names::flag;
    if (flag.isNull())
        return FlagKind::Unflagged;
    const QString text = flag.toText();
    if (text == QLatin1String(names::DL))
        return FlagKind::DL;
    if (text == QLatin1String(names::SP))
        return FlagKind::SP;
    if (text == QLatin1String(names::NN))
        return FlagKind::NN;
    return FlagKind::Other;
}

void GroupFigures::Sums::add(std::size_t at, const db::Value& quantity, bool negate) {
    const qint64* whole = quantity.integer();
    qint64 sum = 0;
    // The smallest 64-bit value has no positive counterpart, so it can't be negated here. On
    // overflow the result lands in the local 'sum' and whole[at] keeps its old value; only this
    // quantity then goes to 'exact', so one total may be split over both.
    if (whole && *whole != std::numeric_limits<qint64>::min() &&
        !__builtin_add_overflow(this->whole[at], negate ? -*whole : *whole, &sum)) {
        this->whole[at] = sum;
        return;
    }
    if (!exact)
        exact = std::make_unique<std::array<db::Decimal, sums>>();
    const db::Decimal value = rows::numberOrZero(quantity);
    (*exact)[at] += negate ? -value : value;
}

// Each column as "N" (NULL) or "T", its length, ":" and its text: one text per key, read back as it was.
QString GroupFigures::keyOf(const std::vector<db::Value>& key) {
    QString text;
    for (const db::Value& value : key) {
        if (value.isNull()) {
            text += QLatin1Char('N');
            continue;
        }
        const QString column = value.toText();
        // NULL and "AB" give "NT2:AB". The length in front lets a column hold 'N', 'T' or ':'
        // itself without two keys running together.
        text += QLatin1Char('T') + QString::number(column.size()) + QLatin1Char(':') + column;
    }
    return text;
}

std::vector<db::Value> GroupFigures::keyFrom(const QString& text) {
    std::vector<db::Value> key;
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] == QLatin1Char('N')) {
            key.emplace_back();
            ++at;
            continue;
        }
        // In "NT2:AB" the second column starts at 1 with its colon at 3: the size is 2, the text
        // is read from 4, and the next column would start at 6.
        const qsizetype colon = text.indexOf(QLatin1Char(':'), at);
        const qsizetype size = text.mid(at + 1, colon - at - 1).toLongLong();
        key.push_back(db::Value::text(text.mid(colon + 1, size)));
        at = colon + 1 + size;
    }
    return key;
}

GroupFigures::Group GroupFigures::groupOf(const QString& key, const Sums& sums) {
    const auto value = [&sums](std::size_t at) {
        return db::Decimal(sums.whole[at]) + (sums.exact ? (*sums.exact)[at] : db::Decimal(0));
    };
    Group group{keyFrom(key), value(0), value(1), {}};
    // The flag sums follow the two sides in the order of FlagKind, here and in add(), so the
    // enum's order and this offset of 2 must change together.
    for (std::size_t kind = 0; kind < group.flags.of.size(); ++kind)
        group.flags.of[kind] = value(2 + kind);
    return group;
}

GroupFigures::GroupFigures(int keyColumns)
    : keyColumns_(keyColumns) {}

void GroupFigures::add(const std::vector<db::Value>& row) {
    if (row.size() < static_cast<std::size_t>(keyColumns_ + 2))
        throw db::DbError(QStringLiteral("The quantities of the groups read %1 columns, not %2")
                              .arg(row.size())
                              .arg(keyColumns_ + 2));
    key_.assign(row.begin(), row.begin() + keyColumns_);
    Sums& group = groups_[keyOf(key_)];
    const db::Value& quantity = row[keyColumns_ + 1];
    const qint64* whole = quantity.integer();
    // A quantity of zero counts as a buy.
    const bool sell = whole ? *whole < 0 : rows::numberOrZero(quantity) < 0;
    // With -5 under DL, 5 is added to sum 1 (sells) and to sum 3 (DL).
    group.add(sell ? 1 : 0, quantity, sell);
    group.add(2 + static_cast<std::size_t>(flagKindOf(row[keyColumns_])), quantity, sell);
}

std::optional<GroupFigures::Group> GroupFigures::take(const std::vector<db::Value>& key) {
    if (auto node = groups_.extract(keyOf(key)))
        return groupOf(node.key(), node.mapped());
    return std::nullopt;
}

std::vector<GroupFigures::Group> GroupFigures::rest() const {
    std::vector<Group> left;
    left.reserve(groups_.size());
    for (const auto& [key, sums] : groups_)
        left.push_back(groupOf(key, sums));
    // The hash map has no order of its own; sorting makes the list the same from run to run.
    std::sort(left.begin(), left.end(),
              [](const Group& a, const Group& b) { return keyBefore(a.key, b.key); });
    return left;
}

} // namespace brenvik::audit
