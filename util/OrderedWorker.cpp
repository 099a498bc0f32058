#include "util/OrderedWorker.h"

#include <algorithm>

namespace brenvik::util {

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

void OrderedWorker::give(std::function<void()> task, std::size_t weight) {
    std::unique_lock lock(mutex_);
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
    draining_ = true;
    given_.notify_one();
    finished_.wait(lock, [this] { return waiting_.empty() && !running_; });
    draining_ = false;
    return failure_;
}

// Takes the waiting tasks a batch at a time: this side locks the queue once per batch, not once per task.
void OrderedWorker::work() {
    std::vector<Waiting> batch;
    std::unique_lock lock(mutex_);
    while (true) {
        given_.wait(lock, [this] {
            return stopping_ ||
                   (!waiting_.empty() && (draining_ || blockedGivers_ > 0 || waitingWeight_ >= batch_));
        });
        if (waiting_.empty())
            return; // stopping, and nothing left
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
