#pragma once

#include "audit/Verify.h"
#include "db/Connection.h"
#include "db/Value.h"

#include <QString>
#include <functional>
#include <vector>

namespace brenvik::audit {

// A query's rows read as they are walked, one group at a time: the rows whose first 'keyColumns' columns
// are equal (NULL equal to NULL) come together because the query orders by them. Only one group is held,
// so a check over a whole table takes memory in step with its largest group, not with the table.
class GroupedRows {
public:
    GroupedRows(db::Connection& connection, const QString& sql, int keyColumns, int columns);

    // The next group's rows, each as wide as the result; false at the end. The vectors' storage is reused.
    bool next(std::vector<std::vector<db::Value>>& group, std::size_t& size);
    // The next group's rows handed to 'take' one by one as they are read, none held after it returns (the
    // row's storage is reused): for a check that can fold a group's rows as they come, so that even a
    // group of hundreds of thousands of rows takes no more memory than one. False at the end.
    bool eachOfNext(const std::function<void(const std::vector<db::Value>& row)>& take);
    // The key columns of the group read last.
    const std::vector<db::Value>& key() const { return key_; }

private:
    bool sameKey() const;

    db::StreamedResult result_;
    int keyColumns_;
    int columns_;
    std::vector<db::Value> key_;
    std::vector<db::Value> row_;
};

// Tells a check's progress as its groups come: the count of groups, read up front by its own query where
// progress is wanted, then each group done. The count is of the flagged table's groups: one only the
// snapshot has is checked without moving the count past its total.
class GroupCounter {
public:
    GroupCounter(db::Connection& connection, const QString& countQuery, VerifyProgress* progress);
    void next();   // a group is about to be checked
    void finish(); // every group is checked

private:
    VerifyProgress* progress_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

} // namespace brenvik::audit
