/*
 * Owns the language tables, passes text lookups on to them and remembers the chosen menu tag
 * between runs. loadAtLaunch() comes first, as it fills the tables.
 */
#include "app/LanguageSwitch.h"

#include "l10n/LanguageMenu.h"
#include "l10n/LanguageTables.h"
#include "screen/RememberedSettings.h"

#include <QVariant>

LanguageSwitch::LanguageSwitch() : m_tables(std::make_unique<LanguageTables>()) {}

LanguageSwitch::~LanguageSwitch() = default;

void LanguageSwitch::loadAtLaunch()
{
    m_tables->loadLanguageDict();
    // The tag is asked for within the menu's range, 0 to 9 for ten items. Without a usable one,
    // the language set by loading stands.
    if (const auto tag = RememberedSettings::number(RememberedSettings::kLanguage, 0,
                                                    double(LanguageMenu::items.size() - 1)))
        m_tables->setLanguageByTag(int(*tag));
}

void LanguageSwitch::switchTo(int tag)
{
    m_tables->setLanguageByTag(tag);
    if (tag >= 0 && tag < int(LanguageMenu::items.size()))
        RememberedSettings::setValue(RememberedSettings::kLanguage, tag);
}

QString LanguageSwitch::textForKey(const QString &key) const
{
    return m_tables->getLocalizedStringForKey(key);
}

QString LanguageSwitch::text(const QString &key, const QString &text) const
{
    return m_tables->getLocalizedString(key, text);
}
