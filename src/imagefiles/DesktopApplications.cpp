/*
 * Reads the desktop's application registry through GIO and starts applications from it. fromInfo
 * turns a GIO record into a DesktopApplication: it copies the texts and keeps a counted reference
 * to the record behind a void pointer, which keeps GIO types out of the class. Opening files or
 * URIs later hands that record to launch, which works on URIs only.
 */
#include "imagefiles/DesktopApplications.h"

#include <QFileInfo>
#include <QUrl>

// GIO names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

QString fromUtf8(const char *text)
{
    // GIO returns null for a missing text, such as the id of an application without a desktop
    // entry; it becomes an empty string here.
    return text ? QString::fromUtf8(text) : QString();
}

GAppInfo *infoOf(const std::shared_ptr<void> &handle)
{
    return static_cast<GAppInfo *>(handle.get());
}

QString iconNameOf(GIcon *icon)
{
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        // A themed icon lists its names in order of preference; only the first is kept.
        return names && names[0] ? fromUtf8(names[0]) : QString();
    }
    // The path is null when the file has no local path, which gives an empty icon name. The string
    // belongs to the caller and has to be freed.
    if (G_IS_FILE_ICON(icon)) {
        char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString result = fromUtf8(path);
        g_free(path);
        return result;
    }
    char *text = g_icon_to_string(icon);
    const QString result = fromUtf8(text);
    g_free(text);
    return result;
}

bool launch(GAppInfo *info, const QStringList &uris, QString *error)
{
    // A default-constructed DesktopApplication has no record and ends here.
    if (!info) {
        if (error)
            *error = QStringLiteral("No application");
        return false;
    }
    GList *list = nullptr;
    // The list needs copies of its own, because the UTF-8 buffer is gone at the end of the
    // statement. g_list_free_full releases them after the launch.
    for (const QString &uri : uris)
        list = g_list_append(list, g_strdup(uri.toUtf8().constData()));
    GAppLaunchContext *context = g_app_launch_context_new();
    GError *failure = nullptr;
    const bool launched = g_app_info_launch_uris(info, list, context, &failure);
    g_object_unref(context);
    g_list_free_full(list, g_free);
    // The message has to be copied out before the GError that owns it is freed.
    if (!launched && error)
        *error =
            failure ? fromUtf8(failure->message) : QStringLiteral("The application did not start");
    if (failure)
        g_error_free(failure);
    return launched;
}

} // namespace

QIcon DesktopApplication::icon() const
{
    if (m_iconName.isEmpty())
        return {};
    // The stored name is either a file's path or a theme name, and each needs its own way of
    // loading.
    if (QFileInfo(m_iconName).isAbsolute())
        return QIcon(m_iconName);
    return QIcon::fromTheme(m_iconName);
}

bool DesktopApplication::openFiles(const QStringList &paths, QString *error) const
{
    QStringList uris;
    for (const QString &path : paths)
        uris << QString::fromUtf8(
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    return launch(infoOf(m_info), uris, error);
}

bool DesktopApplication::openUris(const QStringList &uris, QString *error) const
{
    return launch(infoOf(m_info), uris, error);
}

DesktopApplication DesktopApplicationRegistry::fromInfo(void *raw)
{
    GAppInfo *info = static_cast<GAppInfo *>(raw);
    DesktopApplication app;
    // Takes a reference of its own, so callers still release theirs. The last copy of the
    // DesktopApplication drops this one.
    app.m_info = std::shared_ptr<void>(g_object_ref(info), g_object_unref);
    app.m_id = fromUtf8(g_app_info_get_id(info));
    app.m_name = fromUtf8(g_app_info_get_display_name(info));
    app.m_iconName = iconNameOf(g_app_info_get_icon(info));
    app.m_executable = fromUtf8(g_app_info_get_executable(info));
    return app;
}

QList<DesktopApplication> DesktopApplicationRegistry::forMimeType(const QString &mimeType,
                                                                  const QStringList &excludedIds)
{
    const QByteArray type = mimeType.toUtf8();
    QList<DesktopApplication> result;
    // Starting with the excluded ids lets one test cover both exclusions and duplicates. The
    // default application is normally in the full list as well and would otherwise appear twice.
    QStringList seen = excludedIds;
    const auto take = [&](GAppInfo *info) {
        if (!info || !g_app_info_should_show(info))
            return;
        const QString id = fromUtf8(g_app_info_get_id(info));
        if (seen.contains(id))
            return;
        seen << id;
        result << fromInfo(info);
    };
    // FALSE also admits applications that take only local paths and no URIs.
    if (GAppInfo *preferred = g_app_info_get_default_for_type(type.constData(), FALSE)) {
        take(preferred);
        g_object_unref(preferred);
    }
    GList *all = g_app_info_get_all_for_type(type.constData());
    for (GList *item = all; item; item = item->next)
        take(static_cast<GAppInfo *>(item->data));
    g_list_free_full(all, g_object_unref);
    return result;
}

std::optional<DesktopApplication>
DesktopApplicationRegistry::defaultForUriScheme(const QString &scheme)
{
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return std::nullopt;
    DesktopApplication app = fromInfo(info);
    g_object_unref(info);
    return app;
}
