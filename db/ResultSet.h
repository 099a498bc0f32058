#pragma once

#include "db/Value.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace brenvik::db {

// The rows of one query, read in full when it was opened: later statements on the same tables do not
// change what it shows. Starts on the first row; an empty result is at its end and at its start at once.
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(QStringList columns, std::vector<std::vector<Value>> rows);

    bool isEOF() const { return current_ >= rows_.size(); }
    bool isBOF() const { return rows_.empty(); }
    bool isEmpty() const { return rows_.empty(); }

    // Fields of the current row, by zero-based position or by column name (any letter case).
    const Value& field(int position) const;
    const Value& field(const QString& columnName) const;

    void MoveNext();

    const QStringList& columns() const { return columns_; }
    std::size_t rowCount() const { return rows_.size(); }
    const std::vector<std::vector<Value>>& rows() const { return rows_; }

private:
    QStringList columns_;
    std::vector<std::vector<Value>> rows_;
    std::size_t current_ = 0;
};

} // namespace brenvik::db
