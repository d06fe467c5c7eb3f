/*
 * Combines an optional override, which wins when set, with checks of the application object, its
 * platform and the test mode.
 */
#include "engage/PromptPolicy.h"

#include <QGuiApplication>
#include <QStandardPaths>

namespace PromptPolicy {

namespace {
std::optional<bool> s_override;
}

bool promptsAllowed()
{
    if (s_override)
        return *s_override;
    // The cast is also null when there is no application object at all, so that case answers no as
    // well.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !QStandardPaths::isTestModeEnabled();
}

void setPromptsAllowed(std::optional<bool> allowed)
{
    s_override = allowed;
}

} // namespace PromptPolicy
