/*
 * Looks up the four face cascade files on disk, all or nothing. locate picks the roots, either the
 * one folder it is given or the installed ones, and locateIn tries find on them for each file
 * until one has it. Nothing is cached, so each call checks the disk again.
 */
#include "detect/CascadeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace CascadeFiles {

namespace {

constexpr const char *frontalName = "haarcascade_frontalface_alt2.xml";
constexpr const char *frontalAltName = "haarcascade_frontalface_alt.xml";
constexpr const char *frontalLbpName = "lbpcascade_frontalface_improved.xml";
constexpr const char *profileName = "haarcascade_profileface.xml";

// `name` in `root` or in the subfolder OpenCV's data layout keeps it in.
QString find(const QString &root, const char *name)
{
    const QString file = QString::fromLatin1(name);
    // The file name's prefix picks the subfolder: lbpcascade_frontalface_improved.xml is tried in
    // the root itself, then in lbpcascades/.
    const QString sub = file.startsWith(QLatin1String("lbp")) ? QStringLiteral("lbpcascades")
                                                              : QStringLiteral("haarcascades");
    for (const QString &candidate :
         {QDir(root).filePath(file), QDir(root).filePath(sub + u'/' + file)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return {};
}

// Roots are searched afresh for each file, earlier ones first, so the four paths may come from
// different roots. *missing is written only on failure and names the first file not found.
std::optional<Paths> locateIn(const QStringList &roots, QString *missing)
{
    Paths paths;
    const std::pair<QString *, const char *> wanted[] = {{&paths.frontal, frontalName},
                                                         {&paths.frontalAlt, frontalAltName},
                                                         {&paths.frontalLbp, frontalLbpName},
                                                         {&paths.profile, profileName}};
    for (const auto &[path, name] : wanted) {
        for (const QString &root : roots) {
            *path = find(root, name);
            if (!path->isEmpty())
                break;
        }
        if (path->isEmpty()) {
            *missing = QString::fromLatin1(name);
            return std::nullopt;
        }
    }
    return paths;
}

} // namespace

QString configuredFolder()
{
    // An unset key gives an empty string, which locate takes as no folder set.
    return QSettings().value(QLatin1String(settingKey)).toString();
}

QStringList installedFolders()
{
    return {QStringLiteral("/usr/share/opencv4"), QStringLiteral("/usr/local/share/opencv4"),
            QStringLiteral("/usr/share/opencv"), QStringLiteral("/usr/local/share/opencv")};
}

std::optional<Paths> locate(const QString &folder, QString *error)
{
    QString missing;
    if (!folder.isEmpty()) {
        // Checked first so that a wrong path gets its own message instead of one about a missing
        // file.
        if (!QFileInfo(folder).isDir()) {
            *error = QStringLiteral("the face cascade folder %1 is not a folder").arg(folder);
            return std::nullopt;
        }
        // The message fills both places in one arg call, so a folder name containing %2 stays
        // intact.
        const std::optional<Paths> paths = locateIn({folder}, &missing);
        if (!paths)
            *error = QStringLiteral("the face cascade folder %1 holds no %2").arg(folder, missing);
        return paths;
    }
    const std::optional<Paths> paths = locateIn(installedFolders(), &missing);
    if (!paths)
        *error = QStringLiteral("the face cascade %1 is not installed (Debian package "
                                "opencv-data), and no cascade folder is set")
                     .arg(missing);
    return paths;
}

} // namespace CascadeFiles
