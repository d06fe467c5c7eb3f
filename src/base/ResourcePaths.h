#pragma once

#include <QString>

// Finds the program's data files: $BRUSHVEIL_RESOURCES, then "resources" beside the
// executable, then share/brushveil of an installation, then the build tree's copy.
namespace ResourcePaths {
QString resourceDir();
// Full path of a file or folder inside the resource folder (it may not exist).
QString resourcePath(const QString &relative);
} // namespace ResourcePaths
