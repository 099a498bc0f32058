#pragma once

#include "audit/RunReport.h"
#include "flagging/GroupEvents.h"

namespace brenvik::audit {

// The report of a run's groups: takes the decisions the engine hands over (skipped groups among them, in
// group order), and passes every other event on to the run's own receiver.
class ReportingEvents final : public flagging::PassingEvents {
public:
    // 'legDetails': the legs' trade dates and rates are read with them by the engine where it can (else the
    // run reads them beside it, RunReport::readLegDetails).
    ReportingEvents(RunReport& report, bool legDetails);
    flagging::EventsWanted wanted(flagging::EventsWanted asked) const override;
    void decided(std::vector<flagging::ReportedGroup>&& groups) override;
    std::vector<flagging::ReportedGroup> spent() override;

private:
    RunReport& report_;
    const bool legDetails_;
    std::vector<flagging::ReportedGroup> spent_;
};

} // namespace brenvik::audit
