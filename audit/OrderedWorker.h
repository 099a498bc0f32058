#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace brenvik::audit {

// Runs the tasks it is given one after another on a thread of its own, in the order given. At most
// 'capacity' tasks wait, and a batch of them runs: give() blocks while that many wait, so what is held
// stays small however far the thread falls behind. The thread is woken once per batch of tasks (or by
// drain()), so that the one who gives does not pay a wake-up per task. A task that throws ends the work: the
// tasks after it are dropped, and drain() returns what it threw.
class OrderedWorker {
public:
    explicit OrderedWorker(std::size_t capacity);
    // Runs what is still waiting, then ends the thread.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    void give(std::function<void()> task);
    // Waits until every task given so far has run; returns the failure that ended the work, if one did.
    std::exception_ptr drain();

private:
    void work();

    const std::size_t capacity_;
    const std::size_t batch_;
    std::mutex mutex_;
    std::condition_variable given_;    // a batch waits, or the worker is to drain or stop
    std::condition_variable taken_;    // tasks were taken off the queue
    std::condition_variable finished_; // the tasks taken have run
    std::deque<std::function<void()>> waiting_;
    bool running_ = false; // tasks taken off the queue are running
    bool draining_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace brenvik::audit
