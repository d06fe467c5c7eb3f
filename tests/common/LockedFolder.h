#pragma once

// A folder nobody may write into, even the superuser: read-only permissions, and where the
// tests run as root the file system's immutable flag as well. Unlocked when destroyed.

#include "ImmutableFlag.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

class LockedFolder
{
public:
    explicit LockedFolder(const QString &path) : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (::geteuid() == 0)
            m_immutable = setImmutableFlag(m_path, true);
    }
    ~LockedFolder()
    {
        if (m_immutable)
            setImmutableFlag(m_path, false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    bool isLocked() const
    {
        QFile probe(QDir(m_path).filePath(QStringLiteral(".probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }

private:
    QString m_path;
    bool m_immutable = false;
};
