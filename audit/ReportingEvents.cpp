/*
 * Passes each batch of decided groups to the report, then keeps it so that spent() can hand it
 * back once; matching details are asked for only when matches are written.
 */
#include "audit/ReportingEvents.h"

#include <utility>

namespace brenvik::audit {

ReportingEvents::ReportingEvents(RunReport& report, bool legDetails)
    : report_(report)
    , legDetails_(legDetails) {}

flagging::EventsWanted ReportingEvents::wanted(flagging::EventsWanted asked) const {
    const bool matches = report_.wantsMatches();
    asked.decisions = flagging::DecisionsKept{matches, matches && legDetails_};
    return asked;
}

void ReportingEvents::decided(std::vector<flagging::ReportedGroup>&& groups) {
    // The report reads the groups before they are moved away.
    report_.reported(groups);
    spent_ = std::move(groups);
}

std::vector<flagging::ReportedGroup> ReportingEvents::spent() {
    return std::exchange(spent_, {});
}

} // namespace brenvik::audit
