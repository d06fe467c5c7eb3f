// Help and About: the help window or web page, the Help menu's links and the About box.
#include "app/AboutBox.h"
#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "engage/RecommendedApps.h"

#include <QAction>

void AppDelegate::orderFrontStandardAboutPanel(QObject *)
{
    if (!m_aboutBox) {
        m_aboutBox = new AboutBox(
            [this](const QString &key) { return getLocalizedStringForKey(key); }, mainWindow());
        m_aboutBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_aboutBox, &AboutBox::helpRequested, this, [this] { showHelp(m_aboutBox); });
    } else {
        m_aboutBox->setLocalizedStrings();
    }
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

void AppDelegate::showHelp(QObject *)
{
    QWidget *window = mainWindow();
    // The help that comes with the application opens here, browser or not; a web page (a
    // packager's choice) goes to the desktop, and the user is told when nothing takes it.
    if (m_links.homePage.isLocalFile()) {
        if (!m_helpWindow) {
            m_helpWindow = new HelpWindow(
                m_linkOpener, getLocalizedStringForKey(QStringLiteral("DELETE")), window);
            m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (m_helpWindow->showPage(m_links.homePage.toLocalFile())) {
            m_helpWindow->show();
            m_helpWindow->raise();
            m_helpWindow->activateWindow();
            return;
        }
        m_helpWindow->close();
    }
    openLinkOrReport(m_linkOpener, m_links.homePage, window,
                     [this](const QString &key) { return getLocalizedStringForKey(key); });
}

void AppDelegate::helpMenuItemTapped(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    const int tag = action ? action->data().toInt() : -1;
    QUrl url;
    if (tag == 0) {
        showHelp(sender);
        return;
    }
    if (tag == 2) {
        url = m_links.ownStorePage();
    } else if (const RecommendedApps::SourceRow *row = RecommendedApps::rowForHelpTag(tag)) {
        url = m_links.app(QString::fromUtf8(row->appName)).url;
    } else {
        return;
    }
    openLinkOrReport(m_linkOpener, url, mainWindow(),
                     [this](const QString &key) { return getLocalizedStringForKey(key); });
}
