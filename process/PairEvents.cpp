/*
 * Passes the flagging engine's events on to the run's observer, keeping the total and the number
 * done so that later calls can give both. Where the run has a report, the engine talks to the
 * report, which hands the events on here. The engine's tally ends up in the run's summary, along
 * with a stop.
 */
#include "process/PairEvents.h"

namespace brenvik::process {

PairEvents::PairEvents(RunContext& context)
    : context_(context) {
    if (context_.report)
        context_.report->passTo(*this);
}

flagging::GroupEvents& PairEvents::first() {
    return context_.report ? static_cast<flagging::GroupEvents&>(*context_.report) : *this;
}

flagging::EventsWanted PairEvents::wanted() const {
    flagging::EventsWanted wanted;
    wanted.count = context_.observer.wantsPairCount();
    return context_.report ? context_.report->wanted(wanted) : wanted;
}

void PairEvents::flagWith(flagging::GroupEngine& engine) {
    try {
        engine.flagAll(first(), wanted());
    } catch (...) {
        // Copied before the rethrow, so a failed run still has the counts it reached.
        context_.summary.pairs = engine.tally();
        throw;
    }
    context_.summary.pairs = engine.tally();
    if (engine.tally().stopped)
        context_.summary.stopped = true;
}

void PairEvents::listed(std::size_t total) {
    total_ = total;
    context_.observer.pairsListed(total);
    // With 3 pairs done under a total of 0, a late count of 10 is told as 3 of 10.
    if (done_ > 0)
        context_.observer.pairFinished(done_, total_);
}

void PairEvents::groupStarted(const QStringList& key) {
    context_.observer.pairStarted(key[0], key[1], done_ + 1, total_);
}

void PairEvents::skipped(const std::vector<db::Value>& key) {
    context_.observer.pairSkipped(key[0], key[1]);
}

void PairEvents::finished(std::size_t done) {
    done_ = done;
    context_.observer.pairFinished(done_, total_);
}

bool PairEvents::stopAsked() {
    return context_.observer.stopRequested();
}

} // namespace brenvik::process
