/*
 * Runs LanguageTables against small property lists that init() writes to a temporary folder. The
 * tests check the looked-up text together with the path of the table in use, because the two
 * change together. The BS_ files are chosen from the preferred languages, the BrushVeil_ files by
 * setLanguageByTag(), and several tests follow the hand-over between the two. Where a warning is
 * expected, QTest::ignoreMessage has to come before the call that logs it, and the test fails if
 * the warning does not arrive.
 */
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "l10n/LanguageTables.h"
#include "support/TableFiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Lookup and switching against small tables in a temporary folder, with the preferred languages
// given by the test instead of the machine's locale.
class TestLanguageTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void languageCode_data();
    void languageCode();
    void startupTableFollowsFirstPreferredLanguage_data();
    void startupTableFollowsFirstPreferredLanguage();

    void lookupReplacesPlaceholdersAndTokens_data();
    void lookupReplacesPlaceholdersAndTokens();
    void missingKeyGivesNull();
    void noReadableTableGivesNullAndRetries();
    void malformedStartupTableIsRefusedWhole();
    void loadsOnlyOnceWhileATableIsInUse();

    void switchByTagChangesLookupsAndPosts();
    void unknownTagSwitchesToEnglish();
    void unreadableMenuTableFallsBackToStartupTable();

private:
    LanguageTables tables(const QStringList &languages) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each data row, so a table rewritten by one row
// is back to these contents for the next.
void TestLanguageTables::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its files from
    // disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString dir = m_dir->path();
    // The CANCEL texts differ from file to file, so a looked-up value tells which table answered.
    // Among the start-up tables just the English one has "OK", which lets missingKeyGivesNull()
    // detect a fallback per key.
    TableFiles::write(dir, "BS_en.plist", TableFiles::plist({"CANCEL", "Cancel", "OK", "OK"}));
    TableFiles::write(dir, "BS_de.plist", TableFiles::plist({"CANCEL", "Abbrechen"}));
    TableFiles::write(dir, "BS_fr.plist", TableFiles::plist({"CANCEL", "Annuler"}));
    TableFiles::write(dir, "BS_zh.plist", TableFiles::plist({"CANCEL", "取消"}));
    TableFiles::write(dir, "BrushVeil_EN.plist", TableFiles::plist({"CANCEL", "Cancel (menu)"}));
    TableFiles::write(dir, "BrushVeil_DE.plist", TableFiles::plist({"CANCEL", "Abbrechen (Menü)"}));
}

LanguageTables TestLanguageTables::tables(const QStringList &languages) const
{
    // The lambda holds its own copy of the list, because the callback can be called after the
    // caller's temporary list is gone.
    return LanguageTables(m_dir->path(), [languages] { return languages; });
}

// The code is the text before the first hyphen, so "zh-Hans-CN" gives "zh", and text without a
// hyphen comes back whole. There is no check that a table exists: "pt-BR" gives "pt", and falling
// back to English is left to the choice of the start-up table.
void TestLanguageTables::languageCode_data()
{
    QTest::addColumn<QString>("uiLanguage");
    QTest::addColumn<QString>("code");
    QTest::newRow("language and region") << "fr-CA"
                                         << "fr";
    QTest::newRow("language, script and region") << "zh-Hans-CN"
                                                 << "zh";
    QTest::newRow("plain language") << "en"
                                    << "en";
    QTest::newRow("unsupported language") << "pt-BR"
                                          << "pt";
    QTest::newRow("underscore is not a separator") << "de_DE"
                                                   << "de_DE";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLanguageTables::languageCode()
{
    QFETCH(QString, uiLanguage);
    QFETCH(QString, code);
    QCOMPARE(LanguageTables::languageCode(uiLanguage), code);
}

void TestLanguageTables::startupTableFollowsFirstPreferredLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("de-DE") << QStringList{"de-DE", "en"} << "BS_de.plist"
                           << "Abbrechen";
    QTest::newRow("zh-Hans-CN") << QStringList{"zh-Hans-CN"} << "BS_zh.plist"
                                << "取消";
    QTest::newRow("fr-CA before de") << QStringList{"fr-CA", "de"} << "BS_fr.plist"
                                     << "Annuler";
    QTest::newRow("plain en") << QStringList{"en"} << "BS_en.plist"
                              << "Cancel";
    // Only the first language counts, even when a later one has a table.
    QTest::newRow("pt-BR falls back to en") << QStringList{"pt-BR", "de"} << "BS_en.plist"
                                            << "Cancel";
    QTest::newRow("C locale") << QStringList{"C"} << "BS_en.plist"
                              << "Cancel";
    // An empty list has no first entry to read, so this row guards the step that takes it.
    QTest::newRow("no languages") << QStringList{} << "BS_en.plist"
                                  << "Cancel";
    // There is no hyphen here, so languageCode() gives the whole text back. The row requires the
    // English table and not BS_de.plist, although that file exists in the folder.
    QTest::newRow("path in the code") << QStringList{"../BS_de"} << "BS_en.plist"
                                      << "Cancel";
}

void TestLanguageTables::startupTableFollowsFirstPreferredLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, file);
    QFETCH(QString, cancel);
    LanguageTables t = tables(languages);
    // startupTablePath() can be asked before anything is loaded. tablePath() is compared after the
    // lookup, since it names the table in use and that lookup is what loads one.
    QCOMPARE(QFileInfo(t.startupTablePath()).fileName(), file);
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), cancel);
    QCOMPARE(QFileInfo(t.tablePath()).fileName(), file);
}

void TestLanguageTables::lookupReplacesPlaceholdersAndTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Save Image"
                           << "Save Image";
    QTest::newRow("{0} and {1}") << "Copy {0} to {1}"
                                 << "Copy %@ to %@";
    // Both placeholders become the same %@ and their numbers are lost. Filling "%@ of %@" in order
    // therefore puts the first argument where {1} stood, so a translation cannot swap its
    // arguments.
    QTest::newRow("{1} before {0} loses the order") << "{1} of {0}"
                                                    << "%@ of %@";
    QTest::newRow("{0} to {4}") << "{0}{1}{2}{3}{4}"
                                << "%@%@%@%@%@";
    // The placeholders end at {4}; a higher number stays in the text as written.
    QTest::newRow("{5} is not a placeholder") << "{5} and {0}"
                                              << "{5} and %@";
    QTest::newRow("integer token") << "DONOT_TRANSLATE_INTEGER_VALUE photos"
                                   << "%d photos";
    QTest::newRow("string token") << "Open DONOT_TRANSLATE_STRING_VALUE?"
                                  << "Open %@?";
    QTest::newRow("both tokens and a placeholder")
        << "{0}: DONOT_TRANSLATE_INTEGER_VALUE of DONOT_TRANSLATE_STRING_VALUE"
        << "%@: %d of %@";
    // The sign is not doubled to %%, so whatever fills the text later has to cope with a lone
    // percent sign, as LocalizedFormat::format does in its own tests.
    QTest::newRow("a percent sign stays") << "100 % sharp"
                                          << "100 % sharp";
    QTest::newRow("empty text") << ""
                                << "";
}

void TestLanguageTables::lookupReplacesPlaceholdersAndTokens()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Replaces the English table from init(), so the row's text passes through the file and the
    // parser before the replacement. "en-GB" is cut to "en" and selects it.
    TableFiles::write(m_dir->path(), "BS_en.plist", TableFiles::plist({"MSG", text}));
    LanguageTables t = tables({"en-GB"});
    QCOMPARE(t.getLocalizedStringForKey("MSG"), expected);
    QCOMPARE(t.getLocalizedString("MSG", "current text of the control"), expected);
}

void TestLanguageTables::missingKeyGivesNull()
{
    LanguageTables t = tables({"de"});
    // The result is the visible text "(null)", not a null QString, so callers cannot detect a
    // missing key with isNull() or isEmpty().
    QCOMPARE(t.getLocalizedStringForKey("NOT_A_KEY"), QStringLiteral("(null)"));
    // The control's current text, here "Rate Us", is not used as a fallback.
    QCOMPARE(t.getLocalizedString("NOT_A_KEY", "Rate Us"), QStringLiteral("(null)"));
    // The German table has no "OK": no falling back to English per key.
    QCOMPARE(t.getLocalizedStringForKey("OK"), QStringLiteral("(null)"));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Abbrechen"));
}

void TestLanguageTables::noReadableTableGivesNullAndRetries()
{
    // A separate folder is needed because m_dir always has an English table to fall back to.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    LanguageTables t(empty.path(), [] { return QStringList{"de-DE"}; });
    // German is preferred, but its file does not exist, so the choice falls to English and the
    // warning names BS_en.plist.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BS_en\\.plist cannot be read"));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("(null)"));
    // A failed load leaves neither a dictionary nor a path behind; in that state the next lookup
    // loads again.
    QVERIFY(!t.dictLanguageTokens());
    QVERIFY(t.tablePath().isEmpty());

    // Every lookup tries again, so a table that turns up is used from then on.
    TableFiles::write(empty.path(), "BS_de.plist", TableFiles::plist({"CANCEL", "Abbrechen"}));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Abbrechen"));
}

void TestLanguageTables::malformedStartupTableIsRefusedWhole()
{
    // Well-formed entries before the fault must not survive on their own.
    TableFiles::write(m_dir->path(), "BS_de.plist",
                      "<plist><dict><key>CANCEL</key><string>Abbrechen</string><key>OK</key>");
    LanguageTables t = tables({"de-AT"});
    // BS_de.plist exists, so it is chosen, and refusing its contents does not lead on to English:
    // the lookup gives "(null)" and not "Cancel". The fallback depends on whether the file is
    // there, not on whether it parses.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BS_de\\.plist refused"));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("(null)"));
    QVERIFY(!t.dictLanguageTokens());
}

void TestLanguageTables::loadsOnlyOnceWhileATableIsInUse()
{
    // Counts how often the preferred languages are requested, which shows whether the start-up
    // choice was made again.
    int asked = 0;
    LanguageTables t(m_dir->path(), [&asked] {
        ++asked;
        return QStringList{"fr-FR"};
    });
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Annuler"));
    TableFiles::write(m_dir->path(), "BS_fr.plist",
                      TableFiles::plist({"CANCEL", "changed on disk"}));
    // With a dictionary already held, an explicit load does nothing either: the rewritten file is
    // not read and the callback is not asked a second time.
    t.loadLanguageDict();
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Annuler"));
    QCOMPARE(asked, 1);
}

void TestLanguageTables::switchByTagChangesLookupsAndPosts()
{
    LanguageTables t = tables({"en-US"});
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Cancel"));

    QObject observer;
    QStringList seen;
    const QString name = QString::fromLatin1(NotificationNames::notificationUpdateLanguage);
    NotificationCenter::defaultCenter().addObserver(name, &observer, [&](const QVariantMap &info) {
        // Observers re-apply their texts inside the post, so the new table must already be in use.
        QVERIFY(info.isEmpty());
        seen << t.getLocalizedStringForKey("CANCEL");
    });

    t.setLanguageByTag(2);
    // The list is compared straight after the call, with no event loop in between, so the post has
    // to run its observers synchronously. A second post would add a second entry and fail here.
    QCOMPARE(seen, QStringList{"Abbrechen (Menü)"});
    QCOMPARE(QFileInfo(t.tablePath()).fileName(), QStringLiteral("BrushVeil_DE.plist"));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Abbrechen (Menü)"));

    // The start-up table is not consulted again while the chosen one is in use.
    QCOMPARE(t.getLocalizedStringForKey("OK"), QStringLiteral("(null)"));
}

void TestLanguageTables::unknownTagSwitchesToEnglish()
{
    LanguageTables t = tables({"de"});
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Abbrechen"));
    // No menu table belongs to tag 7. The result is the English menu table, not a return to the
    // German start-up table that was in use.
    t.setLanguageByTag(7);
    QCOMPARE(QFileInfo(t.tablePath()).fileName(), QStringLiteral("BrushVeil_EN.plist"));
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Cancel (menu)"));
}

void TestLanguageTables::unreadableMenuTableFallsBackToStartupTable()
{
    LanguageTables t = tables({"fr"});
    // Loads the French table first, so the failed switch below has a table in use to give up.
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Annuler"));

    QObject observer;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(NotificationNames::notificationUpdateLanguage), &observer,
        [&](const QVariantMap &) { ++posts; });

    // There is no BrushVeil_JA.plist in the test folder.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BrushVeil_JA\\.plist cannot be read"));
    t.setLanguageByTag(4);
    // The post goes out once even though the table could not be read, so observers refresh their
    // texts in this case too.
    QCOMPARE(posts, 1);
    // This has to be checked before the next lookup, which loads the start-up table and fills the
    // dictionary again. For the same reason the observer above just counts and looks nothing up.
    QVERIFY(!t.dictLanguageTokens());
    QCOMPARE(t.getLocalizedStringForKey("CANCEL"), QStringLiteral("Annuler"));
    QCOMPARE(QFileInfo(t.tablePath()).fileName(), QStringLiteral("BS_fr.plist"));
}

QTEST_GUILESS_MAIN(TestLanguageTables)
#include "tst_languagetables.moc"
