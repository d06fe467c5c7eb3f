/*
 * Turns the list of services into one action each, kept in the same order so that one index serves
 * both lists. The menu deletes itself on closing, so each showing needs a new one.
 */
#include "screen/ShareMenu.h"

#include "l10n/LocalizedFormat.h"

#include <QIcon>

ShareMenu::ShareMenu(const QList<ShareService> &services, const TextForKey &text, bool enabled,
                     QWidget *parent)
    : QMenu(parent), m_services(services)
{
    setObjectName(QStringLiteral("sharingServicePicker"));
    setAttribute(Qt::WA_DeleteOnClose);
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        const ShareService &service = m_services.at(i);
        const QString appName = service.application ? service.application->name() : QString();
        const QIcon appIcon = service.application ? service.application->icon() : QIcon();
        QAction *action = nullptr;
        switch (service.kind) {
        case ShareService::Clipboard:
            action = addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), text("SHARE_COPY"));
            break;
        case ShareService::Email: {
            QIcon icon = appIcon;
            // Covers both a missing application and one without an icon.
            if (icon.isNull())
                icon = QIcon::fromTheme(QStringLiteral("mail-send"));
            action = addAction(icon, LocalizedFormat::format(text("SHARE_EMAIL"), {appName}));
            break;
        }
        case ShareService::OpenWith:
            // Sets the applications apart from what precedes them: copy, e-mail, open, open gets
            // one separator, before the third item. A list that starts with an application gets
            // none there.
            if (i > 0 && m_services.at(i - 1).kind != ShareService::OpenWith)
                addSeparator();
            action = addAction(appIcon, LocalizedFormat::format(text("SHARE_OPEN_IN"), {appName}));
            break;
        }
        action->setEnabled(enabled);
        // Looks the service up in the menu's own list, so the caller's may be gone by then.
        connect(action, &QAction::triggered, this, [this, i] { Q_EMIT picked(m_services.at(i)); });
        m_actions << action;
    }
}

void ShareMenu::popupBelow(QWidget *anchor)
{
    popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}
