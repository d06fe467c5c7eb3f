#pragma once

// A window manager or compositor from Debian's packages started on the test's X server, so that
// a test can compare the window's behaviour with and without one. Stopped when destroyed.

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>

class DesktopProcess
{
public:
    DesktopProcess() = default;
    DesktopProcess(const DesktopProcess &) = delete;
    DesktopProcess &operator=(const DesktopProcess &) = delete;
    ~DesktopProcess() { stop(); }

    static bool available(const QString &program)
    {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }

    // Starts the program and waits until ready() says it has taken over.
    bool start(const QString &program, const QStringList &arguments,
               const std::function<bool()> &ready)
    {
        stop();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStandardPaths::findExecutable(program), arguments);
        if (!m_process->waitForStarted())
            return false;
        // Nothing signals the take-over: the X server is asked until it shows.
        return QTest::qWaitFor(ready, 10000);
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished();
        m_process.reset();
    }

private:
    std::unique_ptr<QProcess> m_process;
};
