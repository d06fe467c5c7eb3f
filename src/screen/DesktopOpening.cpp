/*
 * Hands an existing path to another application. openFile() finds the type from the file,
 * openFolder() insists on a directory, and both end in one helper. In a sandbox the helper leaves
 * the choice to the desktop; elsewhere it asks the registry for the type's applications, passing
 * this program's own id along.
 */
#include "screen/DesktopOpening.h"

#include "imagefiles/DesktopApplications.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QUrl>

namespace DesktopOpening {

namespace {

bool inSandbox()
{
    return qEnvironmentVariableIsSet("FLATPAK_ID") ||
           QFileInfo::exists(QStringLiteral("/.flatpak-info"));
}

bool open(const QString &path, const QString &mimeType)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Inside a sandbox only the desktop's portal knows the applications outside it.
    if (inSandbox())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QStringList own;
    // The name may be set with or without its suffix; the id passed on ends in ".desktop" either
    // way.
    if (const QString id = QGuiApplication::desktopFileName(); !id.isEmpty())
        own << (id.endsWith(QLatin1String(".desktop")) ? id : id + QStringLiteral(".desktop"));
    const QList<DesktopApplication> apps = DesktopApplicationRegistry::forMimeType(mimeType, own);
    if (apps.isEmpty()) {
        qInfo("no application opens %s (%s)", qPrintable(path), qPrintable(mimeType));
        return false;
    }
    QString error;
    // Only the first application is tried: if it fails, the caller gets false.
    if (apps.first().openFiles({path}, &error))
        return true;
    qInfo("%s did not open %s: %s", qPrintable(apps.first().id()), qPrintable(path),
          qPrintable(error));
    return false;
}

} // namespace

bool openFile(const QString &path)
{
    // A missing file is turned away in open(), after this type lookup.
    return open(path, QMimeDatabase().mimeTypeForFile(path).name());
}

bool openFolder(const QString &folder)
{
    return QFileInfo(folder).isDir() && open(folder, QStringLiteral("inode/directory"));
}

} // namespace DesktopOpening
