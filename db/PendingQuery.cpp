/*
 * Runs one query either on a worker or later in the caller's thread, and hands its rows over once.
 * The first constructor starts the worker, which leaves rows or an exception in Running; result()
 * joins it before reading either. The second only stores a function for result() to call.
 */
#include "db/PendingQuery.h"

#include "db/Backend.h"
#include "util/OrderedWorker.h"

#include <atomic>

namespace brenvik::db {

struct PendingQuery::Running {
    std::unique_ptr<Backend> reader;
    ResultSet rows;
    std::exception_ptr failure;
    std::atomic<bool> done = false;
    util::OrderedWorker worker{1};

    // Joining before the members are destroyed keeps them alive while the task still writes to
    // them.
    ~Running() { worker.join(); }
};

PendingQuery::PendingQuery() = default;
PendingQuery::PendingQuery(PendingQuery&&) noexcept = default;
PendingQuery& PendingQuery::operator=(PendingQuery&&) noexcept = default;
PendingQuery::~PendingQuery() = default;

PendingQuery::PendingQuery(std::unique_ptr<Backend> reader, QString sql)
    : running_(std::make_unique<Running>()) {
    // This pointer stays valid when the PendingQuery is moved, since Running keeps its heap
    // address.
    Running* running = running_.get();
    running->reader = std::move(reader);
    running->worker.give([running, sql = std::move(sql)] {
        try {
            running->rows = running->reader->query(sql);
        } catch (...) {
            running->failure = std::current_exception();
        }
        // Closed once read: an open read keeps the log from being copied into the file.
        running->reader.reset();
        running->done = true;
    });
}

PendingQuery::PendingQuery(std::function<ResultSet()> deferred)
    : deferred_(std::move(deferred)) {}

bool PendingQuery::ready() const {
    if (running_)
        return running_->done;
    return bool(deferred_);
}

ResultSet PendingQuery::result() {
    if (running_) {
        const std::unique_ptr<Running> running = std::move(running_);
        running->worker.join();
        if (running->failure)
            std::rethrow_exception(running->failure);
        return std::move(running->rows);
    }
    std::function<ResultSet()> deferred = std::move(deferred_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly; a second
    // call then returns an empty ResultSet.
    deferred_ = nullptr;
    return deferred ? deferred() : ResultSet();
}

} // namespace brenvik::db
