#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "app/ResourcePaths.h"
#include "l10n/LanguageMenu.h"
#include "screen/MainScreenVC.h"

#include <QAction>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

void AppDelegate::buildMainMenu()
{
    MainScreenVC *screen = m_myWindowController->mainScreenViewController();
    auto *bar = new QMenuBar(m_myWindowController->windowMain());
    bar->setObjectName(QStringLiteral("mainMenu"));

    auto addItem = [this](QMenu *menu, const QString &title, const QKeySequence &keys,
                          auto handler) {
        QAction *action = menu->addAction(title);
        action->setParent(menu);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        connect(action, &QAction::triggered, this,
                [this, action, handler] { (this->*handler)(action); });
        return action;
    };

    m_menuFile = bar->addMenu(QStringLiteral("File"));
    m_menuFile->setObjectName(QStringLiteral("menuFile"));
    btnOpenOnMenu =
        addItem(m_menuFile, QStringLiteral("Open…"), QKeySequence::Open, &AppDelegate::openTapped);
    btnOpenOnMenu->setObjectName(QStringLiteral("btnOpenOnMenu"));
    btnDeleteOnMenu = addItem(m_menuFile, QStringLiteral("Close"), QKeySequence::Close,
                              &AppDelegate::closeTapped);
    btnDeleteOnMenu->setObjectName(QStringLiteral("btnDeleteOnMenu"));
    m_menuFile->addSeparator();
    btnSaveOnMenu =
        addItem(m_menuFile, QStringLiteral("Save…"), QKeySequence::Save, &AppDelegate::saveTapped);
    btnSaveOnMenu->setObjectName(QStringLiteral("btnSaveOnMenu"));
    btnSaveAsOnMenu = addItem(m_menuFile, QStringLiteral("Save As…"), QKeySequence::SaveAs,
                              &AppDelegate::saveAsTapped);
    btnSaveAsOnMenu->setObjectName(QStringLiteral("btnSaveAsOnMenu"));
    m_menuFile->addSeparator();
    btnQuitApp_ = m_menuFile->addAction(QStringLiteral("Quit"));
    btnQuitApp_->setParent(m_menuFile);
    btnQuitApp_->setObjectName(QStringLiteral("btnQuitApp"));
    btnQuitApp_->setShortcut(QKeySequence::Quit);
    btnQuitApp_->setShortcutContext(Qt::ApplicationShortcut);
    connect(btnQuitApp_, &QAction::triggered, this, [this] { terminate(); });

    m_menuLanguage = bar->addMenu(QStringLiteral("Language"));
    m_menuLanguage->setObjectName(QStringLiteral("menuLanguage"));
    for (const LanguageMenu::Item &item : LanguageMenu::items) {
        QAction *action = m_menuLanguage->addAction(QString::fromUtf8(item.title));
        action->setData(item.tag);
        connect(action, &QAction::triggered, this,
                [this, action] { btnSetLanguageAction(action); });
        m_languageActions << action;
    }

    m_menuHelp = bar->addMenu(QStringLiteral("Help"));
    m_menuHelp->setObjectName(QStringLiteral("menuHelp"));
    btnTipsApp =
        addItem(m_menuHelp, QStringLiteral("Tips"), QKeySequence(), &AppDelegate::showTips);
    btnTipsApp->setObjectName(QStringLiteral("btnTipsApp"));
    btnHelpApp = addItem(m_menuHelp, QStringLiteral("Help"), QKeySequence::HelpContents,
                         &AppDelegate::showHelp);
    btnHelpApp->setObjectName(QStringLiteral("btnHelpApp"));
    btnHelpApp->setData(0);
    btnAboutApp = m_menuHelp->addAction(QStringLiteral("About"));
    btnAboutApp->setParent(m_menuHelp);
    btnAboutApp->setObjectName(QStringLiteral("btnAboutApp"));
    btnAboutApp->setData(0);
    connect(btnAboutApp, &QAction::triggered, this, [this] { helpMenuItemTapped(btnAboutApp); });

    screen->setMenuBar(bar);
}

QMenuBar *AppDelegate::mainMenu() const
{
    if (!m_myWindowController || !m_myWindowController->windowMain())
        return nullptr;
    return m_myWindowController->windowMain()->findChild<QMenuBar *>(QStringLiteral("mainMenu"));
}

// The maker's page is the help page shipped with the program.
static QUrl helpPageUrl()
{
    return QUrl::fromLocalFile(ResourcePaths::resourcePath(QStringLiteral("help/index.html")));
}

void AppDelegate::showHelp(QObject *)
{
    QDesktopServices::openUrl(helpPageUrl());
}

void AppDelegate::helpMenuItemTapped(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    const int tag = action ? action->data().toInt() : -1;
    // Only the maker's page exists here; there is no store for the other tags to open.
    if (tag == 0)
        showHelp(sender);
}
