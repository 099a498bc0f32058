#pragma once

namespace brenvik::cli {

// SIGINT and SIGTERM during a headless run, taken as the window takes its close: the first asks the run
// to stop after the current pair; a second ends the program at once by that signal. A pair is atomic
// either way: one ended half-way is undone by the database. The handlers are in place for the life of
// the object.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received, or 0.
    int received() const;
    // The exit status of a command stopped by that signal: 128 and its number.
    int exitStatus() const { return 128 + received(); }
};

} // namespace brenvik::cli
