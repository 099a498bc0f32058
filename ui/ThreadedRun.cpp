/*
 * Runs work on a second thread while the calling thread keeps handling events. The observer turns
 * each call into an event queued to the receiver, whose thread then calls the wrapped observer.
 * The end of the work travels through the same queue, which is what lets the caller leave its
 * loop.
 */
#include "ui/ThreadedRun.h"

#include <QEventLoop>
#include <exception>
#include <thread>

namespace brenvik::ui {

// Events carry copies of their arguments but only a pointer to this observer, so it must outlive
// the events still queued.
void QueuedObserver::post(std::function<void()> event) {
    QMetaObject::invokeMethod(&receiver_, std::move(event), Qt::QueuedConnection);
}

void QueuedObserver::stepStarted(const QString& step) {
    post([this, step] { next_.stepStarted(step); });
}

void QueuedObserver::groupMarked(const db::Value& client, const db::Value& scrip) {
    post([this, client, scrip] { next_.groupMarked(client, scrip); });
}

void QueuedObserver::pairSkipped(const db::Value& client, const db::Value& scrip) {
    post([this, client, scrip] { next_.pairSkipped(client, scrip); });
}

void QueuedObserver::pairsListed(std::size_t total) {
    post([this, total] { next_.pairsListed(total); });
}

void QueuedObserver::pairStarted(const QString& client, const QString& scrip, std::size_t index,
                                 std::size_t total) {
    post([this, client, scrip, index, total] { next_.pairStarted(client, scrip, index, total); });
}

void QueuedObserver::pairFinished(std::size_t done, std::size_t total) {
    post([this, done, total] { next_.pairFinished(done, total); });
}

// The end is posted after the work's last event to the same receiver: Qt delivers them in that order.
void runBesideEventLoop(QObject& receiver, const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, the quit is handled inside exec() even when the work ends before the loop
        // starts.
        QMetaObject::invokeMethod(
            &receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // Joining first makes the worker's write to failure visible here before it is read.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace brenvik::ui
