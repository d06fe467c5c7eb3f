/*
 * Decides at launch whether this process runs the editor or passes its photos on, using ownership
 * of a session bus name as the lock. start() exports the object, tries for the name and, if it
 * cannot get it, calls the owner through handOver(). In the owning process those calls arrive at
 * the three bus slots, which all end in comeForward(); that defers the work to the event loop and
 * runs the raise handler, then the open handler. forwardTo() fills both handlers, and an unset one
 * is skipped.
 */
#include "app/SingleInstance.h"

#include "app/MainWinController.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

namespace {

// Must equal the "D-Bus Interface" class info in the header, under which the slots are exported;
// otherwise the calls made by handOver() match no method.
constexpr const char *interfaceName = "org.freedesktop.Application";
// The running editor answers at once and opens the photos afterwards.
constexpr int handOverTimeoutMs = 10000;

// The tokens that let the window manager give the running window the focus this start was given.
QVariantMap platformDataOfThisStart()
{
    QVariantMap data;
    for (const auto &[key, variable] : {std::pair{"desktop-startup-id", "DESKTOP_STARTUP_ID"},
                                        std::pair{"activation-token", "XDG_ACTIVATION_TOKEN"}}) {
        // An unset variable reads as empty and gets no entry, so the receiving side leaves its own
        // variable alone.
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            data.insert(QLatin1String(key), value);
    }
    return data;
}

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    // The name goes before the object, the reverse of start(), so no caller finds the name with
    // nothing behind it.
    if (m_role == Role::Primary)
        m_bus.interface()->unregisterService(QLatin1String(serviceName));
    if (m_registeredObject)
        m_bus.unregisterObject(QLatin1String(objectPath));
}

SingleInstance::Role SingleInstance::start(const QStringList &photos)
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qInfo("No session bus (%s): a later start opens a window of its own",
              qPrintable(m_bus.lastError().message()));
        return m_role = Role::Alone;
    }
    // The object is in place before the name is taken, so a start that finds the name finds
    // the interface too. Calls wait in the bus until the event loop runs.
    m_registeredObject = m_bus.registerObject(QLatin1String(objectPath), this,
                                              QDBusConnection::ExportScriptableSlots);
    // Without queueing, a start that comes second is told so at once and does not inherit the name
    // when the owner quits; without replacement, the owner keeps it until it lets go.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(QLatin1String(serviceName),
                                           QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return m_role = Role::Primary;

    // Clearing the flag keeps the destructor from unregistering the object a second time.
    if (m_registeredObject) {
        m_bus.unregisterObject(QLatin1String(objectPath));
        m_registeredObject = false;
    }
    return m_role = handOver(photos) ? Role::HandedOver : Role::Alone;
}

bool SingleInstance::handOver(const QStringList &photos)
{
    QDBusMessage call;
    if (photos.isEmpty()) {
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                              QLatin1String(interfaceName),
                                              QStringLiteral("Activate"));
        call << platformDataOfThisStart();
    } else {
        QStringList uris;
        for (const QString &photo : photos)
            uris << QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded);
        call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                              QLatin1String(interfaceName), QStringLiteral("Open"));
        call << uris << platformDataOfThisStart();
    }
    // Blocks this start until the answer, an error or the timeout; the last two return false, and
    // start() then settles on Alone.
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, handOverTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    qWarning("The running BrushVeil did not take the photos (%s); opening a window of its own",
             qPrintable(answer.errorMessage()));
    return false;
}

void SingleInstance::forwardTo(MainWinController &controller)
{
    // The handlers stay stored here and may outlive the controller, so they hold a guarded pointer
    // and do nothing once it is null.
    QPointer<MainWinController> target(&controller);
    setRaiseHandler([target] {
        if (!target || !target->windowMain())
            return;
        QMainWindow *window = target->windowMain();
        // Clears only the minimized bit: a window minimized from maximized comes back maximized.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });
    setOpenHandler([target](const QStringList &paths) {
        if (!target || !target->screen().openPhoto)
            return;
        for (const QString &path : paths)
            target->screen().openPhoto(path);
    });
}

// The arguments are copied because the slot has returned by the time the timer fires; with `this`
// as context, a pending call is dropped if the object is destroyed first.
void SingleInstance::comeForward(const QVariantMap &platformData, const QStringList &paths)
{
    // Answer the caller first: the intake may show a window-modal alert that waits for the user.
    QTimer::singleShot(0, this, [this, platformData, paths] {
        // Both tokens enter the environment before the raise handler runs, so they are in place
        // when it activates the window.
        const QString token = platformData.value(QStringLiteral("activation-token")).toString();
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        const QString startupId =
            platformData.value(QStringLiteral("desktop-startup-id")).toString();
        if (!startupId.isEmpty())
            qputenv("DESKTOP_STARTUP_ID", startupId.toUtf8());
        if (m_raise)
            m_raise();
        if (m_open && !paths.isEmpty())
            m_open(paths);
    });
}

void SingleInstance::Activate(const QVariantMap &platformData)
{
    comeForward(platformData, {});
}

void SingleInstance::Open(const QStringList &uris, const QVariantMap &platformData)
{
    // If every URI is left out the list stays empty: the window still comes forward, but the open
    // handler is not called.
    QStringList paths;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        // Only files on this machine can be opened; other addresses are left out.
        if (url.isLocalFile())
            paths << url.toLocalFile();
        else
            qInfo("Not a local file, left out: %s", qPrintable(uri));
    }
    comeForward(platformData, paths);
}

void SingleInstance::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                    const QVariantMap &platformData)
{
    // The desktop entry declares no actions: any action only brings the window forward.
    Q_UNUSED(parameter);
    qInfo("Action %s: the window comes forward", qPrintable(actionName));
    comeForward(platformData, {});
}
