#include "imagefiles/SafeFileWriter.h"

#include "imagefiles/InputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFileWriter {

namespace {

ImageProblem problemFor(int error, const QString &path)
{
    const QString text =
        QStringLiteral("Cannot write %1: %2").arg(path, InputFile::systemMessage(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return ImageProblem::make(ImageProblem::Kind::NoSpace, text);
    case EACCES:
    case EPERM:
    case EROFS:
        return ImageProblem::make(ImageProblem::Kind::PermissionDenied, text);
    case ENOENT:
    case ENOTDIR:
        return ImageProblem::make(ImageProblem::Kind::NotFound, text);
    case ENOMEM:
        return ImageProblem::make(ImageProblem::Kind::NotEnoughMemory, text);
    default:
        return ImageProblem::make(ImageProblem::Kind::WriteFailed, text);
    }
}

bool writeAll(int fd, const QByteArray &contents)
{
    const char *data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The contents under a name of their own beside the target; the open descriptor, or the
// failure. A new file gets what the umask leaves of rw-rw-rw-; a replacement the mode of the
// file it replaces.
struct Temporary
{
    QByteArray name;
    int fd = -1;
};

std::optional<Temporary> writeTemporary(const QFileInfo &target, const QList<QByteArray> &parts,
                                        std::optional<mode_t> mode, bool sync, const QString &path,
                                        ImageWriteResult *failure)
{
    Temporary temporary;
    for (int attempt = 0; attempt < 100 && temporary.fd < 0; ++attempt) {
        // A new file's is hidden; a replacement's is the target's name and a suffix, where a
        // batch that owns the target finds it when interrupted.
        temporary.name = QFile::encodeName(target.absolutePath()) + (mode ? "/" : "/.") +
                         QFile::encodeName(target.fileName()) + "." +
                         QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        temporary.fd = ::open(temporary.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode ? 0600 : 0666);
        if (temporary.fd < 0 && errno != EEXIST) {
            *failure = ImageWriteResult::failure(problemFor(errno, path));
            return std::nullopt;
        }
    }
    if (temporary.fd < 0) {
        *failure = ImageWriteResult::failure(problemFor(EEXIST, path));
        return std::nullopt;
    }
    const auto fail = [&](int error) {
        ::close(temporary.fd);
        ::unlink(temporary.name.constData());
        *failure = ImageWriteResult::failure(problemFor(error, path));
        return std::nullopt;
    };
    if (mode && ::fchmod(temporary.fd, *mode) != 0)
        return fail(errno);
    for (const QByteArray &part : parts)
        if (!writeAll(temporary.fd, part))
            return fail(errno);
    // Some file systems report a full disk only when the data reaches it.
    if (sync && ::fsync(temporary.fd) != 0)
        return fail(errno);
    if (::close(temporary.fd) != 0) {
        const int error = errno;
        ::unlink(temporary.name.constData());
        *failure = ImageWriteResult::failure(problemFor(error, path));
        return std::nullopt;
    }
    temporary.fd = -1;
    return temporary;
}

} // namespace

ImageWriteResult writeFile(const QString &path, const QByteArray &contents)
{
    return writeFile(path, QList<QByteArray>{contents});
}

ImageWriteResult writeFile(const QString &path, const QList<QByteArray> &parts)
{
    if (path.isEmpty())
        return ImageWriteResult::failure(QStringLiteral("No file name to write to"));
    // A link is followed, so the file it names is what gets replaced.
    QFileInfo target(path);
    if (target.isSymLink() && target.exists())
        target = QFileInfo(target.canonicalFilePath());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());

    for (int round = 0; round < 2; ++round) {
        struct stat existing = {};
        const bool exists = ::stat(targetName.constData(), &existing) == 0;
        if (exists && !S_ISREG(existing.st_mode))
            return ImageWriteResult::failure(ImageProblem::make(
                ImageProblem::Kind::NotRegularFile,
                QStringLiteral("Cannot write %1: it is %2, not a file")
                    .arg(path, S_ISDIR(existing.st_mode) ? QStringLiteral("a folder")
                                                         : QStringLiteral("a special file"))));
        ImageWriteResult failure;
        // Replacing a file forces the new contents to disk before the rename, so that after a
        // crash either the old or the new file is there. A new file is renamed into place
        // without that wait: a crash can then cost only the new file, never an existing one.
        const std::optional<Temporary> temporary = writeTemporary(
            target, parts, exists ? std::optional<mode_t>(existing.st_mode & 07777) : std::nullopt,
            exists, path, &failure);
        if (!temporary)
            return failure;
        if (exists) {
            if (::rename(temporary->name.constData(), targetName.constData()) == 0)
                return ImageWriteResult::success();
        } else {
            if (::renameat2(AT_FDCWD, temporary->name.constData(), AT_FDCWD, targetName.constData(),
                            RENAME_NOREPLACE) == 0)
                return ImageWriteResult::success();
            // A file system that cannot refuse to replace: the name was free a moment ago.
            if ((errno == EINVAL || errno == ENOSYS) &&
                ::rename(temporary->name.constData(), targetName.constData()) == 0)
                return ImageWriteResult::success();
        }
        const int error = errno;
        ::unlink(temporary->name.constData());
        // Something took the name meanwhile: it is replaced as a file that existed.
        if (!exists && error == EEXIST)
            continue;
        return ImageWriteResult::failure(problemFor(error, path));
    }
    return ImageWriteResult::failure(problemFor(EEXIST, path));
}

} // namespace SafeFileWriter
