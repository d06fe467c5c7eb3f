#include "effects/ParallelWork.h"

#include "effects/WorkerThreads.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace ParallelWork {

namespace {

// Helper threads of their own, apart from the global pool, which runs the preview and export
// jobs that call in here. Fewer helpers than asked for (none at all, even) only mean that the
// caller takes more of the items itself.
WorkerThreads &helpers()
{
    // Never destroyed: its threads wait on it until the process ends.
    static WorkerThreads *const instance =
        new WorkerThreads(std::max(1, QThread::idealThreadCount()));
    return *instance;
}

struct Batch
{
    int count = 0;
    std::function<std::function<void(int)>()> makeWorker;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    std::exception_ptr failure; // the first, thrown again in the caller

    void work()
    {
        int index = next.fetch_add(1);
        if (index >= count)
            return; // late helper: everything is taken, the caller may be gone
        int completed = 0;
        try {
            const std::function<void(int)> item = makeWorker();
            while (index < count) {
                item(index);
                ++completed;
                index = next.fetch_add(1);
            }
        } catch (...) {
            // The rest is not worth doing: the items not yet taken count as done.
            const int untaken = std::max(0, count - next.exchange(count));
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            completed += 1 + untaken;
        }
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
    for (int i = 1; i < workers; ++i)
        helpers().start([batch] { batch->work(); });
    batch->work();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == batch->count; });
    if (batch->failure)
        std::rethrow_exception(batch->failure);
}

} // namespace ParallelWork
