#pragma once

#include "db/Value.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

namespace brenvik::db {

// The rows of one query, read in full when it was opened: later statements on the same tables do not
// change what it shows. Starts on the first row; an empty result is at its end and at its start at once.
//
// The rows are kept packed, a tag and the bytes of each value one after the other, and the current row
// is unpacked when it is first read: a list of a million groups holds its texts, not a million rows of
// 64-byte values. A field's reference holds until the next MoveNext.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(QStringList columns)
        : columns_(std::move(columns)) {}

    // One row at the end, of as many values as there are columns.
    void append(const std::vector<Value>& row);

    bool isEOF() const { return current_ >= starts_.size(); }
    bool isBOF() const { return starts_.empty(); }
    bool isEmpty() const { return starts_.empty(); }

    // Fields of the current row, by zero-based position or by column name (any letter case).
    const Value& field(int position) const;
    const Value& field(const QString& columnName) const;

    void MoveNext();

    const QStringList& columns() const { return columns_; }
    std::size_t rowCount() const { return starts_.size(); }
    // Any row, unpacked.
    std::vector<Value> row(std::size_t index) const;

private:
    void unpack(std::size_t index, std::vector<Value>& into) const;

    QStringList columns_;
    std::vector<char> bytes_;
    std::vector<std::size_t> starts_; // where each row's values begin in bytes_
    std::vector<Decimal> decimals_;   // numbers that are not whole, by their place in the rows
    std::size_t current_ = 0;
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    mutable std::vector<Value> unpacked_;
    mutable std::size_t unpackedRow_ = none;
};

} // namespace brenvik::db
