#pragma once

#include "audit/RunReport.h"
#include "process/ProcessObserver.h"

namespace brenvik::audit {

// Tells the report of the pairs the marking flagged whole, and passes everything on to the run's own
// observer. The pairs the engine flags reach the report through its events (ReportingEvents).
class ReportingObserver final : public process::ProcessObserver {
public:
    ReportingObserver(RunReport& report, process::ProcessObserver& next);
    void stepStarted(const QString& step) override { next_.stepStarted(step); }
    void groupMarked(const db::Value& client, const db::Value& scrip) override;
    void pairSkipped(const db::Value& client, const db::Value& scrip) override {
        next_.pairSkipped(client, scrip);
    }
    bool wantsPairCount() const override { return next_.wantsPairCount(); }
    void pairsListed(std::size_t total) override { next_.pairsListed(total); }
    void pairStarted(const QString& client, const QString& scrip, std::size_t index,
                     std::size_t total) override {
        next_.pairStarted(client, scrip, index, total);
    }
    void pairFinished(std::size_t done, std::size_t total) override { next_.pairFinished(done, total); }
    bool stopRequested() override { return next_.stopRequested(); }

private:
    RunReport& report_;
    process::ProcessObserver& next_;
};

} // namespace brenvik::audit
