#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class MainWinController;

// One editor per session: the first start owns the application's name on the session bus and
// offers the desktop's standard application interface there (org.freedesktop.Application:
// Activate, Open, ActivateAction); a later start hands its photos to it and ends, so opening a
// photo from the file manager brings the running window forward with that photo.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char *serviceName = "org.brushveil.BrushVeil"; // the application id
    static constexpr const char *objectPath = "/org/brushveil/BrushVeil";

    enum class Role
    {
        Primary,    // this start owns the name: it runs the editor and takes later photos
        HandedOver, // a running editor took the photos: this start ends
        Alone,      // no session bus, or the running editor did not answer: run without it
    };

    explicit SingleInstance(QDBusConnection bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Registers as the running editor, or hands `photos` (absolute paths) to the one that runs.
    Role start(const QStringList &photos);
    Role role() const { return m_role; }

    // What the running editor does with a later start: come forward, then take its photos in
    // turn. Both run on a later turn of the event loop, after the bus call has been answered.
    void setRaiseHandler(std::function<void()> handler) { m_raise = std::move(handler); }
    void setOpenHandler(std::function<void(const QStringList &)> handler)
    {
        m_open = std::move(handler);
    }
    // The editor's window and intake as those handlers.
    void forwardTo(MainWinController &controller);

public Q_SLOTS:
    // org.freedesktop.Application
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &actionName, const QVariantList &parameter,
                                     const QVariantMap &platformData);

private:
    bool handOver(const QStringList &photos);
    void comeForward(const QVariantMap &platformData, const QStringList &paths);

    QDBusConnection m_bus;
    Role m_role = Role::Alone;
    bool m_registeredObject = false;
    std::function<void()> m_raise;
    std::function<void(const QStringList &)> m_open;
};
