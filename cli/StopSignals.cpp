#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace brenvik::cli {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};
// The handler writes one byte here; the listening thread reads it. A byte of 0 ends the listening.
int wakePipe[2] = {-1, -1};

void onStopSignal(int signal) {
    if (receivedSignal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    receivedSignal = signal;
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(wakePipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

StopSignals::StopSignals() {
    receivedSignal = 0;
    if (::pipe2(wakePipe, O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    if (wakePipe[0] >= 0)
        listener_ = std::jthread([this] { listen(); });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a write in progress goes on to its end
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    // The listener blocks in read(), which no stop token reaches: a byte of 0 ends it, then it is joined
    // here, before the pipe and what the action uses go.
    if (listener_.joinable()) {
        const char end = 0;
        const ssize_t written = ::write(wakePipe[1], &end, 1);
        (void)written;
        listener_.join();
    }
    for (int& fd : wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSignals::onStop(std::function<void()> action) {
    const std::lock_guard lock(mutex_);
    action_ = std::move(action);
    if (action_ && acted_)
        action_();
}

void StopSignals::listen() {
    char byte = 0;
    while (true) {
        const ssize_t got = ::read(wakePipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == 0)
            return;
        const std::lock_guard lock(mutex_);
        if (!acted_) {
            acted_ = true;
            if (action_)
                action_();
        }
    }
}

int StopSignals::received() const {
    return receivedSignal;
}

} // namespace brenvik::cli
