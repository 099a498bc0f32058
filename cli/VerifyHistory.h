#pragma once

#include "audit/Verify.h"

#include <QString>

namespace brenvik::cli {

// What the run log (audit::runLogPath) says of the runs on the data source (runs::dataSourceName), for
// verify. A log that cannot be read knows nothing.
audit::CashHistory cashHistory(const QString& dataSource);
audit::ContractHistory contractHistory(const QString& dataSource, const QString& table);

} // namespace brenvik::cli
