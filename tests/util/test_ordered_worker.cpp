// The tool's one worker thread (the report's lines, the reads beside a run, the checkpoints): tasks run in
// the order given, whatever they weigh, the one who gives waits only for room, never for ever, and the
// owner's join() runs what waits before the thread ends.
#include "util/OrderedWorker.h"

#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace brenvik;
using namespace std::chrono_literals;

class TestOrderedWorker : public QObject {
    Q_OBJECT

private slots:
    // Light tasks, then one heavier than the whole capacity, then light ones: the heavy one must not wait
    // for a batch of light ones that never comes (the light ones in front of it are less than a batch).
    void aHeavyTaskBehindLightOnesRunsInOrder_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("lightInFront");
        QTest::addColumn<int>("heavyWeight");
        QTest::newRow("one light task in front") << 64 << 1 << 1000;
        QTest::newRow("less than a batch in front") << 4096 << 200 << 6000;
        QTest::newRow("heavy as the capacity exactly") << 64 << 3 << 64;
        QTest::newRow("capacity of one") << 1 << 1 << 5;
    }
    void aHeavyTaskBehindLightOnesRunsInOrder() {
        QFETCH(int, capacity);
        QFETCH(int, lightInFront);
        QFETCH(int, heavyWeight);
        std::mutex mutex;
        std::vector<int> ran;
        util::OrderedWorker worker(static_cast<std::size_t>(capacity));
        const auto record = [&](int task) {
            return [&, task] {
                const std::lock_guard lock(mutex);
                ran.push_back(task);
            };
        };
        auto giving = std::async(std::launch::async, [&] {
            int task = 0;
            for (; task < lightInFront; ++task)
                worker.give(record(task));
            worker.give(record(task++), static_cast<std::size_t>(heavyWeight));
            worker.give(record(task++), static_cast<std::size_t>(heavyWeight));
            worker.give(record(task++));
        });
        const bool gaveAll = giving.wait_for(20s) == std::future_status::ready;
        worker.drain(); // ends the wait if it hung, so that the test can fail instead of hanging
        giving.get();
        QVERIFY2(gaveAll, "a heavy task behind light ones waited for more tasks that never came");
        QVERIFY(worker.drain() == nullptr);
        std::vector<int> expected(static_cast<std::size_t>(lightInFront + 3));
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i);
        QCOMPARE(ran, expected);
    }

    // While the thread is held up, what waits and what runs never weigh more than the capacity (or one
    // task heavier than it): the giver waits for room. The running task counts until it has run.
    void whatIsHeldStaysWithinTheCapacity_data() {
        QTest::addColumn<int>("runningWeight");
        QTest::addColumn<int>("fitting");
        QTest::newRow("a light task running") << 2 << 6;  // 2 + 6 * 5 <= 32
        QTest::newRow("a heavy task running") << 20 << 2; // 20 + 2 * 5 <= 32
        QTest::newRow("the whole capacity running") << 32 << 0;
    }
    void whatIsHeldStaysWithinTheCapacity() {
        QFETCH(int, runningWeight);
        QFETCH(int, fitting);
        constexpr std::size_t capacity = 32;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> started;
        std::atomic<int> given = 0;
        util::OrderedWorker worker(capacity);
        // Lets the held task go however the test ends, so that the worker can stop.
        const auto letGo = [&release] {
            try {
                release.set_value();
            } catch (const std::future_error&) { // already let go
            }
        };
        const auto letGoAtTheEnd = qScopeGuard(letGo);
        // A batch's weight at least (a sixteenth of the capacity), so that the thread takes it at once.
        worker.give(
            [released, &started] {
                started.set_value();
                released.wait();
            },
            static_cast<std::size_t>(runningWeight));
        QVERIFY(started.get_future().wait_for(20s) == std::future_status::ready);
        auto giving = std::async(std::launch::async, [&] {
            for (int i = 0; i < 20; ++i) {
                worker.give([] {}, 5);
                ++given;
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(given.load(), fitting, 10000);
        QTest::qWait(100);
        QCOMPARE(given.load(), fitting);
        letGo();
        QVERIFY(giving.wait_for(20s) == std::future_status::ready);
        QVERIFY(worker.drain() == nullptr);
        QCOMPARE(given.load(), 20);
    }

    // A task that throws ends the work: the tasks after it are dropped, and drain() tells what it threw.
    void aFailureDropsTheTasksAfterIt() {
        std::atomic<int> ranAfter = 0;
        util::OrderedWorker worker(16);
        worker.give([] { throw std::runtime_error("disk full"); }, 3);
        for (int i = 0; i < 40; ++i)
            worker.give([&] { ++ranAfter; }, 2);
        const std::exception_ptr failure = worker.drain();
        QVERIFY(failure != nullptr);
        try {
            std::rethrow_exception(failure);
        } catch (const std::runtime_error& error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("disk full"));
        }
        QCOMPARE(ranAfter.load(), 0);
    }

    // join() runs every task still waiting, however little waits (less than a batch does not wake the
    // thread by itself), and ends the thread: a task given after it is refused rather than lost, and
    // drain() still tells the failure that ended the work.
    void joinRunsWhatWaitsThenRefusesMore_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("failing"); // the task that throws, or -1
        QTest::newRow("less than a batch waiting") << 4096 << 3 << -1;
        QTest::newRow("many batches") << 64 << 500 << -1;
        QTest::newRow("a failure among them") << 64 << 100 << 40;
        QTest::newRow("one at a time") << 1 << 20 << -1;
    }
    void joinRunsWhatWaitsThenRefusesMore() {
        QFETCH(int, capacity);
        QFETCH(int, tasks);
        QFETCH(int, failing);
        std::vector<int> ran; // written by the worker's thread only, read once it is joined
        util::OrderedWorker worker(static_cast<std::size_t>(capacity));
        for (int task = 0; task < tasks; ++task)
            worker.give([&ran, task, failing] {
                if (task == failing)
                    throw std::runtime_error("disk full");
                ran.push_back(task);
            });
        worker.join();
        const int expected = failing < 0 ? tasks : failing;
        QCOMPARE(int(ran.size()), expected);
        for (int task = 0; task < expected; ++task)
            QCOMPARE(ran[std::size_t(task)], task);
        QCOMPARE(worker.drain() != nullptr, failing >= 0);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, worker.give([&ran] { ran.push_back(-1); }));
        worker.join(); // once more: nothing to end
        QCOMPARE(int(ran.size()), expected);
    }
};

QTEST_GUILESS_MAIN(TestOrderedWorker)
#include "test_ordered_worker.moc"
