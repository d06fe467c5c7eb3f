#include "effects/ParallelWork.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ParallelWork {

namespace {

// Helper threads of their own, apart from the global pool, which runs the preview and export
// jobs that call in here. A thread that cannot be made (memory or thread limits) only means
// fewer helpers: the caller takes the items no helper takes, so no call waits for work that
// never starts, as it would for a pool task whose thread failed to start.
class Helpers
{
public:
    explicit Helpers(int maximum) : m_maximum(maximum) {}

    void start(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_idle <= int(m_tasks.size()) && m_threads < m_maximum) {
                try {
                    std::thread([this] { serve(); }).detach();
                    ++m_threads;
                } catch (const std::system_error &) {
                }
            }
            if (m_threads == 0)
                return; // the caller does it all
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            --m_idle;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
    }

    const int m_maximum;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    int m_threads = 0;
    int m_idle = 0;
};

Helpers &helpers()
{
    // Never destroyed: its threads wait on it until the process ends.
    static Helpers *const instance = new Helpers(std::max(1, QThread::idealThreadCount()));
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
