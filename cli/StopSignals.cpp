#include "cli/StopSignals.h"

#include <csignal>

namespace brenvik::cli {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

void onStopSignal(int signal) {
    if (receivedSignal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    receivedSignal = signal;
}

} // namespace

StopSignals::StopSignals() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a statement or a write in progress goes on to its end
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

int StopSignals::received() const {
    return receivedSignal;
}

} // namespace brenvik::cli
