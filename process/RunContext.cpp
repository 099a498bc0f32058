#include "process/RunContext.h"

#include "process/RunDates.h"
#include "session/RunLock.h"

namespace brenvik::process {

RunContext::RunContext(db::Connection& connection, QString from, QString to, ProcessObserver& observer)
    : connection(connection)
    , fromDate(std::move(from))
    , toDate(std::move(to))
    , observer(observer)
    , flagging{connection, [tag = reportTag(fromDate, toDate)] { return tag; }} {}

void RunContext::openBuilt(const QString& sql) {
    closeResults();
    if (flagging.statementBuilt)
        flagging.statementBuilt(sql);
    results = connection.query(sql);
}

void RunContext::requireDatabaseInPlace() const {
    if (lockedFile)
        session::requireSameFile(connection.databaseFile(), *lockedFile);
}

void RunContext::open(const QString& sql) {
    closeResults();
    results = connection.query(sql);
}

} // namespace brenvik::process
