#pragma once

#include <QString>

// Opens a written file, or the folder that holds it, in the desktop's default application for
// its type, never in this program itself (which would take the file in as a new photo). False
// when no application handles it, so that the window can say where the file is instead.
namespace DesktopOpening {

bool openFile(const QString &path);
bool openFolder(const QString &folder);

} // namespace DesktopOpening
