#pragma once

#include "db/Connection.h"

#include <QString>
#include <functional>

namespace brenvik::flagging {

// What a flagging or split operation works with: the connection, where the report tag comes from at the
// moment of a split (the two date boxes, or the run's dates when headless), and where the text of the
// statement most recently built by a split is kept (the window's SqlText).
struct FlaggingContext {
    db::Connection& connection;
    std::function<QString()> reportTag;
    QString& sqlText;
};

// What one flagging call did, for the run's summary.
struct FlagOutcome {
    bool legCut = false;
};

} // namespace brenvik::flagging
