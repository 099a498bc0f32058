#pragma once

#include "db/BoundRows.h"

#include <QString>
#include <map>
#include <sql.h>

namespace brenvik::db::odbc {

class OdbcCancel;

// Prepared statements executed with arrays of parameters (SQL_ATTR_PARAMSET_SIZE): one SQLExecute for a
// whole batch, which a driver that sends the array at once (Oracle's) turns into one round trip. Qt's
// ODBC driver has no array binding of its own (its execBatch executes row by row), so this goes to ODBC
// directly, on the connection handle Qt opened; it takes part in that connection's transaction.
class OdbcBatch {
public:
    // A stop (see OdbcCancel) cancels a batch under way and refuses the next, unless interrupts are held.
    OdbcBatch(SQLHDBC connection, OdbcCancel& cancel)
        : connection_(connection)
        , cancel_(cancel) {}
    ~OdbcBatch();
    OdbcBatch(const OdbcBatch&) = delete;
    OdbcBatch& operator=(const OdbcBatch&) = delete;

    // Throws DbError with the driver's text, naming the first row that failed.
    void execute(const QString& sql, const BoundRows& rows);

private:
    SQLHSTMT prepared(const QString& sql);
    SQLHDBC connection_;
    OdbcCancel& cancel_;
    std::map<QString, SQLHSTMT> statements_; // prepared once per text, for the connection's life
};

} // namespace brenvik::db::odbc
