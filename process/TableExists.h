#pragma once

#include "db/Connection.h"

#include <QString>

namespace brenvik::process {

// Whether the data dictionary lists a table (or view) of that name and owner, in any letter case.
// Asks dba_tab_columns on a result of its own.
bool TableExists(db::Connection& connection, const QString& table, const QString& owner);

} // namespace brenvik::process
