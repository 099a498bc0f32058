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
// to a sorted vector of 16 bytes a row, their rates' texts in one buffer and their trade dates (a run's
// few distinct days) once each; any other rowid to a hash.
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
        quint32 rateOffset; // in rates_
        quint16 rateSize;
        quint16 date; // in dates_
    };
    std::vector<Numbered>::const_iterator near(qlonglong rowId) const;
    // The date's place in dates_, added there if new; nothing once dates_ is full.
    std::optional<quint16> dateNumber(const QString& date);

    std::vector<Numbered> numbered_;
    QByteArray rates_; // UTF-8
    std::vector<QString> dates_;
    std::unordered_map<QString, quint16> dateNumbers_;
    std::unordered_map<QString, flagging::LegDetail> named_;
};

} // namespace brenvik::audit
