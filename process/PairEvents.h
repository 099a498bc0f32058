#pragma once

#include "flagging/GroupEngine.h"
#include "process/RunContext.h"

namespace brenvik::process {

// The engine's groups are the run's pairs: their events told to the run's observer as it knows them, the
// report (if any) told first. The bulk engine's count can come after the first pairs: until then their total
// is given as 0, and the pairs done are told again with it.
class PairEvents : public flagging::GroupEvents {
public:
    explicit PairEvents(RunContext& context);
    // Where the engine sends its events: the report, which passes them on here, or this.
    flagging::GroupEvents& first();
    flagging::EventsWanted wanted() const;
    // Runs the engine with these events; the pairs' figures go to the run's summary whatever the ending.
    void flagWith(flagging::GroupEngine& engine);

    void listed(std::size_t total) override;
    void groupStarted(const QStringList& key) override;
    void skipped(const std::vector<db::Value>& key) override;
    void finished(std::size_t done) override;
    bool stopAsked() override;

protected:
    RunContext& context_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

} // namespace brenvik::process
