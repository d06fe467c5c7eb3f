// Work spread over the cores: every item once, whichever thread takes it, and an item that
// throws (an allocation failing) reaches the caller once the others are done, instead of
// ending the process from a helper thread or leaving the caller waiting.
#include "effects/ParallelWork.h"

#include <QTest>
#include <atomic>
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
    std::atomic<bool> thrown{false};
    bool caught = false;
    try {
        ParallelWork::run(400, 8, [&] {
            // Not the caller's: the failure must cross threads.
            if (inMakeWorker && std::this_thread::get_id() != caller && !thrown.exchange(true))
                throw std::bad_alloc();
            return [&](int index) {
                if (!inMakeWorker && index == 7)
                    throw std::bad_alloc();
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                done.fetch_add(1);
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
    // Nothing of the call runs on after it returned.
    const int after = done.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCOMPARE(done.load(), after);
}

QTEST_GUILESS_MAIN(TestParallelWork)
#include "tst_parallelwork.moc"
