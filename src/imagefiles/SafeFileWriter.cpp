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

bool writeAllAt(int fd, qint64 offset, const char *data, size_t left)
{
    while (left > 0) {
        const ssize_t written =
            ::pwrite(fd, data, std::min<size_t>(left, size_t(1) << 30), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        offset += written;
        left -= size_t(written);
    }
    return true;
}

// What is in the target's place: nothing, a regular file (its mode), or a failure.
struct Existing
{
    bool exists = false;
    mode_t mode = 0;
    std::optional<ImageWriteResult> refusal;
};

Existing existingAt(const QByteArray &targetName, const QString &path)
{
    Existing result;
    struct stat existing = {};
    result.exists = ::stat(targetName.constData(), &existing) == 0;
    result.mode = existing.st_mode & 07777;
    if (result.exists && !S_ISREG(existing.st_mode))
        result.refusal = ImageWriteResult::failure(ImageProblem::make(
            ImageProblem::Kind::NotRegularFile,
            QStringLiteral("Cannot write %1: it is %2, not a file")
                .arg(path, S_ISDIR(existing.st_mode) ? QStringLiteral("a folder")
                                                     : QStringLiteral("a special file"))));
    return result;
}

} // namespace

ImageWriteResult writeFile(const QString &path, const QByteArray &contents)
{
    return writeFile(path, QList<QByteArray>{contents});
}

ImageWriteResult writeFile(const QString &path, const QList<QByteArray> &parts)
{
    StagedFile file(path);
    qint64 at = 0;
    for (const QByteArray &part : parts) {
        if (!file.writeAt(at, part.constData(), size_t(part.size())))
            break;
        at += part.size();
    }
    return file.commit();
}

StagedFile::StagedFile(const QString &path) : m_path(path)
{
    if (path.isEmpty()) {
        fail(ImageWriteResult::failure(QStringLiteral("No file name to write to")));
        return;
    }
    // A link is followed, so the file it names is what gets replaced.
    QFileInfo target(path);
    if (target.isSymLink() && target.exists())
        target = QFileInfo(target.canonicalFilePath());
    m_targetName = QFile::encodeName(target.absoluteFilePath());
    const Existing existing = existingAt(m_targetName, path);
    if (existing.refusal) {
        fail(*existing.refusal);
        return;
    }
    m_replaces = existing.exists;
    // A new file's name is hidden; a replacement's is the target's name and a suffix, where a
    // batch that owns the target finds it when interrupted. A new file gets what the umask
    // leaves of rw-rw-rw-; a replacement the mode of the file it replaces.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = QFile::encodeName(target.absolutePath()) + (m_replaces ? "/" : "/.") +
                      QFile::encodeName(target.fileName()) + "." +
                      QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      m_replaces ? 0600 : 0666);
        if (m_fd < 0 && errno != EEXIST) {
            fail(ImageWriteResult::failure(problemFor(errno, path)));
            return;
        }
    }
    if (m_fd < 0) {
        fail(ImageWriteResult::failure(problemFor(EEXIST, path)));
        return;
    }
    if (m_replaces && ::fchmod(m_fd, existing.mode) != 0)
        fail(ImageWriteResult::failure(problemFor(errno, path)));
}

StagedFile::~StagedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

bool StagedFile::isGood() const
{
    return !m_failed;
}

ImageWriteResult StagedFile::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void StagedFile::fail(const ImageWriteResult &why)
{
    std::lock_guard lock(m_mutex);
    if (!m_failed) {
        m_failure = why;
        m_failed = true;
    }
}

bool StagedFile::writeAt(qint64 offset, const void *data, size_t size)
{
    if (m_failed)
        return false;
    if (!writeAllAt(m_fd, offset, static_cast<const char *>(data), size)) {
        fail(ImageWriteResult::failure(problemFor(errno, m_path)));
        return false;
    }
    return true;
}

ImageWriteResult StagedFile::commit()
{
    if (m_failed)
        return failure();
    const auto failWith = [this](int error) {
        fail(ImageWriteResult::failure(problemFor(error, m_path)));
        return failure();
    };
    // Replacing a file forces the new contents to disk before the rename, so that after a
    // crash either the old or the new file is there; a new file is renamed into place without
    // that wait: a crash can then cost only the new file, never an existing one. Some file
    // systems report a full disk only when the data reaches it.
    if (m_replaces && ::fsync(m_fd) != 0)
        return failWith(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failWith(errno);
    if (m_replaces) {
        if (::rename(m_temporary.constData(), m_targetName.constData()) != 0)
            return failWith(errno);
        m_temporary.clear();
        return ImageWriteResult::success();
    }
    if (::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_targetName.constData(),
                    RENAME_NOREPLACE) == 0 ||
        // A file system that cannot refuse to replace: the name was free a moment ago.
        ((errno == EINVAL || errno == ENOSYS) &&
         ::rename(m_temporary.constData(), m_targetName.constData()) == 0)) {
        m_temporary.clear();
        return ImageWriteResult::success();
    }
    if (errno != EEXIST)
        return failWith(errno);
    // Something took the name meanwhile: it is replaced as a file that existed, with its mode
    // and after the contents reach the disk.
    const Existing existing = existingAt(m_targetName, m_path);
    if (existing.refusal) {
        fail(*existing.refusal);
        return failure();
    }
    const int again = ::open(m_temporary.constData(), O_RDONLY | O_CLOEXEC);
    if (again < 0)
        return failWith(errno);
    const bool synced = ::fchmod(again, existing.mode) == 0 && ::fsync(again) == 0;
    const int error = errno;
    ::close(again);
    if (!synced)
        return failWith(error);
    if (::rename(m_temporary.constData(), m_targetName.constData()) != 0)
        return failWith(errno);
    m_temporary.clear();
    return ImageWriteResult::success();
}

} // namespace SafeFileWriter
