// Work spread over the cores: every item once, whichever thread takes it, and an item that
// throws (an allocation failing) reaches the caller once the others are done, instead of
// ending the process from a helper thread or leaving the caller waiting.
#include "effects/ParallelWork.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

class TestParallelWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyItemOnce_data();
    void everyItemOnce();
    void aThrowingItemReachesTheCaller_data();
    void aThrowingItemReachesTheCaller();
};

void TestParallelWork::everyItemOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 50 << 1;
    QTest::newRow("more workers than items") << 3 << 16;
    QTest::newRow("every core") << 1000 << 0;
}

void TestParallelWork::everyItemOnce()
{
    QFETCH(int, count);
    QFETCH(int, workers);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    ParallelWork::run(count, workers,
                      [&] { return [&](int index) { runs[size_t(index)].fetch_add(1); }; });
    for (int i = 0; i < count; ++i)
        QCOMPARE(runs[size_t(i)].load(), 1);
}

void TestParallelWork::aThrowingItemReachesTheCaller_data()
{
    QTest::addColumn<bool>("inMakeWorker"); // else in an item
    QTest::newRow("an item") << false;
    QTest::newRow("a helper's set-up") << true;
}

void TestParallelWork::aThrowingItemReachesTheCaller()
{
    QFETCH(bool, inMakeWorker);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> done{0};
    std::atomic<int> running{0};
    std::atomic<bool> thrown{false};
    std::mutex mutex;
    std::condition_variable thrownChanged;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto throwNow = [&] {
        {
            std::lock_guard lock(mutex);
            thrown = true;
        }
        thrownChanged.notify_all();
        throw std::bad_alloc();
    };
    bool caught = false;
    try {
        ParallelWork::run(400, 8, [&] {
            // Not the caller's: the failure must cross threads.
            if (inMakeWorker && std::this_thread::get_id() != caller && !thrown)
                throwNow();
            return [&](int index) {
                if (!inMakeWorker && index == 0)
                    throwNow();
                // The other items end only once the failure is there, so that it comes while
                // items are still to be taken (within a deadline, should no helper ever start).
                ++running;
                {
                    std::unique_lock lock(mutex);
                    thrownChanged.wait_until(lock, deadline, [&] { return thrown.load(); });
                }
                done.fetch_add(1);
                --running;
            };
        });
    } catch (const std::bad_alloc &) {
        caught = true;
    }
    // A helper may not have started before the caller took every item: then nothing throws.
    if (inMakeWorker && !thrown)
        QSKIP("every item was taken before a helper started");
    QVERIFY(caught);
    QVERIFY(done.load() < 400);
    // Nothing of the call runs on after it returned: no item is still at work.
    const int after = done.load();
    QCOMPARE(running.load(), 0);
    QCOMPARE(done.load(), after);
}

QTEST_GUILESS_MAIN(TestParallelWork)
#include "tst_parallelwork.moc"
