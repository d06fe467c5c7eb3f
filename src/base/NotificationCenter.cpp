/*
 * Keeps the observers in one list and calls the matching ones straight from post(). An observer
 * whose context has died no longer counts, though its entry stays until the next post() of any
 * name sweeps it out. The list has no lock.
 */
#include "base/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

int NotificationCenter::addObserver(const QString &name, QObject *context, Handler handler)
{
    Observer o;
    o.token = m_nextToken++;
    o.name = name;
    o.context = context;
    // The guarded pointer is null both for a dead context and for none given; this flag tells them
    // apart, so observers without a context are kept.
    o.hasContext = context != nullptr;
    o.handler = std::move(handler);
    m_observers.push_back(std::move(o));
    return m_observers.back().token;
}

void NotificationCenter::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const Observer &o) { return o.token == token; });
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && !o.context; });
    // A handler may add or remove observers; deliver to those registered when the post began.
    std::vector<std::pair<int, Handler>> targets;
    for (const Observer &o : m_observers) {
        if (o.name == name)
            targets.emplace_back(o.token, o.handler);
    }
    for (const auto &[token, handler] : targets) {
        // Checked again before each call, because an earlier handler may have removed this
        // observer or destroyed its context.
        const bool stillThere =
            std::any_of(m_observers.begin(), m_observers.end(), [&](const Observer &o) {
                return o.token == token && (!o.hasContext || o.context);
            });
        if (stillThere)
            handler(userInfo);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(m_observers.begin(), m_observers.end(), [&](const Observer &o) {
        return o.name == name && (!o.hasContext || o.context);
    }));
}
