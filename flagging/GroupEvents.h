#pragma once

#include "db/Value.h"
#include "flagging/MatchingWalk.h"

#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

namespace brenvik::flagging {

// What an engine did to the groups of a segment table. Both engines count alike.
struct GroupTally {
    // Groups the per-group flagging is called for, skipped ones included; a stopped run that did not
    // learn the count knows only those it reached.
    std::size_t listed = 0;
    std::size_t flagged = 0; // decided and in the table
    std::size_t skipped = 0; // a NULL key column: no statement can name the group
    std::size_t legsCut = 0; // crossing legs cut, each with its remainder row
    bool stopped = false;    // asked to stop between groups
    bool counted = true;     // 'listed' is the whole count, not only the groups reached
};

// What a report keeps of each group's decision beyond its legs' quantities.
struct DecisionsKept {
    bool legRows = false;    // the legs' row identifiers (a matches file is written)
    bool legDetails = false; // their trade dates and rates, where the engine reads them with the legs
};

// What the receiver of the events asks of an engine before the first group.
struct EventsWanted {
    // The count of the groups: the bulk engine reads it with one query more (the described list knows it).
    bool count = true;
    // What each group's matching read and decided, handed over by decided(); none without a report.
    std::optional<DecisionsKept> decisions;
};

// What an engine tells of the groups it flags, in this order for both engines: listed once (the bulk engine
// on the embedded database reads the count beside the walk, so it may come after the first groups); then
// for each group either groupStarted or skipped, then finished; after each group but the last, stopAsked.
// Where decisions are wanted, decided hands them over in group order, skipped groups among them: the
// described engine one group at a time once it has committed, the bulk engine a batch at a time once the
// batch is written.
class GroupEvents {
public:
    virtual ~GroupEvents() = default;
    virtual void listed(std::size_t total) { (void)total; }
    // The group's key columns as text.
    virtual void groupStarted(const QStringList& key) { (void)key; }
    // A group with a NULL key column (a null db::Value in 'key'), left as it is.
    virtual void skipped(const std::vector<db::Value>& key) { (void)key; }
    // 'done' groups reached, flagged or skipped.
    virtual void finished(std::size_t done) { (void)done; }
    // True ends the run here, between groups.
    virtual bool stopAsked() { return false; }
    // Takes the groups; spent() then gives back those of an earlier hand-over it is done with, for the
    // engine to free on its own thread.
    virtual void decided(std::vector<ReportedGroup>&& groups) { (void)groups; }
    virtual std::vector<ReportedGroup> spent() { return {}; }
};

// Passes every event on to the next receiver; a receiver in between overrides what it takes part in.
class PassingEvents : public GroupEvents {
public:
    PassingEvents() = default;
    PassingEvents(const PassingEvents&) = delete; // it may point at its own nobody_
    PassingEvents& operator=(const PassingEvents&) = delete;
    void passTo(GroupEvents& next) { next_ = &next; }
    // What this receiver asks of the engine, added to what the next one asks.
    virtual EventsWanted wanted(EventsWanted asked) const { return asked; }

    void listed(std::size_t total) override { next_->listed(total); }
    void groupStarted(const QStringList& key) override { next_->groupStarted(key); }
    void skipped(const std::vector<db::Value>& key) override { next_->skipped(key); }
    void finished(std::size_t done) override { next_->finished(done); }
    bool stopAsked() override { return next_->stopAsked(); }
    void decided(std::vector<ReportedGroup>&& groups) override { next_->decided(std::move(groups)); }
    std::vector<ReportedGroup> spent() override { return next_->spent(); }

private:
    GroupEvents* next_ = &nobody_;
    GroupEvents nobody_;
};

} // namespace brenvik::flagging
