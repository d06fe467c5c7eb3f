/*
 * Checks whether the desktop can open a link, opens it, and shows a message when that did not
 * work. openWithDesktop() has the shape of a LinkOpener, so it can be the opener given to
 * openLinkOrReport(), which makes no handler check of its own.
 */
#include "engage/LinkOpener.h"

#include "engage/DesktopEntries.h"
#include "l10n/LocalizedFormat.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>

namespace DesktopLinks {

bool hasHandlerFor(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (qEnvironmentVariableIsSet("FLATPAK_ID") ||
        QFileInfo::exists(QStringLiteral("/.flatpak-info")))
        return true;
    const DesktopEntries::Folders folders = DesktopEntries::standardFolders();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // A folder is not a regular file, so it counts as unhandled even when a file manager is
        // installed.
        if (!QFileInfo(path).isFile())
            return false;
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        // A handler registered for an alias or a parent type is enough: a Markdown file also
        // counts when only text/plain has an application.
        QStringList names{type.name()};
        names << type.aliases() << type.allAncestors();
        for (const QString &name : std::as_const(names))
            if (DesktopEntries::hasHandler(name, folders))
                return true;
        return false;
    }
    return DesktopEntries::hasHandler(QStringLiteral("x-scheme-handler/") + url.scheme(), folders);
}

bool openWithDesktop(const QUrl &url)
{
    return hasHandlerFor(url) && QDesktopServices::openUrl(url);
}

} // namespace DesktopLinks

bool openLinkOrReport(const LinkOpener &opener, const QUrl &url, QWidget *window,
                      const std::function<QString(const QString &key)> &textForKey)
{
    // An invalid link or an empty opener goes straight to the message.
    if (url.isValid() && opener && opener(url))
        return true;
    qInfo("link not opened: %s", qPrintable(url.toString()));
    const QString text = textForKey ? textForKey(QStringLiteral("ERROR_LINK_NOT_OPENED"))
                                    : QStringLiteral("ERROR_LINK_NOT_OPENED");
    auto *box = new QMessageBox(QMessageBox::Warning, QString(),
                                LocalizedFormat::format(text, {url.toDisplayString()}),
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("linkNotOpenedAlert"));
    // open() returns at once, so the caller has its answer while the message is still up, and the
    // box frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (textForKey)
        box->button(QMessageBox::Ok)->setText(textForKey(QStringLiteral("OK")));
    box->open();
    return false;
}
