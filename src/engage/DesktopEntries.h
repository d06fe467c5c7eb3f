#pragma once

#include <QString>
#include <QStringList>

// Desktop entries ("NAME.desktop") in the XDG applications folders, and which of them handle a
// MIME type or a link scheme (the desktop's default and added associations, then the types the
// entries themselves declare).
namespace DesktopEntries {

struct Folders
{
    QStringList applications; // searched for NAME.desktop, most important first
    QStringList config;       // searched for mimeapps.list
};

// From $XDG_DATA_HOME, $XDG_DATA_DIRS and $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS (with their
// defaults), plus the Flatpak export folders of the user and of the system.
Folders standardFolders();

// Whether "name.desktop" exists in one of the folders; a name with a path separator never does.
bool exists(const QString &name, const QStringList &applicationFolders);

// Whether an installed, not hidden entry opens `mimeType` ("x-scheme-handler/https",
// "text/html").
bool hasHandler(const QString &mimeType, const Folders &folders);

} // namespace DesktopEntries
