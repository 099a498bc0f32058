#include "db/PendingQuery.h"

#include <chrono>

namespace brenvik::db {

bool PendingQuery::ready() const {
    if (running_.valid())
        return running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return bool(deferred_);
}

ResultSet PendingQuery::result() {
    if (running_.valid())
        return running_.get();
    std::function<ResultSet()> deferred = std::move(deferred_);
    deferred_ = nullptr;
    return deferred ? deferred() : ResultSet();
}

} // namespace brenvik::db
