#pragma once

#include "db/Connection.h"
#include "db/Value.h"

#include <QString>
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

private:
    bool sameKey(const std::vector<db::Value>& row) const;

    db::StreamedResult result_;
    int keyColumns_;
    int columns_;
};

} // namespace brenvik::audit
