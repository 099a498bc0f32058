#pragma once

#include "db/Value.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace brenvik::db {

// The values bound to one prepared statement for a batch: one row of values per execution, every row as
// wide as the statement has parameter markers ('?').
class BoundRows {
public:
    explicit BoundRows(std::size_t width)
        : width_(width) {}

    void add(std::initializer_list<Value> row) { values_.insert(values_.end(), row.begin(), row.end()); }
    void add(const std::vector<Value>& row) { values_.insert(values_.end(), row.begin(), row.end()); }
    void clear() { values_.clear(); }

    std::size_t width() const { return width_; }
    std::size_t size() const { return width_ == 0 ? 0 : values_.size() / width_; }
    bool empty() const { return values_.empty(); }
    const Value& at(std::size_t row, std::size_t column) const { return values_[row * width_ + column]; }

    // Puts the rows in the order of one column's values (NULL first, numbers before texts), keeping the
    // order of rows that tie. Rows written in the order of their row identifiers touch the table's pages
    // in order.
    void sortBy(std::size_t column);

private:
    std::size_t width_;
    std::vector<Value> values_;
};

} // namespace brenvik::db
