#include "cli/OutputPublishing.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace OutputPublishing {

namespace {

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// rename(2) that fails with EEXIST instead of replacing; file systems without the flag fall back
// to a hard link, which refuses an existing name the same way.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (link(from.constData(), to.constData()) == 0) {
        unlink(from.constData());
        return 0;
    }
    return errno;
}

// New files get the permissions the user's umask leaves, as files written directly do; a
// temporary file is private until then. Read from /proc: umask(2) cannot be read without
// changing it, which would race with other threads creating files.
QFileDevice::Permissions permissionsForNewFiles()
{
    static const QFileDevice::Permissions permissions = [] {
        uint mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        mask = value;
                }
            }
        }
        const uint mode = 0666u & ~mask;
        QFileDevice::Permissions result;
        const std::pair<uint, QFileDevice::Permissions> bits[] = {
            {0400, QFileDevice::ReadOwner | QFileDevice::ReadUser},
            {0200, QFileDevice::WriteOwner | QFileDevice::WriteUser},
            {0040, QFileDevice::ReadGroup},
            {0020, QFileDevice::WriteGroup},
            {0004, QFileDevice::ReadOther},
            {0002, QFileDevice::WriteOther}};
        for (const auto &[bit, flags] : bits) {
            if (mode & bit)
                result |= flags;
        }
        return result;
    }();
    return permissions;
}

} // namespace

QString temporaryBeside(const QString &target, QString *error)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(target, file.errorString());
        return {};
    }
    // The writer keeps the permissions of the file it replaces: these.
    file.setPermissions(permissionsForNewFiles());
    return file.fileName();
}

Outcome publish(const QString &temporary, const QString &target, bool replace, QString *error)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    const int failure = replace ? (std::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                                : renameWithoutReplacing(from, to);
    if (failure == 0)
        return Outcome::Published;
    QFile::remove(temporary);
    if (failure == EEXIST)
        return Outcome::TargetExists;
    *error = QStringLiteral("Cannot write %1: %2").arg(target, systemError(failure));
    return Outcome::Failed;
}

} // namespace OutputPublishing
