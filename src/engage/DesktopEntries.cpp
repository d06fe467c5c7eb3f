/*
 * Finds out from the files of the XDG folders whether an application is installed and whether one
 * opens a given type. standardFolders builds the ordered folder lists that the other two functions
 * take as arguments, and that order decides which file wins. hasHandler reads the mimeapps.list
 * files first and scans the entries themselves only if no association there leads to a usable
 * entry. Nothing is cached, so each call sees the disk as it is.
 */
#include "engage/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace DesktopEntries {

namespace {

QStringList pathList(const char *variable, const QString &fallback)
{
    QStringList list;
    const QString value = qEnvironmentVariable(variable);
    // An unset or empty variable gives the fallback. Relative parts are dropped: "/a:b:/c/"
    // becomes /a and /c.
    for (const QString &dir : (value.isEmpty() ? fallback : value).split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(dir))
            list << QDir::cleanPath(dir);
    return list;
}

QString singlePath(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty value is not absolute, so unset, empty and relative values all take the fallback.
    return QDir::cleanPath(QDir::isAbsolutePath(value) ? value : fallback);
}

// Groups of a desktop-entry style file: group -> key -> value (locale variants skipped).
using KeyFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened reads as one without groups, so callers need no separate check for
// missing lists.
KeyFile readKeyFile(const QString &path)
{
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        // Splits at the first equals sign, so a value may hold more of them. Lines with an empty
        // key or before the first group are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        if (!key.contains(QLatin1Char('[')))
            groups[group].insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString &value)
{
    // Lists usually end in a semicolon: "a.desktop;b.desktop;" gives two items, not three.
    QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

QString entryPath(const QString &id, const QStringList &applicationFolders)
{
    // An id with a slash could lead out of the applications folders, so it finds nothing.
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    for (const QString &dir : applicationFolders) {
        const QString path = QDir(dir).filePath(id);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool usable(const QString &path)
{
    // A file that is missing, unreadable or lacks this group gives an empty entry, which does not
    // count as usable.
    const auto entry = readKeyFile(path).value(QStringLiteral("Desktop Entry"));
    return !entry.isEmpty() && entry.value(QStringLiteral("Hidden")) != QLatin1String("true");
}

} // namespace

Folders standardFolders()
{
    const QString home = QDir::homePath();
    const QString dataHome = singlePath("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    QStringList data{dataHome, dataHome + QStringLiteral("/flatpak/exports/share")};
    data << pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    data << QStringLiteral("/var/lib/flatpak/exports/share");

    Folders folders;
    for (const QString &dir : std::as_const(data)) {
        const QString applications = dir + QStringLiteral("/applications");
        // Keeps the first of equal folders, for instance when XDG_DATA_DIRS already names a
        // Flatpak folder, so the order of importance holds.
        if (!folders.applications.contains(applications))
            folders.applications << applications;
    }
    folders.config << singlePath("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.config << pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders.config.removeDuplicates();
    return folders;
}

bool exists(const QString &name, const QStringList &applicationFolders)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    return !entryPath(name + QStringLiteral(".desktop"), applicationFolders).isEmpty();
}

bool hasHandler(const QString &mimeType, const Folders &folders)
{
    // The user's and the system's associations, in the order the desktop reads them.
    QStringList lists;
    for (const QString &dir : folders.config)
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));
    for (const QString &dir : folders.applications)
        lists << QDir(dir).filePath(QStringLiteral("mimeapps.list"));

    // Grows from list to list: a removal counts for its own list, where it is read before the
    // associations, and for later ones, but cannot undo an association in an earlier list.
    QSet<QString> removed;
    for (const QString &list : std::as_const(lists)) {
        const KeyFile file = readKeyFile(list);
        for (const QString &id :
             listValue(file.value(QStringLiteral("Removed Associations")).value(mimeType)))
            removed.insert(id);
        for (const char *group : {"Default Applications", "Added Associations"}) {
            for (const QString &id :
                 listValue(file.value(QString::fromLatin1(group)).value(mimeType))) {
                // This takes the first folder that has the id; if that file is hidden, a visible
                // one in a later folder is not tried.
                const QString path = entryPath(id, folders.applications);
                if (!removed.contains(id) && !path.isEmpty() && usable(path))
                    return true;
            }
        }
    }

    // Entries that declare the type themselves; the first folder holding an id wins.
    QSet<QString> seen;
    for (const QString &dir : folders.applications) {
        const QFileInfoList entries =
            QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
        for (const QFileInfo &info : entries) {
            const QString id = info.fileName();
            if (seen.contains(id))
                continue;
            // Marked as seen before the checks below, so a hidden entry in an earlier folder also
            // masks the same id in later ones.
            seen.insert(id);
            // Removals from all the lists apply here, even to an entry that declares the type
            // itself.
            if (removed.contains(id))
                continue;
            const auto entry = readKeyFile(info.filePath()).value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            if (listValue(entry.value(QStringLiteral("MimeType"))).contains(mimeType))
                return true;
        }
    }
    return false;
}

} // namespace DesktopEntries
