/*
 * Sorts the bound rows by first sorting row numbers, then moving the values into a new flat vector
 * in that order. The comparisons read values_ through at(), so nothing is moved until the sort is
 * done.
 */
#include "db/BoundRows.h"

#include <algorithm>
#include <numeric>

namespace brenvik::db {

namespace {

int rank(const Value& value) {
    return value.isNull() ? 0 : value.isNumber() ? 1 : 2;
}

bool before(const Value& a, const Value& b) {
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    if (a.integer() && b.integer())
        return *a.integer() < *b.integer();
    if (a.isNumber())
        return a.toNumber() < b.toNumber();
    // Two NULLs give false both ways, so they tie.
    return a.isText() && a.toText() < b.toText();
}

} // namespace

void BoundRows::sortBy(std::size_t column) {
    std::vector<std::size_t> order(size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(at(a, column), at(b, column)); });
    std::vector<Value> sorted;
    sorted.reserve(values_.size());
    // With width 2 and order {1, 0}, this takes values_[2], [3], [0], [1].
    for (std::size_t row : order)
        for (std::size_t c = 0; c < width_; ++c)
            sorted.push_back(std::move(values_[row * width_ + c]));
    values_ = std::move(sorted);
}

} // namespace brenvik::db
