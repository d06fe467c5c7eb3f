/*
 * Builds the application's menu bar and later puts its titles into the language in use. Building
 * joins fixed menus with those the screen supplies through optional hooks, and connects each item
 * it creates, except the disabled heading, to a caller's handler. Items are recorded in the
 * caller's structure and, apart from the language items, given object names. Those names are the
 * link to the second step, which looks up each text entry's outlet by name, so the bar has to be
 * built before its texts are set. Tags stored as action data tell the shared link and language
 * handlers which item was chosen.
 */
#include "app/AppMenu.h"

#include "app/ShellScreen.h"
#include "engage/RecommendedApps.h"
#include "l10n/LanguageMenu.h"
#include "l10n/MenuTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace AppMenu {

QMenuBar *build(QWidget *window, QObject *context, const ShellScreen &screen,
                const Handlers &handlers, const std::function<QString(const QString &)> &text,
                Items &items)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenu"));

    // Every item reaches its handler with itself as the sender; its name is its outlet's.
    auto addItem = [context](QMenu *menu, const char *name, const QString &title,
                             const QKeySequence &keys,
                             const std::function<void(QObject *)> &handler) {
        QAction *action = menu->addAction(title);
        // With the menu as parent the action dies with it and lies in the object tree that
        // setTexts searches from the bar.
        action->setParent(menu);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // Application scope lets the shortcut work while another of the application's windows,
        // such as the help window, has the focus.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The lambda holds its own copy of the handler, so the caller's Handlers need not outlive
        // build(). The connection ends with `context`, and the handler must be set, since calling
        // an empty std::function throws.
        QObject::connect(action, &QAction::triggered, context,
                         [action, handler] { handler(action); });
        return action;
    };

    // The English titles given here stand until setTexts replaces those that have an entry in
    // MenuTexts.
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("menuFile"));
    items.btnOpenOnMenu =
        addItem(file, "btnOpenOnMenu", QStringLiteral("Open…"), QKeySequence::Open, handlers.open);
    // The screen's hooks are optional; without this one the File menu simply has no recent files.
    if (screen.recentMenu)
        file->addMenu(screen.recentMenu(file));
    items.btnDeleteOnMenu = addItem(file, "btnDeleteOnMenu", QStringLiteral("Close"),
                                    QKeySequence::Close, handlers.close);
    file->addSeparator();
    items.btnSaveOnMenu =
        addItem(file, "btnSaveOnMenu", QStringLiteral("Save…"), QKeySequence::Save, handlers.save);
    items.btnSaveAsOnMenu = addItem(file, "btnSaveAsOnMenu", QStringLiteral("Save As…"),
                                    QKeySequence::SaveAs, handlers.saveAs);
    file->addSeparator();
    items.btnQuitApp_ =
        addItem(file, "btnQuitApp", QStringLiteral("Quit"), QKeySequence::Quit, handlers.quit);

    // The screen's Edit, View and Brush menus.
    if (screen.menus) {
        for (QMenu *menu : screen.menus(bar))
            bar->addMenu(menu);
    }

    QMenu *language = bar->addMenu(QStringLiteral("Language"));
    language->setObjectName(QStringLiteral("menuLanguage"));
    // Language items bypass addItem: they get no object name or shortcut, so their titles stay as
    // the table spells them whatever language is in use.
    for (const LanguageMenu::Item &item : LanguageMenu::items) {
        QAction *action = language->addAction(QString::fromUtf8(item.title));
        action->setData(item.tag);
        QObject::connect(action, &QAction::triggered, context,
                         [action, choose = handlers.language] { choose(action); });
        // Items are appended, so `items` should arrive with empty lists; a second build into the
        // same structure would keep the earlier bar's actions too.
        items.languageItems << action;
    }

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    items.btnTipsApp =
        addItem(help, "btnTipsApp", QStringLiteral("Tips"), QKeySequence(), handlers.tips);
    items.btnHelpApp = addItem(help, "btnHelpApp", QStringLiteral("Help"),
                               QKeySequence::HelpContents, handlers.help);
    // The home page's tag is the Help item's now that About opens the About box.
    items.btnHelpApp->setData(0);
    items.btnAboutApp =
        addItem(help, "btnAboutApp", QStringLiteral("About"), QKeySequence(), handlers.about);
    items.btnRateApp = addItem(help, "btnRateApp", text(QStringLiteral("RATEUS_TITLE")),
                               QKeySequence(), handlers.link);
    // This item shares the link handler with the recommended applications, and the tag is what
    // tells them apart: helpMenuItemTapped takes 2 as this application's own page.
    items.btnRateApp->setData(2);
    // The other applications' pages, under a heading that only labels them.
    help->addSeparator();
    items.btnRecommendedApps = help->addAction(QStringLiteral("Recommended Apps :-"));
    items.btnRecommendedApps->setObjectName(QStringLiteral("btnRecommendedApps"));
    items.btnRecommendedApps->setEnabled(false);
    for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable) {
        // A negative tag keeps a row of the table out of the Help menu.
        if (row.helpTag < 0)
            continue;
        // These items all have the same object name, so a search by name cannot tell them apart;
        // use recommendedAppItems or the tag instead.
        QAction *item = addItem(help, "btnRecommendedApp", QString::fromUtf8(row.appName),
                                QKeySequence(), handlers.link);
        item->setData(row.helpTag);
        items.recommendedAppItems << item;
    }

    // The bar is handed over only once it is complete. `window` has been its parent from the
    // start, so it has an owner even when the screen has no such hook.
    if (screen.setMenuBar)
        screen.setMenuBar(bar);
    return bar;
}

void setTexts(QMenuBar *bar, QObject *promotion,
              const std::function<QString(const QString &)> &text)
{
    if (!bar)
        return;
    const QString name = QCoreApplication::applicationName();
    for (const MenuTexts::Entry &entry : MenuTexts::entries) {
        const QString title = MenuTexts::compose(entry, text(QString::fromLatin1(entry.key)), name);
        const QString outlet = QString::fromLatin1(entry.outlet);
        // The bar is searched first and `promotion` only when it has no match, so a name present
        // in both changes the bar's object alone.
        QObject *target = bar->findChild<QObject *>(outlet);
        if (!target && promotion)
            target = promotion->findChild<QObject *>(outlet);
        // Each kind of object has its own setter for its title. When nothing was found, every cast
        // gives null and the entry is passed over, which is normal for the recommendations' labels
        // while that window does not exist.
        if (auto *action = qobject_cast<QAction *>(target))
            action->setText(title);
        else if (auto *menu = qobject_cast<QMenu *>(target))
            menu->setTitle(title);
        else if (auto *label = qobject_cast<QLabel *>(target))
            label->setText(title);
        else if (auto *button = qobject_cast<QAbstractButton *>(target))
            button->setText(title);
    }
}

} // namespace AppMenu
