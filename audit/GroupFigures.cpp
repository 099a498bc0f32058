#include "audit/GroupFigures.h"

#include "audit/ReportWriter.h"
#include "audit/VerifyRows.h"
#include "db/DbError.h"
#include "flagging/Names.h"

#include <algorithm>

namespace brenvik::audit {

namespace {

db::Decimal sumOf(const FlagQuantities& quantities) {
    db::Decimal total = 0;
    for (const db::Decimal& quantity : quantities.of)
        total += quantity;
    return total;
}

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

db::Decimal GroupFigures::Group::buyTotal() const {
    return sumOf(buys);
}

db::Decimal GroupFigures::Group::sellTotal() const {
    return sumOf(sells);
}

bool GroupFigures::Group::onlyUnder(FlagKind kind) const {
    return under(kind) == buyTotal() + sellTotal();
}

GroupFigures::GroupFigures(int keyColumns)
    : keyColumns_(keyColumns) {}

void GroupFigures::add(const std::vector<db::Value>& row) {
    if (row.size() < static_cast<std::size_t>(keyColumns_ + 2))
        throw db::DbError(QStringLiteral("The quantities of the groups read %1 columns, not %2")
                              .arg(row.size())
                              .arg(keyColumns_ + 2));
    key_.assign(row.begin(), row.begin() + keyColumns_);
    Group& group = groups_[GroupRows::keyText(key_)];
    if (group.key.empty())
        group.key = key_;
    const db::Decimal quantity = rows::numberOrZero(row[keyColumns_ + 1]);
    const FlagKind kind = flagKindOf(row[keyColumns_]);
    if (quantity > 0)
        group.buys[kind] += quantity;
    else
        group.sells[kind] -= quantity;
}

std::optional<GroupFigures::Group> GroupFigures::take(const std::vector<db::Value>& key) {
    if (auto node = groups_.extract(GroupRows::keyText(key)))
        return std::move(node.mapped());
    return std::nullopt;
}

std::vector<GroupFigures::Group> GroupFigures::rest() const {
    std::vector<Group> left;
    left.reserve(groups_.size());
    for (const auto& [_, group] : groups_)
        left.push_back(group);
    std::sort(left.begin(), left.end(),
              [](const Group& a, const Group& b) { return keyBefore(a.key, b.key); });
    return left;
}

} // namespace brenvik::audit
