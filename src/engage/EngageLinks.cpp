/*
 * Reads the links of the engage pages from a JSON resource and turns each text into a checked
 * QUrl. load() opens the file and hands its bytes to fromJson, which uses linkFromText for the
 * home page and the apps; a text that fails the checks becomes an empty URL. Problems with the
 * file end in a warning and default links, so callers get an object either way.
 */
#include "engage/EngageLinks.h"

#include "base/ResourcePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// Software centres look the id up with its capitals, and a link's host part is lower-cased, so
// the id goes in the path: "appstream:org.example.App". "appstream://" in the file is accepted.
static QUrl appstreamLink(const QString &id)
{
    // Needs at least one character and allows no slash, colon or space, so an empty id gives an
    // empty URL.
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!idPattern.match(id).hasMatch())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("appstream"));
    url.setPath(id);
    return url;
}

QUrl EngageLinks::ownStorePage() const
{
    return appstreamLink(desktopId);
}

EngageLinks EngageLinks::load()
{
    const QString path = ResourcePaths::resourcePath(QStringLiteral("engage/links.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("links file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return {};
    }
    QString error;
    EngageLinks links = fromJson(file.readAll(), ResourcePaths::resourceDir(), &error);
    if (!error.isEmpty())
        qWarning("links file %s: %s", qPrintable(path), qPrintable(error));
    return links;
}

static QUrl linkFromText(const QString &text, const QString &resourceDir)
{
    if (text.isEmpty())
        return {};
    // Handled before QUrl sees the text, which would take the id after "//" as a host and
    // lower-case it.
    if (text.startsWith(QLatin1String("appstream:"), Qt::CaseInsensitive)) {
        QString id = text.mid(int(qstrlen("appstream:")));
        while (id.startsWith(QLatin1Char('/')))
            id.remove(0, 1);
        return appstreamLink(id);
    }
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.isRelative())
        return url;
    // A relative name stays inside the resource folder.
    const QString cleaned = QDir::cleanPath(text);
    // Cleaning comes first, so "a/../../b" has become "../b" and is caught here.
    if (QDir::isAbsolutePath(cleaned) || cleaned.startsWith(QLatin1String("..")))
        return {};
    return QUrl::fromLocalFile(QDir(resourceDir).filePath(cleaned));
}

EngageLinks EngageLinks::fromJson(const QByteArray &json, const QString &resourceDir,
                                  QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Covers both broken JSON and valid JSON of another kind, such as an array. On success *error
    // is left untouched, so the caller should pass in an empty string.
    if (!document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return {};
    }
    const QJsonObject root = document.object();
    EngageLinks links;
    // Missing keys and values of the wrong type read as empty, here and below, and are not
    // reported as errors.
    links.desktopId = root.value(QLatin1String("desktopId")).toString();
    links.homePage = linkFromText(root.value(QLatin1String("homePage")).toString(), resourceDir);
    const QJsonObject apps = root.value(QLatin1String("apps")).toObject();
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        App app;
        const QUrl url = linkFromText(entry.value(QLatin1String("url")).toString(), {});
        // Relative names come back from linkFromText as file URLs, so this drops them along with
        // explicit file links. The app is still added, with an empty url.
        if (!url.isLocalFile())
            app.url = url;
        for (const QJsonValue &name : entry.value(QLatin1String("desktopEntries")).toArray())
            if (!name.toString().isEmpty())
                app.desktopEntries << name.toString();
        links.apps.insert(it.key(), app);
    }
    return links;
}
