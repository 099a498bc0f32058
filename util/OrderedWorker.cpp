#include "util/OrderedWorker.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik::util {

OrderedWorker::OrderedWorker(std::size_t capacity)
    : capacity_(capacity)
    , batch_(std::max<std::size_t>(1, capacity / 16)) {
    thread_ = std::jthread([this](const std::stop_token& stop) { work(stop); });
}

void OrderedWorker::join() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        joined_ = true;
    }
    thread_.request_stop(); // wakes the wait in work()
    thread_.join();
}

void OrderedWorker::give(std::function<void()> task, std::size_t weight) {
    std::unique_lock lock(mutex_);
    if (joined_)
        throw std::logic_error("a task given to a worker already joined");
    const auto fits = [this, weight] { return heldWeight_ == 0 || heldWeight_ + weight <= capacity_; };
    if (!fits()) {
        // Less than a batch can wait in front of a heavy task: the thread takes it without waiting for more.
        ++blockedGivers_;
        given_.notify_one();
        room_.wait(lock, fits);
        --blockedGivers_;
    }
    const std::size_t before = waitingWeight_;
    waiting_.push_back({std::move(task), weight});
    waitingWeight_ += weight;
    heldWeight_ += weight;
    // The thread sleeps only while less than a batch waits.
    const bool wake = before < batch_ && waitingWeight_ >= batch_;
    lock.unlock();
    if (wake)
        given_.notify_one();
}

std::exception_ptr OrderedWorker::drain() {
    std::unique_lock lock(mutex_);
    if (joined_)
        return failure_; // join() ran everything there was
    draining_ = true;
    given_.notify_one();
    finished_.wait(lock, [this] { return waiting_.empty() && !running_; });
    draining_ = false;
    return failure_;
}

// Takes the waiting tasks a batch at a time: this side locks the queue once per batch, not once per task.
void OrderedWorker::work(const std::stop_token& stop) {
    std::vector<Waiting> batch;
    std::unique_lock lock(mutex_);
    while (true) {
        given_.wait(lock, stop, [this] {
            return !waiting_.empty() && (draining_ || blockedGivers_ > 0 || waitingWeight_ >= batch_);
        });
        if (waiting_.empty())
            return; // joined, and nothing left
        // A batch at the most, or one heavier task.
        std::size_t takenWeight = 0;
        while (!waiting_.empty() && (batch.empty() || takenWeight + waiting_.front().weight <= batch_)) {
            takenWeight += waiting_.front().weight;
            batch.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        waitingWeight_ -= takenWeight;
        running_ = true;
        const bool failed = bool(failure_);
        lock.unlock();
        std::exception_ptr failure;
        for (Waiting& waiting : batch) {
            if (failed || failure)
                break;
            try {
                waiting.task();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        batch.clear();
        lock.lock();
        if (failure)
            failure_ = failure;
        running_ = false;
        heldWeight_ -= takenWeight;
        room_.notify_all();
        if (waiting_.empty())
            finished_.notify_all();
    }
}

} // namespace brenvik::util
