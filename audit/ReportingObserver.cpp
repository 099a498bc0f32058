#include "audit/ReportingObserver.h"

namespace brenvik::audit {

ReportingObserver::ReportingObserver(RunReport& report, process::ProcessObserver& next)
    : report_(report)
    , next_(next) {}

void ReportingObserver::groupMarked(const db::Value& client, const db::Value& scrip) {
    report_.marked({client, scrip});
    next_.groupMarked(client, scrip);
}

void ReportingObserver::pairSkipped(const db::Value& client, const db::Value& scrip) {
    report_.skipped({client, scrip});
    next_.pairSkipped(client, scrip);
}

void ReportingObserver::pairsListed(std::size_t total) {
    next_.pairsListed(total);
}

void ReportingObserver::pairStarted(const QString& client, const QString& scrip, std::size_t index,
                                    std::size_t total) {
    report_.beginGroup({db::Value::text(client), db::Value::text(scrip)});
    next_.pairStarted(client, scrip, index, total);
}

void ReportingObserver::pairFinished(std::size_t done, std::size_t total) {
    next_.pairFinished(done, total);
}

bool ReportingObserver::stopRequested() {
    return next_.stopRequested();
}

} // namespace brenvik::audit
