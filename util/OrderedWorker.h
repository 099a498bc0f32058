#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace brenvik::util {

// The one kind of thread the tool starts for its work: the report's lines, the reads beside a run, the
// embedded database's checkpoints. It runs the tasks it is given one after another on a thread it owns,
// in the order given, until its owner joins it. Each task
// weighs what it holds (a task of a thousand groups weighs a thousand): the tasks waiting and running
// weigh at most 'capacity' in all, so what is held stays small however far the thread falls behind.
// give() blocks while the task would take that weight over the capacity; a heavier task than that waits
// until the thread holds nothing else. The thread is woken once per batch (a sixteenth of the capacity),
// by drain(), or by a give() that waits for room, so that the one who gives does not pay a wake-up per
// task. A task that throws ends the work: the tasks after it are dropped, and drain() returns what it
// threw.
//
// The owner joins the worker before the tasks' data goes: join() in its own destructor, first thing, so
// that no lifetime depends on the order its members are declared in. The destructor joins as well.
class OrderedWorker {
public:
    explicit OrderedWorker(std::size_t capacity);
    ~OrderedWorker() { join(); }
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    // Throws std::logic_error once the worker is joined: the task would never run.
    void give(std::function<void()> task, std::size_t weight = 1);
    // Waits until every task given so far has run; returns the failure that ended the work, if one did.
    std::exception_ptr drain();
    // Runs what is still waiting, then ends the thread. Once joined, drain() returns at once.
    void join();

private:
    void work(const std::stop_token& stop);

    const std::size_t capacity_;
    const std::size_t batch_;
    std::mutex mutex_;
    std::condition_variable_any given_; // a batch waits, or the worker is to drain or stop
    std::condition_variable room_;      // tasks have run, and what they held is gone
    std::condition_variable finished_;  // the tasks taken have run
    struct Waiting {
        std::function<void()> task;
        std::size_t weight;
    };
    std::deque<Waiting> waiting_;
    std::size_t waitingWeight_ = 0;
    std::size_t heldWeight_ = 0; // waiting, and taken but not yet run
    int blockedGivers_ = 0;      // give() waits for room
    bool running_ = false;       // tasks taken off the queue are running
    bool draining_ = false;
    bool joined_ = false;
    std::exception_ptr failure_;
    std::jthread thread_; // started in the constructor's body, once everything it uses is built
};

} // namespace brenvik::util
