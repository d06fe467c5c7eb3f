#include "base/ResourcePaths.h"
#include "l10n/LanguageKeys.h"
#include "l10n/LanguageMenu.h"
#include "l10n/MenuTexts.h"
#include "l10n/PropertyListReader.h"
#include "l10n/ScreenTexts.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// The shipped tables: each holds exactly the keys the program looks up, with real texts.
class TestLanguageFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyTableHoldsEveryKey_data();
    void everyTableHoldsEveryKey();
    void menuTableMatchesStartupTable_data();
    void menuTableMatchesStartupTable();
    void translationsAreNotEnglishCopies_data();
    void translationsAreNotEnglishCopies();
    void translationsKeepThePlaceholders_data();
    void translationsKeepThePlaceholders();
    void formatTitleIsKeptAsIs_data();
    void formatTitleIsKeptAsIs();
    void englishRateTexts();
    void keysUsedByTheScreenAndMenusAreListed();
    void noTableForOtherFileNames();

private:
    static QString tablePath(const QString &fileName);
    static PropertyListReader::StringDictionary table(const QString &fileName);
    static void addTablePairs();
};

namespace {

struct Pair
{
    const char *startup;
    // Passed to LanguageMenu::fileNameForTag() to get the name of the language's other table.
    int menuTag;
};

// Start-up table of each language and the language-menu item that switches to it.
constexpr Pair pairs[] = {
    {"BS_en.plist", 0}, {"BS_fr.plist", 1}, {"BS_de.plist", 2},
    {"BS_zh.plist", 3}, {"BS_ja.plist", 4},
};

struct SameWord
{
    const char *startup; // nullptr: in every language
    const char *key;
};

// Texts that rightly read as in English: a file-type title, and a word the language shares.
constexpr SameWord sameAsEnglish[] = {
    {nullptr, "EXPORT_FORMAT_JPEG"},
    {"BS_fr.plist", "SATURATION"},
    {"BS_fr.plist", "PHOTO_SUMMARY"},
};

// Tells whether a text equal to the English one is allowed for this table. "EXPORT_FORMAT_JPEG"
// passes for each language because its entry names no table, while "SATURATION" passes for
// "BS_fr.plist" but not for "BS_de.plist".
bool mayMatchEnglish(const QString &startup, const QString &key)
{
    for (const SameWord &same : sameAsEnglish) {
        if ((!same.startup || startup == QLatin1String(same.startup)) &&
            key == QLatin1String(same.key))
            return true;
    }
    return false;
}

// The numbered placeholders of a text, sorted, so word order may differ between languages.
QStringList placeholders(const QString &text)
{
    // Matches one digit in braces, so "{0}" to "{9}". Being static, the pattern is built only
    // once.
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]\\}"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Repeated placeholders stay in the list, so a translation that uses "{0}" twice where English
    // has it once is noticed.
    found.sort();
    return found;
}

} // namespace

QString TestLanguageFiles::tablePath(const QString &fileName)
{
    return ResourcePaths::resourcePath(QStringLiteral("l10n/") + fileName);
}

PropertyListReader::StringDictionary TestLanguageFiles::table(const QString &fileName)
{
    const auto dict = PropertyListReader::readStringDictionary(tablePath(fileName));
    // qFail() records the failure but doesn't leave the calling test, as a QVERIFY there would.
    // The empty table returned below lets the caller carry on without a special case.
    if (!dict)
        QTest::qFail(qPrintable(fileName + " is not a readable table"), __FILE__, __LINE__);
    return dict.value_or(PropertyListReader::StringDictionary{});
}

void TestLanguageFiles::addTablePairs()
{
    QTest::addColumn<QString>("startup");
    QTest::addColumn<QString>("menu");
    // One row per language, named after its start-up table. Tests that need only that table leave
    // the second column unfetched.
    for (const Pair &pair : pairs)
        QTest::newRow(pair.startup)
            << QString::fromLatin1(pair.startup) << LanguageMenu::fileNameForTag(pair.menuTag);
}

void TestLanguageFiles::everyTableHoldsEveryKey_data()
{
    QTest::addColumn<QString>("file");
    // Both tables of a language get a row of their own, so five pairs give ten rows and a failure
    // names the file.
    for (const Pair &pair : pairs) {
        QTest::newRow(pair.startup) << QString::fromLatin1(pair.startup);
        const QString menu = LanguageMenu::fileNameForTag(pair.menuTag);
        QTest::newRow(qPrintable(menu)) << menu;
    }
}

void TestLanguageFiles::everyTableHoldsEveryKey()
{
    QFETCH(QString, file);
    const auto dict = table(file);
    const QStringList keys = LanguageKeys::allKeys();

    // Collected first and checked once, so a single run names all missing keys and not just the
    // first.
    QStringList missing;
    for (const QString &key : keys) {
        if (!dict.contains(key))
            missing << key;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));

    QStringList unknown;
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
        // The opposite direction: a key in the table that the list doesn't have, such as one
        // misspelt or no longer used.
        if (!keys.contains(it.key()))
            unknown << it.key();
        QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable("empty text for " + it.key()));
        // Texts are shown as they are: "(null)" would read as a missing key.
        QVERIFY2(!it.value().contains("(null)"), qPrintable(it.key()));
    }
    // Makes the message independent of the order in which the dictionary is walked.
    unknown.sort();
    QVERIFY2(unknown.isEmpty(), qPrintable("not looked up anywhere: " + unknown.join(", ")));
}

void TestLanguageFiles::menuTableMatchesStartupTable_data()
{
    addTablePairs();
}

void TestLanguageFiles::menuTableMatchesStartupTable()
{
    QFETCH(QString, startup);
    QFETCH(QString, menu);
    const auto fromStartup = table(startup);
    const auto fromMenu = table(menu);
    // A key absent from both tables compares as two empty texts and passes here;
    // everyTableHoldsEveryKey() is what catches that.
    for (const QString &key : LanguageKeys::allKeys())
        QCOMPARE(fromMenu.value(key), fromStartup.value(key));
}

void TestLanguageFiles::translationsAreNotEnglishCopies_data()
{
    addTablePairs();
}

void TestLanguageFiles::translationsAreNotEnglishCopies()
{
    QFETCH(QString, startup);
    // Compared with itself, each longer English text would count as untranslated.
    if (startup == QLatin1String("BS_en.plist"))
        QSKIP("the English table is the reference");
    const auto english = table(QStringLiteral("BS_en.plist"));
    const auto translated = table(startup);
    // Short words such as "OK" or "Format:" may rightly stay; whole sentences may not.
    QStringList same;
    for (const QString &key : LanguageKeys::allKeys()) {
        // Only texts of nine or more characters count: "Format:" has seven and may stay. "JPEG
        // (*.jpg)" has twelve, so it needs its entry in sameAsEnglish.
        if (english.value(key).size() > 8 && translated.value(key) == english.value(key) &&
            !mayMatchEnglish(startup, key))
            same << key;
    }
    QVERIFY2(same.isEmpty(), qPrintable("left in English: " + same.join(", ")));
}

void TestLanguageFiles::translationsKeepThePlaceholders_data()
{
    addTablePairs();
}

void TestLanguageFiles::translationsKeepThePlaceholders()
{
    QFETCH(QString, startup);
    const auto english = table(QStringLiteral("BS_en.plist"));
    const auto translated = table(startup);
    for (const QString &key : LanguageKeys::allKeys()) {
        // The sorted lists must be equal, so "{1} x {0}" matches "{0} x {1}", but a lost or extra
        // placeholder fails.
        QVERIFY2(placeholders(translated.value(key)) == placeholders(english.value(key)),
                 qPrintable(key + ": " + translated.value(key)));
    }
    // The alerts that fill in values: width and height, and the reason.
    QCOMPARE(placeholders(english.value("ERROR_PHOTO_TOO_LARGE")), QStringList({"{0}", "{1}"}));
    // The loop only compares tables with each other and would pass if all of them lost a
    // placeholder. These fixed lists tie the English table to the values it has to show.
    QCOMPARE(placeholders(english.value("ERROR_EXPORT_FAILED")), QStringList({"{0}"}));
}

void TestLanguageFiles::formatTitleIsKeptAsIs_data()
{
    addTablePairs();
}

void TestLanguageFiles::formatTitleIsKeptAsIs()
{
    // The title carries the file pattern the save panel filters by.
    QFETCH(QString, startup);
    QFETCH(QString, menu);
    // A fixed text, not a comparison with English, so a change made in all tables at once is
    // noticed too.
    QCOMPARE(table(startup).value("EXPORT_FORMAT_JPEG"), QStringLiteral("JPEG (*.jpg)"));
    QCOMPARE(table(menu).value("EXPORT_FORMAT_JPEG"), QStringLiteral("JPEG (*.jpg)"));
}

void TestLanguageFiles::englishRateTexts()
{
    // Tag 0 belongs to English, so the start-up and the menu table are both held to the same
    // wording.
    for (const QString &file : {QStringLiteral("BS_en.plist"), LanguageMenu::fileNameForTag(0)}) {
        const auto english = table(file);
        QCOMPARE(english.value("RATEUS_TITLE"), QStringLiteral("Rate Us"));
        QCOMPARE(
            english.value("RATEUS_MSG"),
            QStringLiteral("If you enjoy using our app, would you like to rate us on app store?"));
    }
}

void TestLanguageFiles::keysUsedByTheScreenAndMenusAreListed()
{
    // Keys named by the screen and menu code must be in LanguageKeys, since the tables are checked
    // only against that list. The key itself serves as the failure message.
    for (const ScreenTexts::Entry &entry : ScreenTexts::entries)
        QVERIFY2(LanguageKeys::isKnownKey(entry.key), entry.key);
    for (const MenuTexts::Entry &entry : MenuTexts::entries)
        QVERIFY2(LanguageKeys::isKnownKey(entry.key), entry.key);
}

void TestLanguageFiles::noTableForOtherFileNames()
{
    // Languages without a table of their own must fall back to English, so no stray tables.
    const QStringList files = QDir(ResourcePaths::resourcePath(QStringLiteral("l10n")))
                                  .entryList({"*.plist"}, QDir::Files);
    QStringList expected;
    for (const Pair &pair : pairs)
        expected << QString::fromLatin1(pair.startup) << LanguageMenu::fileNameForTag(pair.menuTag);
    // Both lists are sorted because neither the pairs nor the folder listing promise the same
    // order. Comparing them whole finds a missing table as well as a stray one.
    expected.sort();
    QStringList found = files;
    found.sort();
    QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(TestLanguageFiles)
#include "tst_languagefiles.moc"
