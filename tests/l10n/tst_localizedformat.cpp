/*
 * Checks the two functions that finish a looked-up text: LocalizedFormat::format puts arguments in
 * place of %@ and %d, and MenuTexts::compose adds the application name or a suffix depending on
 * the menu entry. Both tests are driven by rows, and the menu rows name their entry by its outlet.
 */
#include "l10n/LocalizedFormat.h"
#include "l10n/MenuTexts.h"

#include <QTest>
#include <algorithm>

class TestLocalizedFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillsSpecifiersInArgumentOrder_data();
    void fillsSpecifiersInArgumentOrder();
    void menuTexts_data();
    void menuTexts();
};

void TestLocalizedFormat::fillsSpecifiersInArgumentOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two strings") << "%@ %@" << QStringList{"About", "BrushVeil"}
                                 << "About BrushVeil";
    // %d takes its argument as ready text as well, so numbers are converted by the caller.
    QTest::newRow("integer and string")
        << "%d of %@" << QStringList{"3", "photos"} << "3 of photos";
    // %% becomes one percent sign and uses up no argument, so "x" is still there for the %@ after
    // it.
    QTest::newRow("percent sign") << "100%% of %@" << QStringList{"x"} << "100% of x";
    // A percent sign followed by a space is no specifier: it stays and takes no argument, so "off"
    // goes to %@.
    QTest::newRow("lone percent stays") << "50 % %@" << QStringList{"off"} << "50 % off";
    QTest::newRow("trailing percent") << "%@ %" << QStringList{"a"} << "a %";
    // Specifiers left over when the arguments run out stay visible in the text.
    QTest::newRow("too few arguments") << "%@ and %@" << QStringList{"one"} << "one and %@";
    // Inserted text is not scanned again. Replacing the first %@ repeatedly would put "b" into the
    // inserted "%@" and give "b %@".
    QTest::newRow("arguments are not formats") << "%@ %@" << QStringList{"%@", "b"} << "%@ b";
    QTest::newRow("no specifiers") << "Help" << QStringList{"x"} << "Help";
}

void TestLocalizedFormat::fillsSpecifiersInArgumentOrder()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(LocalizedFormat::format(text, arguments), expected);
}

void TestLocalizedFormat::menuTexts_data()
{
    QTest::addColumn<QString>("outlet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("open") << "btnOpenOnMenu"
                          << "Open…"
                          << "Open…";
    QTest::newRow("about") << "btnAboutApp"
                           << "About"
                           << "About BrushVeil";
    QTest::newRow("quit") << "btnQuitApp"
                          << "Quit"
                          << "Quit BrushVeil";
    QTest::newRow("help item") << "btnHelpApp"
                               << "Help"
                               << "BrushVeil Help";
    // Same text as the row above but another outlet: the name is added according to the entry, not
    // the text.
    QTest::newRow("help menu") << "menuHelp"
                               << "Help"
                               << "Help";
    QTest::newRow("recommended apps") << "btnRecommendedApps"
                                      << "Recommended Apps"
                                      << "Recommended Apps :-";
    QTest::newRow("window title") << "lblRecommendedTitle"
                                  << "Recommended Apps"
                                  << "Recommended Apps";
    // compose() treats the "(null)" of a missing key like any other text and still adds the name.
    QTest::newRow("missing key") << "btnAboutApp"
                                 << "(null)"
                                 << "(null) BrushVeil";
}

void TestLocalizedFormat::menuTexts()
{
    QFETCH(QString, outlet);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto entry =
        std::find_if(MenuTexts::entries.begin(), MenuTexts::entries.end(),
                     [&](const MenuTexts::Entry &e) { return outlet == QLatin1String(e.outlet); });
    // A failed QVERIFY returns from the test, so the end iterator is not dereferenced below.
    QVERIFY(entry != MenuTexts::entries.end());
    QCOMPARE(MenuTexts::compose(*entry, text, QStringLiteral("BrushVeil")), expected);
}

QTEST_GUILESS_MAIN(TestLocalizedFormat)
#include "tst_localizedformat.moc"
