#include "audit/OrderedWorker.h"

#include <algorithm>
#include <iterator>

namespace brenvik::audit {

OrderedWorker::OrderedWorker(std::size_t capacity)
    : capacity_(capacity)
    , batch_(std::max<std::size_t>(1, capacity / 16))
    , thread_([this] { work(); }) {}

OrderedWorker::~OrderedWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    given_.notify_one();
    thread_.join();
}

void OrderedWorker::give(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [this] { return waiting_.size() < capacity_; });
    waiting_.push_back(std::move(task));
    const bool wake = waiting_.size() == batch_;
    lock.unlock();
    if (wake)
        given_.notify_one();
}

std::exception_ptr OrderedWorker::drain() {
    std::unique_lock lock(mutex_);
    draining_ = true;
    given_.notify_one();
    finished_.wait(lock, [this] { return waiting_.empty() && !running_; });
    draining_ = false;
    return failure_;
}

// Takes the waiting tasks a batch at a time: this side locks the queue once per batch, not once per task.
void OrderedWorker::work() {
    std::vector<std::function<void()>> batch;
    std::unique_lock lock(mutex_);
    while (true) {
        given_.wait(lock, [this] {
            return stopping_ || (!waiting_.empty() && (draining_ || waiting_.size() >= batch_));
        });
        if (waiting_.empty())
            return; // stopping, and nothing left
        // A batch at the most: what waits and what runs stay within the capacity and one batch.
        const auto taken = static_cast<std::ptrdiff_t>(std::min(batch_, waiting_.size()));
        batch.assign(std::make_move_iterator(waiting_.begin()),
                     std::make_move_iterator(waiting_.begin() + taken));
        waiting_.erase(waiting_.begin(), waiting_.begin() + taken);
        running_ = true;
        const bool failed = bool(failure_);
        lock.unlock();
        taken_.notify_all();
        std::exception_ptr failure;
        for (std::function<void()>& task : batch) {
            if (failed || failure)
                break;
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        batch.clear();
        lock.lock();
        if (failure)
            failure_ = failure;
        running_ = false;
        if (waiting_.empty())
            finished_.notify_all();
    }
}

} // namespace brenvik::audit
