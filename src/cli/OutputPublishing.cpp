#include "cli/OutputPublishing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// ".IMG_1-blurred.jpg.~bv-RUN-XXXXXX" and what the writer makes beside it; ".~bv-RUN.lock".
const QRegularExpression &temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.~bv-([a-z0-9]{12})-"));
    return pattern;
}
const QRegularExpression &lockPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.~bv-([a-z0-9]{12})\\.lock(ing)?$"));
    return pattern;
}

QString lockName(const QString &run, bool ready)
{
    return QStringLiteral(".~bv-%1.%2")
        .arg(run, ready ? QLatin1String("lock") : QLatin1String("locking"));
}

QString newRunName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name;
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(36)]);
    return name;
}

// Far longer than a run's claim takes between making its lock file and locking it.
constexpr int kClaimSeconds = 600;

// An open lock file whose lock is free belongs to a run that ended; taking the lock keeps a
// second cleaner from judging it at the same time. -1 when the run still holds it (or there is
// none: then `missing`).
int takeAbandonedLock(const QString &path, bool *missing)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    *missing = descriptor < 0 && errno == ENOENT;
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

FolderClaim::FolderClaim(QString folder, QString run, QString lockPath, int descriptor)
    : m_folder(std::move(folder)), m_run(std::move(run)), m_lockPath(std::move(lockPath)),
      m_descriptor(descriptor)
{
}

std::unique_ptr<FolderClaim> FolderClaim::take(const QString &folder, QString *error)
{
    const QDir dir(folder);
    const QString run = newRunName();
    // Locked under another name first, so that no cleaner sees the lock file unlocked.
    const QString locking = dir.absoluteFilePath(lockName(run, false));
    const QString ready = dir.absoluteFilePath(lockName(run, true));
    const QByteArray lockingName = QFile::encodeName(locking);
    const int descriptor =
        ::open(lockingName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = QStringLiteral("cannot write into the output folder %1: %2")
                     .arg(folder, systemError(errno));
        return nullptr;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(lockingName.constData(), QFile::encodeName(ready).constData()) != 0) {
        *error = QStringLiteral("cannot lock a file in the output folder %1: %2")
                     .arg(folder, systemError(errno));
        ::unlink(lockingName.constData());
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FolderClaim>(new FolderClaim(folder, run, ready, descriptor));
}

FolderClaim::~FolderClaim()
{
    ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(m_descriptor);
}

int FolderClaim::removeAbandoned() const
{
    const QDir dir(m_folder);
    QHash<QString, QStringList> temporaries; // run -> its files
    QHash<QString, QStringList> locks;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (const auto lock = lockPattern().match(name); lock.hasMatch())
            locks[lock.captured(1)] << name;
        else if (const auto temporary = temporaryPattern().match(name); temporary.hasMatch())
            temporaries[temporary.captured(1)] << name;
    }
    int removed = 0;
    for (auto run = temporaries.cbegin(); run != temporaries.cend(); ++run) {
        if (run.key() == m_run)
            continue;
        // Looked at again, not taken from the listing: a run that has just started may have
        // put its lock in place while the folder was being listed.
        bool missing = false;
        const int descriptor = takeAbandonedLock(dir.filePath(lockName(run.key(), true)), &missing);
        if (descriptor < 0 && !missing)
            continue;
        for (const QString &name : run.value())
            removed += QFile::remove(dir.filePath(name)) ? 1 : 0;
        if (descriptor >= 0) {
            ::unlink(QFile::encodeName(dir.filePath(lockName(run.key(), true))).constData());
            ::close(descriptor);
        }
        locks.remove(run.key());
    }
    // A run takes its lock a moment after making the file under its first name: only a first
    // name left far longer than that is a run that ended there.
    const QDateTime claimingSince = QDateTime::currentDateTimeUtc().addSecs(-kClaimSeconds);
    for (auto run = locks.cbegin(); run != locks.cend(); ++run) {
        if (run.key() == m_run)
            continue;
        for (const QString &name : run.value()) {
            if (name.endsWith(QLatin1String(".locking")) &&
                QFileInfo(dir.filePath(name)).lastModified().toUTC() > claimingSince)
                continue;
            bool missing = false;
            const int descriptor = takeAbandonedLock(dir.filePath(name), &missing);
            if (descriptor >= 0) {
                ::unlink(QFile::encodeName(dir.filePath(name)).constData());
                ::close(descriptor);
            }
        }
    }
    return removed;
}

QString temporaryBeside(const QString &target, QString *error, const QString &run)
{
    const QFileInfo info(target);
    const QString marker = run.isEmpty() ? QString() : QStringLiteral(".~bv-%1-").arg(run);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        (marker.isEmpty() ? QStringLiteral(".") : marker) +
                        QStringLiteral("XXXXXX"));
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
