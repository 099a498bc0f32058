#pragma once

#include "db/DbError.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sql.h>
#include <thread>

namespace brenvik::db::odbc {

// A stop over ODBC: the statement under way is cancelled with SQLCancel on its own handle, from the thread
// that asks the stop, and every statement after it is refused, until clear(). A driver ignores a cancel
// that reaches a statement not yet executing, so while a statement runs after a stop the cancel is sent
// again every quarter of a second. Held interrupts (counted) and transaction control are never cancelled.
class OdbcCancel {
public:
    OdbcCancel() = default;
    ~OdbcCancel();
    OdbcCancel(const OdbcCancel&) = delete;
    OdbcCancel& operator=(const OdbcCancel&) = delete;

    void interrupt();
    void clear() { interrupted_ = false; }
    void hold(bool held) { held_ += held ? 1 : -1; }
    // A stop is asked and nothing holds it off: a statement about to start is refused.
    bool stopping() const { return interrupted_ && held_ == 0; }

    // The statement on 'handle' is about to execute: false (and nothing registered) when a stop refuses it.
    bool begin(SQLHSTMT handle);
    // Its execution returned: true when a stop was asked while it ran (its failure is the cancel's).
    bool end();

    // The error of a statement a stop refused or cut: DbError::interrupted(), with the driver's text where
    // it gave one (a server reports a cancel in words and codes of its own).
    static DbError stopped(const QString& sql, std::optional<DbError> driverError = std::nullopt);

private:
    void cancelRunning();
    void repeatCancels(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    SQLHSTMT running_ = SQL_NULL_HSTMT;
    bool cancelled_ = false; // a cancel reached the running statement
    std::atomic<bool> interrupted_ = false;
    std::atomic<int> held_ = 0;
    std::jthread repeater_;
};

} // namespace brenvik::db::odbc
