#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

// The in-process bus: string names, synchronous delivery on the posting thread,
// observers called in registration order.
class NotificationCenter
{
public:
    using Handler = std::function<void(const QVariantMap &userInfo)>;

    static NotificationCenter &defaultCenter();

    // The observer goes away by itself when `context` is destroyed; the token removes it earlier.
    int addObserver(const QString &name, QObject *context, Handler handler);
    void removeObserver(int token);
    void post(const QString &name, const QVariantMap &userInfo = {});

    int observerCount(const QString &name) const;

private:
    struct Observer
    {
        int token = 0;
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        Handler handler;
    };
    std::vector<Observer> m_observers;
    int m_nextToken = 1;
};
