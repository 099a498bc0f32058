#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace brenvik::cli {

// SIGINT and SIGTERM during a headless run, taken as the window takes its close: the first asks the run
// to stop; a second ends the program at once by that signal. The run stops after the current pair, or at
// once where a long statement is under way: a thread of its own hears the signal and calls the stop
// action (the connection's interrupt), which a signal handler may not. A pair is atomic either way: one
// ended half-way is undone by the database. The handlers are in place for the life of the object.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Called once, on the listening thread, when the first signal comes (at once if it came already);
    // an empty action ends the calls, so that what it uses may go.
    void onStop(std::function<void()> action);

    // The signal received, or 0.
    int received() const;
    // The exit status of a command stopped by that signal: 128 and its number.
    int exitStatus() const { return 128 + received(); }

private:
    void listen();
    std::mutex mutex_;
    std::function<void()> action_;
    bool acted_ = false;
    // Started in the constructor's body once the rest is built; the destructor wakes it and joins it
    // before any member goes.
    std::jthread listener_;
};

} // namespace brenvik::cli
