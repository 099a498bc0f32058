#pragma once

#include "process/ProcessObserver.h"

#include <QObject>
#include <atomic>
#include <functional>

namespace brenvik::ui {

// The observer of a Process run on a thread of its own: every event goes on, in order and without waiting,
// to an observer on the thread of 'receiver' (the window's), where the controls may be written. Whether to
// stop is answered from a flag that the window sets.
class QueuedObserver final : public process::ProcessObserver {
public:
    QueuedObserver(QObject& receiver, process::ProcessObserver& onReceiverThread)
        : receiver_(receiver)
        , next_(onReceiverThread) {}

    // From any thread: the run ends after the current group, or at the end of the step under way.
    void requestStop() { stop_ = true; }
    bool stopAsked() const { return stop_; }

    void stepStarted(const QString& step) override;
    void groupMarked(const db::Value& client, const db::Value& scrip) override;
    void pairSkipped(const db::Value& client, const db::Value& scrip) override;
    // Asked of the other observer from the run's thread: its answer must not depend on its state.
    bool wantsPairCount() const override { return next_.wantsPairCount(); }
    void pairsListed(std::size_t total) override;
    void pairStarted(const QString& client, const QString& scrip, std::size_t index,
                     std::size_t total) override;
    void pairFinished(std::size_t done, std::size_t total) override;
    bool stopRequested() override { return stop_; }

private:
    void post(std::function<void()> event);

    QObject& receiver_;
    process::ProcessObserver& next_;
    std::atomic<bool> stop_ = false;
};

// Runs 'work' on a thread of its own while this thread's event loop goes on (the window paints and takes
// its events), and returns once the work has ended and every event it posted to 'receiver' has been
// handled. An exception of the work is thrown here.
void runBesideEventLoop(QObject& receiver, const std::function<void()>& work);

} // namespace brenvik::ui
