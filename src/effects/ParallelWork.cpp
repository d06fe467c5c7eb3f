/*
 * Hands out item indices through one shared atomic counter, so a thread that finishes early simply
 * takes more. The caller builds a batch, queues helpers on a private pool, works on the batch
 * itself, then sleeps until the completed items add up to the total. Helpers share ownership of
 * the batch, so one that starts late still finds a valid counter and leaves.
 */
#include "effects/ParallelWork.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ParallelWork {

namespace {

// Kept apart from the global pool, which runs the preview and export jobs that call in here.
QThreadPool &pool()
{
    static QThreadPool instance;
    static const bool configured = [] {
        instance.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        instance.setExpiryTimeout(30000);
        return true;
    }();
    Q_UNUSED(configured);
    return instance;
}

struct Batch
{
    int count = 0;
    std::function<std::function<void(int)>()> makeWorker;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    void work()
    {
        int index = next.fetch_add(1);
        if (index >= count)
            return; // late helper: everything is taken, the caller may be gone
        // The index just taken is not yet counted in done, which keeps the caller waiting in run,
        // so whatever makeWorker captured by reference is still alive.
        const std::function<void(int)> item = makeWorker();
        int completed = 0;
        while (index < count) {
            item(index);
            ++completed;
            index = next.fetch_add(1);
        }
        // Adding under the mutex keeps the last notification from slipping between the caller's
        // check of done and its sleep.
        std::lock_guard lock(mutex);
        done += completed;
        if (done == count)
            finished.notify_all();
    }
};

} // namespace

int workerCount(int requested)
{
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

void run(int count, int maxWorkers, const std::function<std::function<void(int)>()> &makeWorker)
{
    if (count <= 0)
        return;
    const int workers = std::min(workerCount(maxWorkers), count);
    if (workers == 1) {
        const std::function<void(int)> item = makeWorker();
        for (int i = 0; i < count; ++i)
            item(i);
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->count = count;
    batch->makeWorker = makeWorker;
    // Starts at 1 because the caller is a worker too: 4 workers for 10 items queue 3 helpers.
    for (int i = 1; i < workers; ++i)
        pool().start([batch] { batch->work(); });
    batch->work();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == batch->count; });
}

} // namespace ParallelWork
