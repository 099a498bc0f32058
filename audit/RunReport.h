#pragma once

#include "audit/LegShares.h"
#include "db/Connection.h"
#include "flagging/MatchingWalk.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// What a run did to each group, from what it already knows: the legs each matching read and what it
// decided, the pairs the marking flagged whole, the pairs skipped for a NULL key. The trade dates and
// rates of the legs come from one query per run, read before the first group (readLegs). Written as two
// CSV files: the per-group report, and the matches of offset buys against offset sells.
class RunReport {
public:
    enum class Segment { Cash, Contract };
    RunReport(Segment segment, QString fromDate, QString toDate);

    // The rows the groups will take, with their keys: rowid, the key columns (client and scrip, or the
    // four of a contract), trade date, quantity, rate.
    void readLegs(db::Connection& connection, const QString& sql);
    // The group the next decision belongs to; a NULL key column as a null db::Value.
    void beginGroup(const std::vector<db::Value>& key);
    void decided(const flagging::GroupDecision& decision);
    void marked(const std::vector<db::Value>& key);
    void skipped(const std::vector<db::Value>& key);

    // Each returns false when the device fails; the text of the failure is the device's.
    bool writeReport(QIODevice& device) const;
    bool writeMatches(QIODevice& device) const;

    std::size_t groups() const { return groups_.size(); }

private:
    struct Detail {
        QString rowId;
        QString date;
        db::Value rate;
        db::Decimal quantity;
    };
    struct LegLine {
        std::size_t detail; // index into details_, or npos when the leg was not among the rows read
        QString rowId;
        db::Decimal quantity;
        LegShare share;
    };
    struct Group {
        QStringList key;
        QString decision;
        db::Decimal buyQuantity = 0;
        db::Decimal sellQuantity = 0;
        GroupShares shares;
        std::vector<LegLine> buys;
        std::vector<LegLine> sells;
    };

    static QString keyText(const std::vector<db::Value>& key);
    Group& addGroup(const std::vector<db::Value>& key, const QString& decision);
    std::vector<LegLine> legLines(const std::vector<QString>& rowIds,
                                  const std::vector<db::Decimal>& quantities,
                                  const std::vector<LegShare>& shares) const;
    std::size_t detailOf(const QString& rowId) const;
    void writeGroupMatches(class CsvWriter& csv, const Group& group) const;

    Segment segment_;
    QString fromDate_;
    QString toDate_;
    std::vector<Detail> details_;
    std::unordered_map<QString, std::size_t> byRowId_;
    std::unordered_map<QString, std::vector<std::size_t>> byGroup_;
    std::vector<db::Value> current_;
    std::vector<Group> groups_;
};

} // namespace brenvik::audit
