/*
 * Flags groups one at a time: it walks a list of group keys and calls the given operation for each
 * key without a NULL. The operation reports its decision through a callback, which is copied into
 * a ReportedGroup and passed on to the events before the list moves on. The tally starts afresh
 * with each flagAll, but the list is read from where it stands and is not rewound.
 */
#include "flagging/GroupEngine.h"

namespace brenvik::flagging {

namespace {

// In SQL an equality test against NULL matches no row, so such a key cannot select its group.
bool hasNull(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isNull())
            return true;
    return false;
}

// What a report keeps of a group's decision: its own copy, the legs' rows only where asked.
ReportedGroup reportedOf(const GroupDecision& decision, const QStringList& key, const DecisionsKept& kept) {
    // Everything is copied, so the report does not depend on the decision once the callback
    // returns.
    ReportedGroup group;
    for (const QString& text : key)
        group.key.push_back(db::Value::text(text));
    group.inputs = decision.inputs;
    group.plan = decision.plan;
    if (kept.legRows)
        for (const auto& [texts, rows] :
             {std::pair{&decision.buyRows, &group.buyRows}, std::pair{&decision.sellRows, &group.sellRows}})
            for (const QString& text : *texts)
                rows->push_back(db::Value::text(text));
    return group;
}

} // namespace

DescribedEngine::DescribedEngine(const FlaggingContext& context, db::ResultSet& list,
                                 GroupOperation operation)
    : context_(context)
    , list_(list)
    , operation_(std::move(operation)) {}

GroupTally DescribedEngine::flagAll(GroupEvents& events, const EventsWanted& wanted) {
    tally_ = {};
    tally_.listed = list_.rowCount();
    events.listed(tally_.listed);

    // The decision of the group being flagged, told by the operation once the group has committed.
    FlaggingContext context = context_;
    std::vector<ReportedGroup> reported;
    QStringList texts;
    // The callback is set on the local copy of the context because it refers to locals of this
    // call; context_ never holds it.
    if (wanted.decisions)
        context.decided = [&](const GroupDecision& decision) {
            // texts still holds the key of the current group here, as it is refilled only before
            // the next operation.
            reported.push_back(reportedOf(decision, texts, *wanted.decisions));
        };
    const int keyColumns = static_cast<int>(list_.columns().size());
    std::vector<db::Value> key;
    std::size_t done = 0;
    while (!list_.isEOF()) {
        key.clear();
        for (int c = 0; c < keyColumns; ++c)
            key.push_back(list_.field(c));
        // Skipped groups join the report as well, so it keeps the order of the list.
        if (hasNull(key)) {
            ++tally_.skipped;
            events.skipped(key);
            if (wanted.decisions)
                reported.push_back({key, true, {}, {}, {}, {}, {}, {}});
        } else {
            texts.clear();
            for (const db::Value& value : key)
                texts.append(value.toText());
            events.groupStarted(texts);
            const db::NoInterrupt whole(context.connection); // counted once it is in
            if (operation_(context, texts).legCut)
                ++tally_.legsCut;
            ++tally_.flagged;
        }
        if (!reported.empty()) {
            events.decided(std::move(reported));
            // A vector that was moved from has no specified content, so it is set to empty before
            // the next group.
            reported = {};
            events.spent();
        }
        // Moving first lets the test below see whether a group remains: a stop asked for after the
        // last group does not mark the run as stopped. The count in done includes skipped groups.
        list_.MoveNext();
        events.finished(++done);
        if (!list_.isEOF() && events.stopAsked()) {
            tally_.stopped = true;
            break;
        }
    }
    return tally_;
}

} // namespace brenvik::flagging
