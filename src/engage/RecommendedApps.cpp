/*
 * Turns the fixed application table into the entries offered to the user, and finds the table row
 * behind a Help menu tag. Both functions go through the table in its own order and keep no state,
 * so a new buildList call asks the installed test again.
 */
#include "engage/RecommendedApps.h"

#include "engage/EngageLinks.h"
#include "l10n/LocalizedFormat.h"

namespace RecommendedApps {

const SourceRow *rowForHelpTag(int tag)
{
    // A helpTag of -1 means no menu item. Without the first test, a tag of -1 would match the
    // "Hugin" row.
    for (const SourceRow &row : sourceTable)
        if (row.helpTag >= 0 && row.helpTag == tag)
            return &row;
    return nullptr;
}

QList<QVariantMap> buildList(const EngageLinks &links,
                             const std::function<QString(const QString &key)> &textForKey,
                             const std::function<bool(const QString &name)> &isInstalled)
{
    QList<QVariantMap> list;
    for (const SourceRow &row : sourceTable) {
        const QString name = QString::fromUtf8(row.appName);
        const EngageLinks::App app = links.app(name);
        QStringList names{name};
        names << app.desktopEntries;
        bool installed = false;
        // One match is enough, and the test is not called again after it. Without isInstalled
        // nothing counts as installed, so the list holds the whole table.
        for (const QString &candidate : std::as_const(names))
            installed = installed || (isInstalled && isInstalled(candidate));
        if (installed)
            continue;
        const QString text = textForKey ? textForKey(QString::fromLatin1(row.descKey))
                                        : QString::fromLatin1(row.descKey);
        list << QVariantMap{
            {QStringLiteral("imageName"), QString::fromLatin1(row.imageName)},
            {QStringLiteral("appName"), name},
            {QStringLiteral("url"), app.url},
            {QStringLiteral("Desc"), LocalizedFormat::format(name + QStringLiteral(" %@"), {text})},
        };
    }
    return list;
}

} // namespace RecommendedApps
