/*
 * Hands the run's two dates to requireRunDates and changes nothing in the context itself.
 */
#include "process/DatesStep.h"

#include "process/RunDates.h"

namespace brenvik::process {

QString DatesStep::doing(const RunContext&) const {
    return QStringLiteral("checking the dates of the run");
}

void DatesStep::run(RunContext& context) {
    requireRunDates(context.fromDate, context.toDate);
}

} // namespace brenvik::process
