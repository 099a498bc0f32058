#pragma once

#include "db/Connection.h"

#include <QString>
#include <functional>

namespace brenvik::flagging {

// Receives the text of each statement a split or a run step builds, just before it is sent. The window
// keeps the latest in its SqlText; a headless caller needs none.
using StatementSink = std::function<void(const QString& sql)>;

// Receives what the matching of each group read and decided, once the group has committed, for a report
// of the run. Nobody needs it by default.
struct GroupDecision;
using DecisionSink = std::function<void(const GroupDecision& decision)>;

// What a flagging or split operation works with: the connection, where the report tag comes from at the
// moment of a split (the two date boxes, or the run's dates when headless), the statement sink, and the
// decision sink (the described engine's, for a report).
struct FlaggingContext {
    db::Connection& connection;
    std::function<QString()> reportTag;
    StatementSink statementBuilt = {};
    DecisionSink decided = {};

    // Hands the text to the sink, then sends it.
    void execute(const QString& sql) const {
        if (statementBuilt)
            statementBuilt(sql);
        connection.execute(sql);
    }
};

// What one flagging call did, for the run's summary.
struct FlagOutcome {
    bool legCut = false;
};

} // namespace brenvik::flagging
