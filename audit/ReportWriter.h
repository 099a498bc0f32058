#pragma once

#include "audit/GroupFigures.h"
#include "audit/LegDetails.h"
#include "audit/LegShares.h"
#include "flagging/MatchingWalk.h"
#include "flagging/Segment.h"
#include "util/Csv.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_map>
#include <vector>

namespace brenvik::audit {

// The report's segment: its groups are a client's scrip (cash) or a contract.
enum class ReportSegment { Cash, Contract };
// The segment's rules as the report takes them (the key, whether a buy at rate 0 counts).
flagging::Segment segmentOf(ReportSegment segment);

// The rows of the pairs the marking flagged whole, and of the pairs with a NULL key, by group.
class GroupRows {
public:
    explicit GroupRows(ReportSegment segment);
    // One row of rowid, the key columns, trade date, quantity, rate (as text).
    void add(const std::vector<db::Value>& row);

    struct Row {
        QString rowId;
        QString date;
        QString rate;
        db::Decimal quantity;
    };
    // Null when the group has none.
    const std::vector<Row>* of(const std::vector<db::Value>& key) const;
    // The group's rows, no longer held here: a group's lines are written once.
    std::vector<Row> take(const std::vector<db::Value>& key);
    static QString keyText(const std::vector<db::Value>& key);

private:
    int keyColumns_;
    std::unordered_map<QString, std::vector<Row>> rows_;
    std::vector<db::Value> key_;
};

// What every line of both files names: the table the run worked on (its rowids are that table's), the
// run's dates, and the run (the run log's id).
struct ReportRun {
    QString table; // with its schema
    QString fromDate;
    QString toDate;
    QString runId;
};

// Writes the report (one line per group) and the matches (the offset buys paired with the offset sells,
// oldest first) as CSV, from what the run tells of each group, in the order it tells it.
class ReportWriter {
public:
    // Either device may be null: that file is not written. The header lines are written here.
    ReportWriter(ReportSegment segment, ReportRun run, QIODevice* report, QIODevice* matches);

    // Whether a matches file was asked for.
    bool wantsMatches() const { return matches_.has_value(); }
    // Whether the matches show the legs of a group so decided: not where one side is alone.
    bool wantsLegs(const flagging::MatchPlan& plan) const {
        return matches_ && (plan.walks() || plan.rule == flagging::MatchRule::EqualTotals);
    }
    // The rows of the groups marked whole and of those with a NULL key; writes the lines of the groups
    // marked so far.
    void setGroupRows(GroupRows rows);
    // For the matches: the trade date and rate of every row a matching may take as a leg.
    void setLegDetails(LegDetails details);
    // Every group of the table, with its quantities by flag as read before the matching. On a run of one
    // trade date ('oneDate') a decision takes the group's flagged rows too, their flags before count for
    // nothing, and the remainder row of a cut is flagged as offset, as that run's split inserts it.
    void setGroupFigures(GroupFigures figures, bool oneDate);

    // The decision holds the group's key.
    void decided(const flagging::GroupDecision& decision);
    void marked(const std::vector<db::Value>& key);
    void skipped(const std::vector<db::Value>& key);
    // Once the run has told of every group: the line of each group of the table it told nothing of, in
    // the order of their keys.
    void writeRest();

    // Every line written so far reached its device.
    bool ok() const;

private:
    struct MatchLeg {
        QString rowId;
        qlonglong rowNumber; // the rowid as a number where it is one, for the order
        std::optional<flagging::LegDetail> detail;
        db::Decimal quantity;
        LegShare share;
        QStringList fields; // as the matches write the leg, once asked
    };

    static QStringList keyFields(const std::vector<db::Value>& key);
    void writeReportLine(const QStringList& key, const QString& decision, const db::Decimal& buys,
                         const db::Decimal& sells, const GroupTotals& totals, const FlagQuantities& flags);
    // The group's figures where they were read, its line's totals and flags from them.
    std::optional<GroupFigures::Group> takeFigures(const std::vector<db::Value>& key);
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

    ReportSegment segment_;
    bool rateZeroBuysCount_;
    ReportRun run_;
    std::optional<util::CsvWriter> report_;
    std::optional<util::CsvWriter> matches_;
    LegDetails details_;
    std::optional<GroupRows> groupRows_;
    std::optional<GroupFigures> figures_;
    bool oneDate_ = false;
    FlagKind offsetKind_;
    FlagKind openKind_;
    std::vector<std::vector<db::Value>> markedBeforeRead_;
};

} // namespace brenvik::audit
