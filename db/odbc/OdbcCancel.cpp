/*
 * Cancels the running statement from another thread and refuses later ones until the stop is
 * cleared. The caller pairs begin() and end() around an execution; they set and clear running_
 * under mutex_, and SQLCancel is sent under the same lock, so it cannot reach a handle whose end()
 * has returned. The first interrupt() starts a thread that repeats the cancel.
 */
#include "db/odbc/OdbcCancel.h"

#include <chrono>
#include <sqlext.h>
#include <utility>

namespace brenvik::db::odbc {

OdbcCancel::~OdbcCancel() {
    if (repeater_.joinable()) {
        repeater_.request_stop();
        repeater_.join();
    }
}

void OdbcCancel::interrupt() {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
    cancelRunning();
    if (!repeater_.joinable())
        repeater_ = std::jthread([this](std::stop_token stop) { repeatCancels(stop); });
}

bool OdbcCancel::begin(SQLHSTMT handle) {
    const std::lock_guard lock(mutex_);
    if (stopping())
        return false;
    running_ = handle;
    cancelled_ = false;
    return true;
}

bool OdbcCancel::end() {
    const std::lock_guard lock(mutex_);
    running_ = SQL_NULL_HSTMT;
    return std::exchange(cancelled_, false);
}

void OdbcCancel::cancelRunning() {
    if (running_ == SQL_NULL_HSTMT || held_ != 0)
        return;
    SQLCancel(running_);
    cancelled_ = true;
}

void OdbcCancel::repeatCancels(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate stays false, so only the timeout or a stop request ends the wait; the lock
        // is released meanwhile, which lets begin() and end() proceed.
        wake_.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
        if (!stop.stop_requested() && interrupted_)
            cancelRunning();
    }
}

DbError OdbcCancel::stopped(const QString& sql, std::optional<DbError> driverError) {
    DbError error = driverError ? std::move(*driverError)
                                : DbError(QStringLiteral("Operation cancelled: a stop was asked"), sql);
    return error.setOdbcCodes(QStringLiteral("HY008"), error.nativeCode());
}

} // namespace brenvik::db::odbc
