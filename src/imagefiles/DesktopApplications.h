#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// An application installed on this desktop, as its desktop entry describes it.
class DesktopApplication
{
public:
    QString id() const { return m_id; }     // the desktop entry's id, "org.example.View.desktop"
    QString name() const { return m_name; } // its name in the user's language
    QString iconName() const { return m_iconName; } // a theme icon's name or an icon file's path
    QString executable() const { return m_executable; }
    QIcon icon() const;

    // Starts the application on local files / on URIs (its Exec line decides how it takes
    // them). False with *error when it could not be started.
    bool openFiles(const QStringList &paths, QString *error = nullptr) const;
    bool openUris(const QStringList &uris, QString *error = nullptr) const;

private:
    friend class DesktopApplicationRegistry;
    std::shared_ptr<void> m_info; // the registry's record
    QString m_id;
    QString m_name;
    QString m_iconName;
    QString m_executable;
};

// The desktop's application registry and MIME associations (the XDG folders, read through GIO).
class DesktopApplicationRegistry
{
public:
    // Applications that open files of mimeType: the user's default first, then the others in
    // the registry's order. Entries hidden from menus and those in excludedIds are left out.
    static QList<DesktopApplication> forMimeType(const QString &mimeType,
                                                 const QStringList &excludedIds = {});
    // The default handler of a URI scheme such as "mailto".
    static std::optional<DesktopApplication> defaultForUriScheme(const QString &scheme);

private:
    static DesktopApplication fromInfo(void *info);
};
