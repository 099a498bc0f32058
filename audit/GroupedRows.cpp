#include "audit/GroupedRows.h"

#include <algorithm>

namespace brenvik::audit {

GroupedRows::GroupedRows(db::Connection& connection, const QString& sql, int keyColumns, int columns)
    : result_(connection.stream(sql))
    , keyColumns_(keyColumns)
    , columns_(columns) {}

bool GroupedRows::sameKey(const std::vector<db::Value>& row) const {
    for (int i = 0; i < keyColumns_; ++i)
        if (!(result_.field(i) == row[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

bool GroupedRows::next(std::vector<std::vector<db::Value>>& group, std::size_t& size) {
    size = 0;
    while (!result_.isEOF() && (size == 0 || sameKey(group.front()))) {
        if (group.size() == size)
            group.emplace_back(static_cast<std::size_t>(columns_));
        std::vector<db::Value>& row = group[size++];
        for (int i = 0; i < columns_; ++i)
            row[static_cast<std::size_t>(i)] = result_.field(i);
        result_.MoveNext();
    }
    return size > 0;
}

GroupCounter::GroupCounter(db::Connection& connection, const QString& countQuery, VerifyProgress* progress)
    : progress_(progress) {
    if (!progress_)
        return;
    total_ = static_cast<std::size_t>(connection.query(countQuery).field(0).toNumber());
    progress_->groupsListed(total_);
}

void GroupCounter::next() {
    if (!progress_)
        return;
    progress_->groupsDone(std::min(done_++, total_));
}

void GroupCounter::finish() {
    if (progress_)
        progress_->groupsDone(std::min(done_, total_));
}

} // namespace brenvik::audit
