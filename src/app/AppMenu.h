#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;
struct ShellScreen;

// The application's menu bar: File (with the screen's Open Recent), the screen's Edit, View and
// Brush menus, Language and Help; and its titles in the language in use.
namespace AppMenu {

// The items whose titles come from the language tables, by their outlets' names.
struct Items
{
    QPointer<QAction> btnOpenOnMenu, btnDeleteOnMenu, btnSaveOnMenu, btnSaveAsOnMenu, btnAboutApp,
        btnQuitApp_, btnHelpApp, btnTipsApp;
    // Help menu items that open a store page: this application's (tag 2) and the others'.
    QPointer<QAction> btnRateApp, btnRecommendedApps;
    QList<QAction *> recommendedAppItems;
    // One a language, its tag as its data, in the order of the language menu.
    QList<QAction *> languageItems;
};

// What each item does; every handler gets its item as the sender.
struct Handlers
{
    std::function<void(QObject *)> open, close, save, saveAs, quit, tips, help, about;
    // A Help menu link (the item's data is its tag).
    std::function<void(QObject *)> link;
    std::function<void(QAction *)> language;
};

// Builds the bar into `window` (named "mainMenu") and hands it to the screen; `context` is the
// object the items' connections live with.
QMenuBar *build(QWidget *window, QObject *context, const ShellScreen &screen,
                const Handlers &handlers, const std::function<QString(const QString &)> &text,
                Items &items);

// The menu titles (and the recommendations window's labels in `promotion`) in the language in
// use; nothing without a bar.
void setTexts(QMenuBar *bar, QObject *promotion,
              const std::function<QString(const QString &)> &text);

} // namespace AppMenu
