#pragma once

#include "audit/RunReport.h"
#include "process/ProcessObserver.h"
#include "process/ProcessRun.h"

#include <functional>
#include <optional>

namespace brenvik::audit {

// Tells the report what the run does to each pair, and passes everything on to the run's own observer.
class ReportingObserver final : public process::ProcessObserver {
public:
    ReportingObserver(RunReport& report, process::ProcessObserver& next);
    void groupMarked(const db::Value& client, const db::Value& scrip) override;
    void pairSkipped(const db::Value& client, const db::Value& scrip) override;
    bool wantsPairCount() const override { return next_.wantsPairCount(); }
    void pairsListed(std::size_t total) override;
    void pairStarted(const QString& client, const QString& scrip, std::size_t index,
                     std::size_t total) override;
    void pairFinished(std::size_t done, std::size_t total) override;
    bool stopRequested() override;

private:
    RunReport& report_;
    process::ProcessObserver& next_;
};

// What a Process run needs to fill a report, or to run as described when there is none: its observer, a
// step for after the marking, where the rows the report needs are read once (null without a report), and
// the decision sinks of its context.
class ReportedRun {
public:
    ReportedRun(RunReport* report, process::ProcessObserver& observer);
    process::ProcessObserver& observer();
    // For process::stepsFor: the report's read after the marking; null when there is no report.
    std::unique_ptr<process::ProcessStep> readStep();
    void attach(process::RunContext& context);

private:
    RunReport* report_;
    process::ProcessObserver& next_;
    std::optional<ReportingObserver> reporting_;
};

} // namespace brenvik::audit
