#pragma once

#include "db/Connection.h"
#include "flagging/MatchingWalk.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// "rate" read as text is a number that is not 0: it has a digit other than 0 (NULL reads as the empty text).
bool nonZeroRate(const QString& rate);

// The trade date and rate of every row a matching may take as a leg, by rowid: read once per run as the
// rows come, and kept small, for a book of millions of legs. Numbered rowids (the embedded database's) go
// to a sorted vector with their texts in one buffer, any other rowid to a hash.
class LegDetails {
public:
    // One row of rowid, trade date and rate, each as text.
    void add(const std::vector<db::Value>& row);
    // Once every row is added, before the first find().
    void sort();
    std::optional<flagging::LegDetail> find(const QString& rowId) const;

private:
    struct Numbered {
        qlonglong rowId;
        qsizetype offset; // of the date in texts_, the rate right after it
        quint16 dateSize;
        quint16 rateSize;
    };
    std::vector<Numbered>::const_iterator near(qlonglong rowId) const;

    std::vector<Numbered> numbered_;
    QByteArray texts_; // UTF-8
    std::unordered_map<QString, flagging::LegDetail> named_;
};

} // namespace brenvik::audit
