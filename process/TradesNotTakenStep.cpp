#include "process/TradesNotTakenStep.h"

namespace brenvik::process {

// What fails is named when the counts are taken.
QString TradesNotTakenStep::doing(const RunContext&) const {
    return {};
}

void TradesNotTakenStep::run(RunContext& context) {
    context.aside.notTaken = askTradesNotTaken(context.connection, context.fromDate, context.toDate);
}

} // namespace brenvik::process
