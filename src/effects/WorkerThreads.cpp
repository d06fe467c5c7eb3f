/*
 * Runs queued jobs on threads that loop in serve. One mutex guards the queue, the idle count, the
 * thread list's growth and the stop flag, while jobs themselves run unlocked.
 */
#include "effects/WorkerThreads.h"

#include <system_error>

WorkerThreads::WorkerThreads(int maximum) : m_maximum(maximum) {}

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Joined outside the lock, since a waking thread needs the mutex to leave its wait.
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool WorkerThreads::start(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        // A thread more only when the idle ones are all spoken for.
        if (m_idle <= int(m_jobs.size()) && int(m_threads.size()) < m_maximum) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
            }
        }
        if (m_threads.empty())
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkerThreads::serve()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        --m_idle;
        // Testing the queue rather than m_stop lets remaining jobs finish before the thread ends.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        // Destroys the job's captures before the mutex is retaken.
        job = nullptr;
        lock.lock();
    }
}
