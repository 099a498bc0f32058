/*
 * Walks a RowStream while holding just the current row, which each step overwrites, so a field's
 * reference lasts only until the next MoveNext.
 */
#include "db/RowStream.h"

#include "db/DbError.h"

namespace brenvik::db {

StreamedResult::StreamedResult(std::unique_ptr<RowStream> stream)
    : stream_(std::move(stream)) {
    // Fetches the first row at once, so a failing read throws from the constructor.
    MoveNext();
}

const Value& StreamedResult::field(int position) const {
    if (atEnd_)
        throw DbError(QStringLiteral("No current row: the result is at its end"));
    if (position < 0 || static_cast<std::size_t>(position) >= row_.size())
        throw DbError(QStringLiteral("No field %1 in a result of %2 columns").arg(position).arg(row_.size()));
    return row_[static_cast<std::size_t>(position)];
}

void StreamedResult::MoveNext() {
    if (!atEnd_)
        atEnd_ = !stream_->next(row_);
}

} // namespace brenvik::db
