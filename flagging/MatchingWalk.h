#pragma once

#include "db/Connection.h"
#include "db/Decimal.h"
#include "flagging/Decision.h"
#include "flagging/FlaggingContext.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brenvik::flagging {

// A leg's trade date and rate (as the database writes it as text), where the decision comes with them.
struct LegDetail {
    QString date;
    QString rate;
};

// What one group's matching read and decided: the inputs, the row identifiers of the legs in the order
// the inputs list them, and the plan. A sink told of the decision after the group's other news (the bulk
// engine's, once the batch is written) is given the group's key and the legs' details with it.
struct GroupDecision {
    const MatchInputs& inputs;
    const std::vector<QString>& buyRows;
    const std::vector<QString>& sellRows;
    const MatchPlan& plan;
    const std::vector<db::Value>* key = nullptr;
    const std::vector<LegDetail>* buyDetails = nullptr;
    const std::vector<LegDetail>* sellDetails = nullptr;
};

// The same, owned, with its key: what a report keeps of a group until it writes the group's lines. The
// bulk engine fills one per group as it decides and hands over a written batch's whole. The legs' row
// identifiers stay as read (a number, or text) until the lines are made, on the report's thread.
struct ReportedGroup {
    std::vector<db::Value> key;
    bool skipped = false; // a NULL key column: nothing was read or decided
    MatchInputs inputs;
    std::vector<db::Value> buyRows;
    std::vector<db::Value> sellRows;
    std::optional<std::vector<LegDetail>> buyDetails; // where the decision came with them
    std::optional<std::vector<LegDetail>> sellDetails;
    MatchPlan plan;

    // The decision as a report takes it, the row identifiers as text in the two vectors given.
    GroupDecision view(std::vector<QString>& buyRowTexts, std::vector<QString>& sellRowTexts) const;
};

// The statements one segment sends for one group, and its trade split. The matching walk is the same in
// every segment; only these texts, their flag codes and the split differ.
class GroupStatements {
public:
    virtual ~GroupStatements() = default;

    // Sent first, before the totals are read (the cash reset R, the dated reset D0); none by default.
    virtual QStringList resets() const { return {}; }
    virtual QString total(Side side) const = 0;
    virtual QString legs(Side side) const = 0;
    // Rules 1 and 2: legs on one side only.
    virtual QString oneSidedGroup(Side onlySide) const = 0;
    // Rule 3: equal totals.
    virtual QString equalTotals() const = 0;
    // Before the walk: every unflagged leg of the smaller side offset whole.
    virtual QString smallerSideWhole(Side larger) const = 0;
    // A walked leg offset whole.
    virtual QString legWhole(const QString& rowId) const = 0;
    // A walked leg cut to its matched part, written as given.
    virtual QString cut(Side side, const QString& rowId, const QString& matchedPart) const = 0;
    // After the walk resolved: the larger side's legs still unflagged.
    virtual QString finish(Side larger) const = 0;
    // Inserts the remainder row of the leg just cut.
    virtual void split(const QString& rowId, const db::Decimal& remainder) = 0;
};

// Matches the group's buy legs against its sell legs in one atomic group on the connection: the whole
// call takes effect, or (on a DbError, which is rethrown with 'what' added) nothing of it does.
// The table name is checked before any statement is sent.
// Once committed, the context's decision sink (if any) is told what was decided.
FlagOutcome flagGroup(const FlaggingContext& context, const QString& table, const QString& what,
                      GroupStatements& statements);

} // namespace brenvik::flagging
