/*
 * Packs query rows into one byte buffer and unpacks them on demand. append writes each value as a
 * tag followed by its data and notes the row's start in starts_; unpack walks the same layout
 * back, so the two must change together. field() reads through a cache of the current row, whereas
 * row() unpacks any row into a fresh vector and leaves that cache alone.
 */
#include "db/ResultSet.h"

#include "db/DbError.h"

#include <cstring>

namespace brenvik::db {

namespace {

enum Tag : char { Null, Integer, ShortText, LongText, Number };

// Uses memcpy because values land at unaligned offsets; T must be trivially copyable.
template <typename T> void put(std::vector<char>& bytes, const T& value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

template <typename T> T take(const char*& from) {
    T value;
    std::memcpy(&value, from, sizeof(T));
    from += sizeof(T);
    return value;
}

} // namespace

void ResultSet::append(const std::vector<Value>& row) {
    // No value count is stored per row: unpack reads columns_.size() values, so a shorter row
    // would make it run on into the next one.
    if (row.size() != static_cast<std::size_t>(columns_.size()))
        throw DbError(QStringLiteral("A row of %1 values for a result of %2 columns")
                          .arg(row.size())
                          .arg(columns_.size()));
    starts_.push_back(bytes_.size());
    for (const Value& value : row) {
        if (value.isNull()) {
            bytes_.push_back(Null);
        } else if (const qint64* whole = value.integer()) {
            bytes_.push_back(Integer);
            put(bytes_, *whole);
        } else if (value.isText()) {
            const QString text = value.toText();
            const auto length = static_cast<std::size_t>(text.size());
            if (length <= std::numeric_limits<unsigned char>::max()) {
                bytes_.push_back(ShortText);
                put(bytes_, static_cast<unsigned char>(length));
            } else {
                bytes_.push_back(LongText);
                put(bytes_, length);
            }
            // In a first row holding 'AB', 7 and 'C', the tags stand at offsets 0, 6 and 15. The
            // length of 'C' is at 16, so a pad byte at 17 puts its character at 18.
            if (bytes_.size() % alignof(QChar) != 0) // the characters are read in place, aligned
                bytes_.push_back(0);
            const std::size_t at = bytes_.size();
            bytes_.resize(at + length * sizeof(QChar));
            std::memcpy(bytes_.data() + at, text.constData(), length * sizeof(QChar));
        } else {
            bytes_.push_back(Number);
            // Stores the index the number is about to get in decimals_.
            put(bytes_, decimals_.size());
            decimals_.push_back(value.toNumber());
        }
    }
}

void ResultSet::unpack(std::size_t index, std::vector<Value>& into) const {
    into.clear();
    const char* from = bytes_.data() + starts_[index];
    for (qsizetype c = 0; c < columns_.size(); ++c) {
        const char tag = *from++;
        switch (static_cast<Tag>(tag)) {
        case Null:
            into.emplace_back();
            break;
        case Integer:
            into.push_back(Value::integer(take<qint64>(from)));
            break;
        case ShortText:
        case LongText: {
            const std::size_t length = tag == ShortText ? take<unsigned char>(from) : take<std::size_t>(from);
            // Must mirror the padding test in append: the offset is counted from the start of the
            // buffer, not of the row.
            if ((from - bytes_.data()) % alignof(QChar) != 0)
                ++from;
            into.push_back(Value::text(QString(reinterpret_cast<const QChar*>(from), qsizetype(length))));
            from += length * sizeof(QChar);
            break;
        }
        case Number:
            into.push_back(Value::number(decimals_[take<std::size_t>(from)]));
            break;
        }
    }
}

std::vector<Value> ResultSet::row(std::size_t index) const {
    if (index >= starts_.size())
        throw DbError(QStringLiteral("No row %1 in a result of %2 rows").arg(index).arg(starts_.size()));
    std::vector<Value> values;
    unpack(index, values);
    return values;
}

const Value& ResultSet::field(int position) const {
    if (isEOF())
        throw DbError(QStringLiteral("No current row: the result is at its end"));
    if (position < 0 || position >= columns_.size())
        throw DbError(
            QStringLiteral("No field %1 in a result of %2 columns").arg(position).arg(columns_.size()));
    // 'none' matches no real row, so the first read unpacks. The cache is written even through a
    // const result, so threads sharing one result need a lock around field().
    if (unpackedRow_ != current_) {
        unpack(current_, unpacked_);
        unpackedRow_ = current_;
    }
    return unpacked_[static_cast<std::size_t>(position)];
}

const Value& ResultSet::field(const QString& columnName) const {
    // Where two columns share a name, the first one wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(columnName, Qt::CaseInsensitive) == 0)
            return field(i);
    throw DbError(QStringLiteral("No field named %1 in the result").arg(columnName));
}

void ResultSet::MoveNext() {
    if (current_ < starts_.size())
        ++current_;
}

} // namespace brenvik::db
