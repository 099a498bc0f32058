#pragma once

#include "audit/RunReport.h"
#include "process/ProcessObserver.h"

namespace brenvik::audit {

// Tells the report what the run does to each pair, and passes everything on to the run's own observer.
class ReportingObserver final : public process::ProcessObserver {
public:
    ReportingObserver(RunReport& report, process::ProcessObserver& next);
    void stepStarted(const QString& step) override { next_.stepStarted(step); }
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

} // namespace brenvik::audit
