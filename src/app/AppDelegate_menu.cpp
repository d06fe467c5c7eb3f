/*
 * Builds the main window's menu bar and finds it again for the code that sets its titles. Items
 * made by the shared helper call a delegate method with themselves as the sender, and those that
 * open a page or choose a language carry a number in their data that the handler reads back. The
 * screen contributes the recent-files menu and some menus of its own, so the window and its screen
 * must exist before the bar is built. Object names matter here: the bar and its translated items
 * are looked up by them later.
 */
#include "app/AppDelegate.h"
#include "app/MainWinController.h"
#include "engage/RecommendedApps.h"
#include "l10n/LanguageMenu.h"
#include "screen/MainScreenVC.h"
#include "screen/ScreenComforts.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// Run once for a window: another run would add a second bar named `mainMenu` and append the same
// actions to the lists again.
void AppDelegate::buildMainMenu()
{
    MainScreenVC *screen = m_myWindowController->mainScreenViewController();
    auto *bar = new QMenuBar(m_myWindowController->windowMain());
    bar->setObjectName(QStringLiteral("mainMenu"));

    // Every item reaches its handler with itself as the sender; its name is its outlet's.
    auto addItem = [this](QMenu *menu, const char *name, const QString &title,
                          const QKeySequence &keys, auto handler) {
        QAction *action = menu->addAction(title);
        action->setParent(menu);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // The shortcut works whichever of the application's windows is active, not just the one
        // holding the bar. An empty key sequence leaves the item without a shortcut.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The handler is a pointer to a member function, called on this delegate; the action is
        // captured because `triggered` doesn't pass it along.
        connect(action, &QAction::triggered, this,
                [this, action, handler] { (this->*handler)(action); });
        return action;
    };

    m_menuFile = bar->addMenu(QStringLiteral("File"));
    m_menuFile->setObjectName(QStringLiteral("menuFile"));
    btnOpenOnMenu = addItem(m_menuFile, "btnOpenOnMenu", QStringLiteral("Open…"),
                            QKeySequence::Open, &AppDelegate::openTapped);
    // Menu order follows call order, so this places the recent files between Open and Close.
    m_menuFile->addMenu(screen->comforts()->buildRecentMenu(m_menuFile));
    btnDeleteOnMenu = addItem(m_menuFile, "btnDeleteOnMenu", QStringLiteral("Close"),
                              QKeySequence::Close, &AppDelegate::closeTapped);
    m_menuFile->addSeparator();
    btnSaveOnMenu = addItem(m_menuFile, "btnSaveOnMenu", QStringLiteral("Save…"),
                            QKeySequence::Save, &AppDelegate::saveTapped);
    btnSaveAsOnMenu = addItem(m_menuFile, "btnSaveAsOnMenu", QStringLiteral("Save As…"),
                              QKeySequence::SaveAs, &AppDelegate::saveAsTapped);
    m_menuFile->addSeparator();
    // The object name lacks the member's trailing underscore, which is there because `btnQuitApp`
    // is already a method. Lookups go by the object name.
    btnQuitApp_ = addItem(m_menuFile, "btnQuitApp", QStringLiteral("Quit"), QKeySequence::Quit,
                          &AppDelegate::quitTapped);

    // The screen's Edit, View and Brush menus.
    for (QMenu *menu : screen->comforts()->buildMenus(bar))
        bar->addMenu(menu);

    m_menuLanguage = bar->addMenu(QStringLiteral("Language"));
    m_menuLanguage->setObjectName(QStringLiteral("menuLanguage"));
    for (const LanguageMenu::Item &item : LanguageMenu::items) {
        QAction *action = m_menuLanguage->addAction(QString::fromUtf8(item.title));
        // `btnSetLanguageAction` reads this tag to choose the language and to store it, so it has
        // to match the numbering that the language tables use.
        action->setData(item.tag);
        connect(action, &QAction::triggered, this,
                [this, action] { btnSetLanguageAction(action); });
        m_languageActions << action;
    }

    m_menuHelp = bar->addMenu(QStringLiteral("Help"));
    m_menuHelp->setObjectName(QStringLiteral("menuHelp"));
    btnTipsApp = addItem(m_menuHelp, "btnTipsApp", QStringLiteral("Tips"), QKeySequence(),
                         &AppDelegate::showTips);
    btnHelpApp = addItem(m_menuHelp, "btnHelpApp", QStringLiteral("Help"),
                         QKeySequence::HelpContents, &AppDelegate::showHelp);
    // The home page's tag is the Help item's now that About opens the About box.
    btnHelpApp->setData(0);
    btnAboutApp = addItem(m_menuHelp, "btnAboutApp", QStringLiteral("About"), QKeySequence(),
                          &AppDelegate::orderFrontStandardAboutPanel);
    btnRateApp =
        addItem(m_menuHelp, "btnRateApp", getLocalizedStringForKey(QStringLiteral("RATEUS_TITLE")),
                QKeySequence(), &AppDelegate::helpMenuItemTapped);
    // `helpMenuItemTapped` takes 2 to mean this application's own store page.
    btnRateApp->setData(2);
    // The other applications' pages, under a heading that only labels them.
    m_menuHelp->addSeparator();
    btnRecommendedApps = m_menuHelp->addAction(QStringLiteral("Recommended Apps :-"));
    btnRecommendedApps->setObjectName(QStringLiteral("btnRecommendedApps"));
    btnRecommendedApps->setEnabled(false);
    for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable) {
        // A row with a negative tag gets no menu item.
        if (row.helpTag < 0)
            continue;
        QAction *item = addItem(m_menuHelp, "btnRecommendedApp", QString::fromUtf8(row.appName),
                                QKeySequence(), &AppDelegate::helpMenuItemTapped);
        // The tag leads the handler back to this row. These items all share one object name, so
        // they are told apart through `recommendedAppItems` and their data, not by a name lookup.
        item->setData(row.helpTag);
        recommendedAppItems << item;
    }

    screen->setMenuBar(bar);
}

// Null until the window has been made, which callers must allow for. The search goes through all
// descendants, so the bar is found even when the screen has placed it deeper inside the window.
QMenuBar *AppDelegate::mainMenu() const
{
    if (!m_myWindowController || !m_myWindowController->windowMain())
        return nullptr;
    return m_myWindowController->windowMain()->findChild<QMenuBar *>(QStringLiteral("mainMenu"));
}
