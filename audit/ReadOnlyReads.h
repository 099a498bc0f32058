#pragma once

#include "db/Connection.h"

#include <optional>

namespace brenvik::audit {

// Keeps a check from changing anything while it lives. The embedded database is told to refuse every
// change (PRAGMA query_only), and is told so no longer at the end. Elsewhere the reads run in a
// transaction that is declared read-only ("SET TRANSACTION READ ONLY", the same text on Oracle and
// PostgreSQL: the server refuses a write in it) and is rolled back, never committed. On Oracle a read-only
// transaction also reads every table as it stood when the transaction began, so the check's reads agree
// with each other even while a run works on the tables.
class ReadOnlyReads {
public:
    explicit ReadOnlyReads(db::Connection& connection);
    ~ReadOnlyReads();
    ReadOnlyReads(const ReadOnlyReads&) = delete;
    ReadOnlyReads& operator=(const ReadOnlyReads&) = delete;

private:
    db::Connection& connection_;
    bool embedded_;
};

} // namespace brenvik::audit
