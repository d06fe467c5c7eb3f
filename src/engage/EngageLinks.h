#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

// The links the application opens, read from the packager's data file "engage/links.json" in
// the resource folder: the application's own software-centre page, the project's home page and
// the pages of the recommended applications, with the desktop entry names that tell whether one
// is installed.
struct EngageLinks
{
    struct App
    {
        QUrl url;
        QStringList desktopEntries;
    };

    QString desktopId;
    QUrl homePage;
    QHash<QString, App> apps; // by display name

    // "appstream://<desktop id>": what the desktop's software centre opens.
    QUrl ownStorePage() const;
    App app(const QString &appName) const { return apps.value(appName); }

    // The shipped file; an unreadable or malformed one gives no links (and a warning).
    static EngageLinks load();
    // A home page that is not an absolute link names a file inside `resourceDir`.
    static EngageLinks fromJson(const QByteArray &json, const QString &resourceDir,
                                QString *error = nullptr);
};
