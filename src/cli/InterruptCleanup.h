#pragma once

#include <QSet>
#include <QString>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

// While a batch runs, an interruption (Ctrl-C, SIGTERM from a job runner, a closed terminal)
// removes the hidden temporary files of the photos in work before the process ends as the
// signal asks, so a stopped batch leaves nothing behind in the output folder. Make it before
// any thread of the batch starts: the threads inherit the blocked signals.
class InterruptCleanup
{
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup &) = delete;
    InterruptCleanup &operator=(const InterruptCleanup &) = delete;

    // Runs `create` and keeps the file it names (empty: none) for removal on interruption, with
    // the writer's own temporaries beside it; an interruption cannot fall in between.
    QString created(const std::function<QString()> &create);
    // The file is in its place, or removed: nothing to do for it any more.
    void forget(const QString &temporary);

private:
    void waitForSignals();

    sigset_t m_signals;
    std::mutex m_mutex;
    QSet<QString> m_temporaries;
    std::atomic<bool> m_stop{false};
    bool m_active = false;
    std::thread m_waiter;
};
