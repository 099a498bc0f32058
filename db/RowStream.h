#pragma once

#include "db/Value.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace brenvik::db {

// A query result read row by row as it is walked, never held in full: for results too large to keep.
// The rows are read from the database as the walk reaches them, so statements sent on the same
// connection meanwhile may change rows not reached yet; a caller writes only rows it has passed.
class RowStream {
public:
    virtual ~RowStream() = default;
    // Reads the next row into 'row' (as wide as the result); false at the end. Throws DbError.
    virtual bool next(std::vector<Value>& row) = 0;
};

// A streamed result with the walk of a result set: starts on its first row, isEOF() at its end.
class StreamedResult {
public:
    explicit StreamedResult(std::unique_ptr<RowStream> stream);

    bool isEOF() const { return atEnd_; }
    const Value& field(int position) const;
    void MoveNext();

private:
    std::unique_ptr<RowStream> stream_;
    std::vector<Value> row_;
    bool atEnd_ = false;
};

} // namespace brenvik::db
