#pragma once

#include "db/AtomicGroup.h"
#include "db/Connection.h"

#include <optional>

namespace brenvik::process {

// The drop of a table and its re-create (with its index) as one change on the embedded database, where
// SQLite runs DDL inside a transaction: a failure or a kill between them leaves the previous table. On a
// server every statement commits by itself, as it always has. The statements sent do not change.
class TableRebuild {
public:
    explicit TableRebuild(db::Connection& connection) {
        if (!connection.databaseFile().isEmpty())
            group_.emplace(connection);
    }
    void commit() {
        if (group_)
            group_->commit();
    }

private:
    std::optional<db::AtomicGroup> group_;
};

} // namespace brenvik::process
