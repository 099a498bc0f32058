#pragma once

#include "audit/Csv.h"
#include "audit/LegDetails.h"
#include "audit/LegShares.h"
#include "db/Connection.h"
#include "flagging/MatchingWalk.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// What a run did to each group, from what it already knows: what each group's matching read and decided,
// the pairs the marking flagged whole, the pairs skipped for a NULL key. Written as the run goes, as CSV:
// the report (one line per group) and the matches (the offset buys paired with the offset sells, oldest
// first). The rows of the pairs marked whole, and for the matches the trade dates and rates of the legs,
// come from one read per run each.
class RunReport {
public:
    enum class Segment { Cash, Contract };
    // Either device may be null: that file is not written. The header lines are written here.
    RunReport(Segment segment, QString fromDate, QString toDate, QIODevice* report, QIODevice* matches);

    bool wantsLegDetails() const { return matches_.has_value(); }
    // The rows of the pairs the marking flagged whole, and of the pairs with a NULL key: rowid, the key
    // columns, trade date, quantity, rate (as text). Writes the lines of the pairs marked so far.
    void readGroupRows(db::Connection& connection, const QString& sql);
    // For the matches: rowid, trade date and rate (as text) of every row a matching may take as a leg.
    void readLegDetails(db::Connection& connection, const QString& sql);

    // The group the next decision belongs to; a NULL key column as a null db::Value.
    void beginGroup(const std::vector<db::Value>& key);
    void decided(const flagging::GroupDecision& decision);
    void marked(const std::vector<db::Value>& key);
    void skipped(const std::vector<db::Value>& key);

    // Every line written so far reached its device.
    bool ok() const;

private:
    struct GroupRow {
        QString rowId;
        QString date;
        QString rate;
        db::Decimal quantity;
    };
    struct MatchLeg {
        QString rowId;
        qlonglong rowNumber; // the rowid as a number where it is one, for the order
        std::optional<flagging::LegDetail> detail;
        db::Decimal quantity;
        LegShare share;
        QStringList fields; // as the matches write the leg, once asked
    };

    static QString keyText(const std::vector<db::Value>& key);
    static QStringList keyFields(const std::vector<db::Value>& key);
    void writeReportLine(const QStringList& key, const QString& decision, const db::Decimal& buys,
                         const db::Decimal& sells, const GroupTotals& totals);
    void writeMatches(const QStringList& key, std::vector<MatchLeg>& buys, std::vector<MatchLeg>& sells);
    // Each leg's detail from 'given' (where the decision came with them), else from the read of the run.
    std::optional<flagging::LegDetail> detailOf(const std::vector<QString>& rowIds,
                                                const std::vector<flagging::LegDetail>* given,
                                                std::size_t leg) const;
    // The legs of one side, their shares still to be given.
    std::vector<MatchLeg> matchLegs(const std::vector<QString>& rowIds,
                                    const std::vector<db::Decimal>& quantities,
                                    const std::vector<flagging::LegDetail>* given) const;
    void writeMarked(const std::vector<db::Value>& key);

    Segment segment_;
    QString fromDate_;
    QString toDate_;
    std::optional<CsvWriter> report_;
    std::optional<CsvWriter> matches_;
    LegDetails details_;
    std::unordered_map<QString, std::vector<GroupRow>> groupRows_;
    bool groupRowsRead_ = false;
    std::vector<std::vector<db::Value>> markedBeforeRead_;
    std::vector<db::Value> current_;
};

} // namespace brenvik::audit
