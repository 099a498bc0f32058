#include "db/ResultSet.h"

#include "db/DbError.h"

namespace brenvik::db {

ResultSet::ResultSet(QStringList columns, std::vector<std::vector<Value>> rows)
    : columns_(std::move(columns))
    , rows_(std::move(rows)) {}

const Value& ResultSet::field(int position) const {
    if (isEOF())
        throw DbError(QStringLiteral("No current row: the result is at its end"));
    if (position < 0 || position >= columns_.size())
        throw DbError(
            QStringLiteral("No field %1 in a result of %2 columns").arg(position).arg(columns_.size()));
    return rows_[current_][static_cast<std::size_t>(position)];
}

const Value& ResultSet::field(const QString& columnName) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(columnName, Qt::CaseInsensitive) == 0)
            return field(i);
    throw DbError(QStringLiteral("No field named %1 in the result").arg(columnName));
}

void ResultSet::MoveNext() {
    if (current_ < rows_.size())
        ++current_;
}

} // namespace brenvik::db
