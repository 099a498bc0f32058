/*
 * Splits a query's result into groups in one forward pass, and counts groups for the progress
 * display. Each call leaves the result on the first row of the following group, or at its end, and
 * the next call starts from there. Equal keys that are not adjacent come out as separate groups.
 */
#include "audit/GroupedRows.h"

#include <algorithm>

namespace brenvik::audit {

GroupedRows::GroupedRows(db::Connection& connection, const QString& sql, int keyColumns, int columns)
    : result_(connection.stream(sql))
    , keyColumns_(keyColumns)
    , columns_(columns) {}

bool GroupedRows::sameKey() const {
    for (int i = 0; i < keyColumns_; ++i)
        if (!(result_.field(i) == key_[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

bool GroupedRows::next(std::vector<std::vector<db::Value>>& group, std::size_t& size) {
    size = 0;
    return eachOfNext([&group, &size](const std::vector<db::Value>& row) {
        // 'group' never shrinks: rows past 'size' are leftovers of an earlier, larger group, so
        // callers must go by 'size'.
        if (group.size() == size)
            group.emplace_back();
        group[size++] = row;
    });
}

bool GroupedRows::eachOfNext(const std::function<void(const std::vector<db::Value>& row)>& take) {
    if (result_.isEOF())
        return false;
    key_.clear();
    for (int i = 0; i < keyColumns_; ++i)
        key_.push_back(result_.field(i));
    row_.resize(static_cast<std::size_t>(columns_));
    do {
        for (int i = 0; i < columns_; ++i)
            row_[static_cast<std::size_t>(i)] = result_.field(i);
        take(row_);
        // The end is tested before the key, since past the last row there are no fields to
        // compare.
        result_.MoveNext();
    } while (!result_.isEOF() && sameKey());
    return true;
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
    // Reports the groups done before this one: with a total of 3 the calls report 0, 1, 2, 3, and
    // then stay at 3.
    progress_->groupsDone(std::min(done_++, total_));
}

void GroupCounter::finish() {
    if (progress_)
        progress_->groupsDone(std::min(done_, total_));
}

} // namespace brenvik::audit
