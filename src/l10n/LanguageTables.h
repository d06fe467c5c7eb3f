#pragma once

#include "l10n/PropertyListReader.h"

#include <QStringList>
#include <functional>
#include <optional>

// The language table in use and every lookup in it. The application delegate owns one and
// forwards its language methods here. Main thread only.
class LanguageTables
{
public:
    using Table = PropertyListReader::StringDictionary;
    using PreferredLanguages = std::function<QStringList()>;

    // What a lookup returns for a key missing from the table, or when no table could be read.
    static inline const QString missingText = QStringLiteral("(null)");

    // `tableDir` holds the .plist tables (the resource folder's "l10n" when empty).
    // `preferredLanguages` lists the user's languages, most preferred first (the system's UI
    // languages when empty); it is asked again at every load of the start-up table.
    explicit LanguageTables(QString tableDir = {}, PreferredLanguages preferredLanguages = {});

    // Loads the start-up table of the preferred language unless a table is in use.
    void loadLanguageDict();
    // The key's text in the table in use, never empty-handed: "(null)" when it is missing.
    QString getLocalizedStringForKey(const QString &key);
    // Same as getLocalizedStringForKey(key); callers pass the control's current text, unused.
    QString getLocalizedString(const QString &key, const QString &text = {});
    // "{0}" to "{4}" become "%@"; their numbers are not kept.
    static QString replaceOccuranceOfSpecialCharacter(const QString &text);

    // Switches to the language-menu table of `tag` (English for an unknown tag) and posts
    // "notificationUpdateLanguage". An unreadable table leaves none in use, so the next lookup
    // loads the start-up table again. The choice is not stored.
    void setLanguageByTag(int tag);

    // "fr-CA" -> "fr", "zh-Hans-CN" -> "zh", "en" -> "en".
    static QString languageCode(const QString &uiLanguage);
    // The start-up table for the first preferred language, or the English one when it has none.
    QString startupTablePath() const;
    QString tableDir() const { return m_tableDir; }

    const std::optional<Table> &dictLanguageTokens() const { return m_dictLanguageTokens; }
    // File of the table in use; empty while none is.
    QString tablePath() const { return m_tablePath; }

private:
    void useTable(const QString &path);

    QString m_tableDir;
    PreferredLanguages m_preferredLanguages;
    std::optional<Table> m_dictLanguageTokens;
    QString m_tablePath;
};
