// Language lookup and the menu texts, set at start-up and at every language switch.
#include "app/AppDelegate.h"
#include "engage/PromotionWindow.h"
#include "l10n/LanguageMenu.h"
#include "l10n/LanguageTables.h"
#include "l10n/MenuTexts.h"
#include "screen/RememberedSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

QString AppDelegate::getLocalizedStringForKey(const QString &key) const
{
    return m_languages->getLocalizedStringForKey(key);
}

QString AppDelegate::getLocalizedString(const QString &key, const QString &text) const
{
    return m_languages->getLocalizedString(key, text);
}

void AppDelegate::btnSetLanguageAction(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    // A sender that is not an action becomes tag -1, which is passed on to the tables but not
    // remembered.
    const int tag = action ? action->data().toInt() : -1;
    m_languages->setLanguageByTag(tag);
    // Only a tag inside the language menu's range is stored for the next start: with three items,
    // 0 to 2 are kept and 3 is not. The cast keeps the comparison signed.
    if (tag >= 0 && tag < int(LanguageMenu::items.size()))
        RememberedSettings::setValue(RememberedSettings::kLanguage, tag);
}

void AppDelegate::setLocalizedStrings()
{
    // An open About box and help window speak the new language as well.
    if (m_aboutBox)
        m_aboutBox->setLocalizedStrings();
    // The help window and the About box are handled before the menu bar is looked up, so they
    // change language even when there is no bar.
    if (m_helpWindow)
        m_helpWindow->setCloseText(getLocalizedStringForKey(QStringLiteral("DELETE")));
    QMenuBar *bar = mainMenu();
    if (!bar)
        return;
    const QString name = QCoreApplication::applicationName();
    for (const MenuTexts::Entry &entry : MenuTexts::entries) {
        const QString text = MenuTexts::compose(
            entry, getLocalizedStringForKey(QString::fromLatin1(entry.key)), name);
        const QString outlet = QString::fromLatin1(entry.outlet);
        // The search goes through all descendants of the bar by object name, so an item keeps its
        // translation only while its name equals the entry's outlet.
        QObject *target = bar->findChild<QObject *>(outlet);
        if (!target && m_windowPromotion)
            target = m_windowPromotion->findChild<QObject *>(outlet);
        // The kind of object found decides which setter applies. An outlet found in neither place
        // leaves a null target, all four casts fail and the entry is skipped.
        if (auto *action = qobject_cast<QAction *>(target))
            action->setText(text);
        else if (auto *menu = qobject_cast<QMenu *>(target))
            menu->setTitle(text);
        else if (auto *label = qobject_cast<QLabel *>(target))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(target))
            button->setText(text);
    }
}
