#include "audit/ReadOnlyReads.h"

#include "db/DbError.h"

namespace brenvik::audit {

ReadOnlyReads::ReadOnlyReads(db::Connection& connection)
    : connection_(connection)
    , embedded_(!connection.databaseFile().isEmpty()) {
    if (embedded_) {
        connection_.execute(QStringLiteral("PRAGMA query_only = ON"));
        return;
    }
    connection_.begin();
    try {
        connection_.execute(QStringLiteral("SET TRANSACTION READ ONLY"));
    } catch (util::Failure& error) {
        try {
            connection_.rollback();
        } catch (const util::Failure&) {
            // The refusal is the error to report.
        }
        error.addContext(QStringLiteral("starting a read-only transaction"));
        throw;
    }
}

ReadOnlyReads::~ReadOnlyReads() {
    try {
        if (embedded_)
            connection_.execute(QStringLiteral("PRAGMA query_only = OFF"));
        else
            connection_.rollback();
    } catch (const util::Failure&) {
        // The reads are over and wrote nothing; a lost connection ends the transaction on its own.
    }
}

} // namespace brenvik::audit
