/*
 * Records each pair marked whole in the run's report, then hands the same call on to the run's own
 * observer.
 */
#include "audit/ReportingObserver.h"

namespace brenvik::audit {

ReportingObserver::ReportingObserver(RunReport& report, process::ProcessObserver& next)
    : report_(report)
    , next_(next) {}

void ReportingObserver::groupMarked(const db::Value& client, const db::Value& scrip) {
    report_.marked({client, scrip});
    next_.groupMarked(client, scrip);
}

} // namespace brenvik::audit
