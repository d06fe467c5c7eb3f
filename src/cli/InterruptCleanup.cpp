#include "cli/InterruptCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <system_error>

namespace {

// The temporary and what the safe writer put beside it while writing it ("NAME.XXXXXX").
void removeWithCompanions(const QString &temporary)
{
    QFile::remove(temporary);
    const QFileInfo info(temporary);
    const QStringList companions = QDir(info.absolutePath())
                                       .entryList({info.fileName() + QStringLiteral(".*")},
                                                  QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : companions)
        QFile::remove(info.absoluteDir().filePath(name));
}

} // namespace

InterruptCleanup::InterruptCleanup()
{
    sigemptyset(&m_signals);
    bool any = false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Signals ignored by whoever started the process (nohup, a background job) stay ignored.
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&m_signals, signal);
        any = true;
    }
    if (!any || pthread_sigmask(SIG_BLOCK, &m_signals, nullptr) != 0)
        return;
    try {
        m_waiter = std::thread([this] { waitForSignals(); });
    } catch (const std::system_error &) {
        // No thread to wait with (memory limits): signals keep their default effect.
        pthread_sigmask(SIG_UNBLOCK, &m_signals, nullptr);
        return;
    }
    m_active = true;
}

InterruptCleanup::~InterruptCleanup()
{
    if (!m_active)
        return;
    m_stop = true;
    m_waiter.join();
    // A signal that came in the last moment is delivered now, with its default effect.
    pthread_sigmask(SIG_UNBLOCK, &m_signals, nullptr);
}

QString InterruptCleanup::created(const std::function<QString()> &create)
{
    std::lock_guard lock(m_mutex);
    const QString temporary = create();
    if (!temporary.isEmpty())
        m_temporaries.insert(temporary);
    return temporary;
}

void InterruptCleanup::forget(const QString &temporary)
{
    std::lock_guard lock(m_mutex);
    m_temporaries.remove(temporary);
}

void InterruptCleanup::waitForSignals()
{
    const timespec pause{0, 100'000'000};
    while (!m_stop) {
        const int signal = sigtimedwait(&m_signals, nullptr, &pause);
        if (signal <= 0)
            continue;
        {
            // Held to the end: no job starts a file after this.
            m_mutex.lock();
            for (const QString &temporary : std::as_const(m_temporaries))
                removeWithCompanions(temporary);
        }
        // End as the signal asks, so a job runner sees how the process ended.
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(signal);
        std::_Exit(128 + signal);
    }
}
