#include "imagefiles/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileChecks {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The same file, by device and inode: also a name the file system folds to another's.
bool isSameFile(const QString &a, const QString &b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    if (::stat(encoded(a).constData(), &first) != 0 || ::stat(encoded(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

bool checkForFileAvailabilityAtFilePath(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool checkForLockedFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    if (locked)
        qInfo("File is locked");
    return locked;
}

bool checkForReadOnlyFilePath(const QString &path)
{
    // access() also answers for read-only mounts and the immutable flag, even to the superuser.
    return path.isEmpty() || ::access(encoded(path).constData(), W_OK) != 0;
}

bool checkForReadOnlyParentFolderPath(const QString &path)
{
    return path.isEmpty() || ::access(encoded(path).constData(), W_OK | X_OK) != 0;
}

bool checkForReadOnlyParentFolder(const QVariantMap &folder)
{
    return checkForReadOnlyParentFolderPath(folder.value(QStringLiteral("FolderPath")).toString());
}

TargetProblem checkExportTarget(const QString &path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return TargetProblem::FolderMissing;
    if (checkForReadOnlyParentFolderPath(folder))
        return TargetProblem::FolderReadOnly;
    if (target.exists()) {
        if (checkForLockedFile(path))
            return TargetProblem::FileLocked;
        if (checkForReadOnlyFilePath(path))
            return TargetProblem::FileReadOnly;
    }
    return TargetProblem::None;
}

Collision collisionForTarget(const QString &target, const QString &loadedPhoto)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const auto isLoaded = [&loadedPhoto](const QString &path) {
        return !loadedPhoto.isEmpty() &&
               (QFileInfo(path).absoluteFilePath() == QFileInfo(loadedPhoto).absoluteFilePath() ||
                isSameFile(path, loadedPhoto));
    };

    // Another name in the folder that differs only by letter case wins over the exact one:
    // that is the file a user does not expect to lose.
    const QDir folder = info.absoluteDir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry != name && entry.compare(name, Qt::CaseInsensitive) == 0) {
            const QString existing = folder.filePath(entry);
            return {Collision::LetterCase, existing, isLoaded(existing)};
        }
    }
    if (info.exists()) {
        // A case-folding file system finds the loaded photo under the typed name too.
        if (!loadedPhoto.isEmpty() && isSameFile(target, loadedPhoto))
            return {Collision::SameName, QFileInfo(loadedPhoto).absoluteFilePath(), true};
        return {Collision::SameName, info.absoluteFilePath(), isLoaded(target)};
    }
    return {};
}

} // namespace FileChecks
