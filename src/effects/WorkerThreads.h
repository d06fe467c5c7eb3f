#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads made as jobs come, up to `maximum`, each taking the next job in turn. A thread the
// system cannot make (memory or thread limits) only means fewer: unlike a pool whose thread
// failed to start, no job is left waiting for a thread that never runs.
class WorkerThreads
{
public:
    explicit WorkerThreads(int maximum);
    ~WorkerThreads(); // the jobs given are done, then the threads end
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    // False, with the job not taken, when there is no thread at all to run it.
    bool start(std::function<void()> job);

private:
    void serve();

    const int m_maximum;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_stop = false;
};
