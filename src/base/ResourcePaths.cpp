/*
 * Picks the resource folder by taking the first candidate that is a directory. The search runs
 * again on each call, so nothing is cached.
 */
#include "base/ResourcePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ResourcePaths {

QString resourceDir()
{
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("BRUSHVEIL_RESOURCES");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    // applicationDirPath() needs the application object; before that exists, these two places are
    // skipped.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        candidates << appDir + QStringLiteral("/resources")
                   << appDir + QStringLiteral("/../share/brushveil");
    }
    candidates << QStringLiteral(BV_BUILD_RESOURCE_DIR);
    for (const QString &dir : candidates) {
        if (QFileInfo(dir).isDir())
            return QDir(dir).absolutePath();
    }
    // Reached when no candidate is a directory, so callers may get a path that does not exist.
    return QStringLiteral(BV_BUILD_RESOURCE_DIR);
}

QString resourcePath(const QString &relative)
{
    return resourceDir() + QLatin1Char('/') + relative;
}

} // namespace ResourcePaths
