/*
 * Keeps one table of texts in memory and serves lookups from it. The first lookup loads the
 * start-up table chosen from the preferred languages, while a language-menu tag replaces the table
 * and then posts a notification. Both routes end in useTable(), which sets the table and its path
 * together. Texts leave a lookup with their numbered places turned into "%@", the form
 * LocalizedFormat fills.
 */
#include "l10n/LanguageTables.h"

#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/ResourcePaths.h"
#include "l10n/LanguageMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtDebug>

namespace {

const QString fallbackLanguage = QStringLiteral("en");

QString startupTableName(const QString &code)
{
    return QStringLiteral("BS_%1.plist").arg(code);
}

// The code ends up in a file name: anything but a plain code (a path, say) means English.
bool isPlainLanguageCode(const QString &code)
{
    // A slash, a dot or an empty code fails the match.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(code).hasMatch();
}

} // namespace

LanguageTables::LanguageTables(QString tableDir, PreferredLanguages preferredLanguages)
    : m_tableDir(std::move(tableDir)), m_preferredLanguages(std::move(preferredLanguages))
{
    // Tests the member, because the parameter has already been moved from.
    if (m_tableDir.isEmpty())
        m_tableDir = ResourcePaths::resourcePath(QStringLiteral("l10n"));
    if (!m_preferredLanguages)
        m_preferredLanguages = [] { return QLocale::system().uiLanguages(); };
}

QString LanguageTables::languageCode(const QString &uiLanguage)
{
    const QStringList parts = uiLanguage.split(QLatin1Char('-'));
    return parts.size() >= 2 ? parts.front() : uiLanguage;
}

QString LanguageTables::startupTablePath() const
{
    const QStringList languages = m_preferredLanguages();
    // An empty list yields an empty code, which fails the plain-code test and so leads to English.
    const QString code = languageCode(languages.value(0));
    const QDir dir(m_tableDir);
    if (isPlainLanguageCode(code)) {
        const QString path = dir.filePath(startupTableName(code));
        if (QFileInfo(path).isFile())
            return path;
    }
    qInfo().noquote()
        << QStringLiteral("No language table for \"%1\", using \"%2\"").arg(code, fallbackLanguage);
    // Not checked for existence: a missing English table only shows when useTable() fails to read
    // it.
    return dir.filePath(startupTableName(fallbackLanguage));
}

void LanguageTables::loadLanguageDict()
{
    // A failed load leaves no table, so the next lookup tries again.
    if (m_dictLanguageTokens)
        return;
    useTable(startupTablePath());
}

QString LanguageTables::replaceOccuranceOfSpecialCharacter(const QString &text)
{
    QString result = text;
    // "{1} of {2}" becomes "%@ of %@", while "{5}" stays. Arguments must therefore be passed in
    // the order their places appear in the text, whatever the numbers said.
    for (int i = 0; i <= 4; ++i)
        result.replace(QStringLiteral("{%1}").arg(i), QStringLiteral("%@"));
    return result;
}

QString LanguageTables::getLocalizedStringForKey(const QString &key)
{
    loadLanguageDict();
    QString text = missingText;
    if (m_dictLanguageTokens) {
        const auto found = m_dictLanguageTokens->constFind(key);
        if (found != m_dictLanguageTokens->constEnd())
            text = replaceOccuranceOfSpecialCharacter(found.value());
    }
    text.replace(QStringLiteral("DONOT_TRANSLATE_INTEGER_VALUE"), QStringLiteral("%d"));
    text.replace(QStringLiteral("DONOT_TRANSLATE_STRING_VALUE"), QStringLiteral("%@"));
    return text;
}

QString LanguageTables::getLocalizedString(const QString &key, const QString &text)
{
    Q_UNUSED(text);
    return getLocalizedStringForKey(key);
}

void LanguageTables::setLanguageByTag(int tag)
{
    // The table is switched before the notification goes out, so a listener that looks up its
    // texts in response finds the new language.
    useTable(QDir(m_tableDir).filePath(LanguageMenu::fileNameForTag(tag)));
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationNames::notificationUpdateLanguage));
}

void LanguageTables::useTable(const QString &path)
{
    // A failed read also drops the table in use, and the path is cleared with it.
    m_dictLanguageTokens = PropertyListReader::readStringDictionary(path);
    m_tablePath = m_dictLanguageTokens ? path : QString();
}
