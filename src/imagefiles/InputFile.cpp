/*
 * Loads a regular file into memory under a byte limit and turns failures into an ImageProblem
 * whose message names the file. The read opens a descriptor first, then takes the type and size
 * from that descriptor, so the checks and the bytes concern the same file even if the path is
 * replaced meanwhile. System errors pass through one errno mapping, so that callers see a kind as
 * well as a text.
 */
#include "imagefiles/InputFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// ENOTDIR counts as not found because it means that a folder named in the path is in fact
// something else, so the file cannot exist there.
ImageProblem fromErrno(int error, const QString &path)
{
    const QString name = displayName(path);
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ImageProblem::make(ImageProblem::Kind::NotFound,
                                  QStringLiteral("%1 does not exist").arg(name));
    case EACCES:
    case EPERM:
        return ImageProblem::make(ImageProblem::Kind::PermissionDenied,
                                  QStringLiteral("%1 cannot be read: permission denied").arg(name));
    case ENOMEM:
        return ImageProblem::make(ImageProblem::Kind::NotEnoughMemory,
                                  QStringLiteral("%1 cannot be read: not enough memory").arg(name));
    default:
        return ImageProblem::make(
            ImageProblem::Kind::ReadFailed,
            QStringLiteral("%1 cannot be read: %2").arg(name, systemMessage(error)));
    }
}

// Closes the descriptor on each way out of read, early returns included. The errno value is passed
// on as an argument before that close can change it.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString displayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has an empty file name, so "/tmp/" is shown whole.
    return QStringLiteral("“%1”").arg(name.isEmpty() ? path : name);
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QByteArray> read(const QString &path, qint64 maxBytes, ImageProblem *problem)
{
    const auto fail = [problem](ImageProblem why) -> std::optional<QByteArray> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    if (path.isEmpty())
        return fail(
            ImageProblem::make(ImageProblem::Kind::NotFound, QStringLiteral("No file was named")));
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    Descriptor file;
    file.fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0)
        return fail(fromErrno(errno, path));
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0)
        return fail(fromErrno(errno, path));
    if (!S_ISREG(status.st_mode))
        return fail(ImageProblem::make(ImageProblem::Kind::NotRegularFile,
                                       QStringLiteral("%1 is %2, not an image file")
                                           .arg(displayName(path), kindOf(status.st_mode))));
    // A file of exactly maxBytes is accepted.
    if (status.st_size > maxBytes) {
        ImageProblem tooLarge = ImageProblem::make(
            ImageProblem::Kind::TooLarge,
            QStringLiteral("%1 holds %2 MB, more than the %3 MB of memory that is free")
                .arg(displayName(path))
                .arg(status.st_size / (1024 * 1024))
                .arg(maxBytes / (1024 * 1024)));
        // The message rounds down to whole MB; these two fields keep the exact byte counts.
        tooLarge.neededBytes = status.st_size;
        tooLarge.availableBytes = maxBytes;
        return fail(tooLarge);
    }
    // One pass to the end: the size may change while reading, and what was read is what counts.
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(status.st_size) + 1); // one more, to see a file that grew
        qsizetype done = 0;
        for (;;) {
            // A full buffer means the file holds more than fstat reported. With 100 bytes reported
            // and maxBytes 150, the buffer goes from 101 to min(151, 202) = 151 bytes; if that
            // fills too, 151 > 150 refuses the file.
            if (done == bytes.size()) {
                if (bytes.size() > maxBytes)
                    return fail(ImageProblem::make(
                        ImageProblem::Kind::TooLarge,
                        QStringLiteral("%1 grew while it was read, beyond the memory that is free")
                            .arg(displayName(path))));
                bytes.resize(std::min<qsizetype>(qsizetype(maxBytes) + 1, bytes.size() * 2));
            }
            const ssize_t got = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
            // A signal interrupted the call before any data came, so the same range is asked for
            // again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(fromErrno(errno, path));
            if (got == 0)
                break;
            done += got;
        }
        // Cuts the unused tail. A file that shrank yields what was read, and an empty file yields
        // an empty array, not nullopt.
        bytes.truncate(done);
    } catch (const std::bad_alloc &) {
        return fail(fromErrno(ENOMEM, path));
    }
    return bytes;
}

} // namespace InputFile
