#pragma once

#include "imagefiles/ShareServices.h"

#include <QList>
#include <QMenu>
#include <functional>

// The share menu, anchored at the Export button: copy to the clipboard, e-mail through the
// desktop's mail handler, and open in each other application that handles the photo's type,
// with its name and icon. It only tells which service was picked; the screen hands over.
class ShareMenu : public QMenu
{
    Q_OBJECT
public:
    using TextForKey = std::function<QString(const char *key)>;

    // `enabled` false greys every item (there is nothing to share).
    ShareMenu(const QList<ShareService> &services, const TextForKey &text, bool enabled,
              QWidget *parent);

    const QList<ShareService> &services() const { return m_services; }
    // The item of the service at `index` of services().
    QAction *actionFor(qsizetype index) const { return m_actions.value(index); }

    // Opens below `anchor`, its left edge at the anchor's.
    void popupBelow(QWidget *anchor);

Q_SIGNALS:
    void picked(const ShareService &service);

private:
    QList<ShareService> m_services;
    QList<QAction *> m_actions;
};
