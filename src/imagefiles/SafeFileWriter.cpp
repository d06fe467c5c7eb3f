#include "imagefiles/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace SafeFileWriter {

namespace {

ImageWriteResult failure(const QString &path, const QString &why)
{
    return ImageWriteResult::failure(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray &contents)
{
    const char *data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A new file: written beside the target under a name of its own, then renamed into place
// unless something took the name meanwhile. std::nullopt: the target exists after all.
std::optional<ImageWriteResult> writeNewFile(const QString &path, const QByteArray &contents)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(info.absolutePath()) + "/." +
                    QFile::encodeName(info.fileName()) + "." +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // The permissions of any new file: what the umask leaves of rw-rw-rw-.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(path, systemError(errno));
    }
    if (fd < 0)
        return failure(path, QStringLiteral("no temporary name is free"));
    const bool written = writeAll(fd, contents);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        return failure(path, systemError(error));
    }
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0)
        return ImageWriteResult::success();
    const int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot refuse to replace: the name was free a moment ago.
        if (::rename(temporary.constData(), target.constData()) == 0)
            return ImageWriteResult::success();
    }
    const int renameError = errno;
    ::unlink(temporary.constData());
    if (error == EEXIST)
        return std::nullopt;
    return failure(path, systemError(renameError));
}

} // namespace

ImageWriteResult writeFile(const QString &path, const QByteArray &contents)
{
    if (path.isEmpty())
        return ImageWriteResult::failure(QStringLiteral("No file name to write to"));
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink() && info.dir().exists()) {
        if (std::optional<ImageWriteResult> result = writeNewFile(path, contents))
            return *result;
    }
    QSaveFile file(path);
    // Writing straight into the target would break the all-or-nothing promise.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return failure(path, error);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return ImageWriteResult::success();
}

} // namespace SafeFileWriter
