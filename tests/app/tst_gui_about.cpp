/*
 * Drives the About box through the running editor and checks its texts, its help link and its
 * change of language. Each test gets its own launch from the fixture and shuts it down afterwards.
 * The box is opened by triggering the application's action, and URLs handed to the link opener are
 * collected in a list, so a test can tell whether one went out.
 */
#include "EditorFixture.h"
#include "app/AboutBox.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

class TestAbout : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Filled by the opener set in init(), which also empties it so that no test sees another's
    // URLs.
    QList<QUrl> opened;

    // Gives null when there is no box or its window is not exposed in time, so callers check the
    // result first. With the box already open it triggers the action again, which the tests use to
    // compare the two pointers.
    AboutBox *openAbout()
    {
        f.app->btnAboutApp->trigger();
        AboutBox *box = f.app->aboutBox();
        return box && QTest::qWaitForWindowExposed(box) ? box : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        opened.clear();
        f.app->setLinkOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup() { f.shutDown(); }

    void showsTheVersionAndTheLibrariesWithTheirLicences()
    {
        AboutBox *box = openAbout();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("About BrushVeil"));
        QCOMPARE(box->versionLabel()->text(), QString("Version 0.0.0"));
        const QString libraries = box->librariesLabel()->text();
        for (const char *expected :
             {"Qt", "LGPL-3.0-only", "Exiv2", "GPL-2.0-or-later", "libimagequant",
              "GPL-3.0-or-later", "libjpeg-turbo", "LibTIFF", "giflib", "MIT", "zlib", "Zlib"})
            QVERIFY2(libraries.contains(QLatin1String(expected)), expected);
        // Qt's version is the one the program runs with.
        QVERIFY(libraries.contains(QString::fromLatin1(qVersion())));
        // Opening it again brings the same box forward.
        QCOMPARE(openAbout(), box);
        // The equal pointers alone would not show a second box left under the window.
        QCOMPARE(f.window()->findChildren<AboutBox *>().size(), 1);
    }

    void theLinkOpensTheHelpPage()
    {
        AboutBox *box = openAbout();
        QVERIFY(box);
        QLabel *link = box->helpLink();
        // Near the left edge, where the text begins: the label may be wider than its text, and its
        // centre could then miss the link.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
        // The help that comes with the application, in its own window: no browser needed.
        QTRY_VERIFY(f.app->helpWindow() && f.app->helpWindow()->isVisible());
        QCOMPARE(f.app->helpWindow()->browser()->source(), f.app->links().homePage);
        QVERIFY(f.app->links().homePage.toString().endsWith("help/index.html"));
        QVERIFY(opened.isEmpty());
    }

    // Also when the language changes while the box is open.
    void speaksTheLanguageInUse()
    {
        AboutBox *box = openAbout();
        QVERIFY(box);
        for (QAction *language : f.app->languageActions()) {
            if (language->text() == QLatin1String("Deutsch"))
                language->trigger();
        }
        QVERIFY(box->helpLink()->text().contains(QString::fromUtf8("Hilfeseite öffnen")));
        QCOMPARE(openAbout(), box);
        QVERIFY(box->findChild<QPushButton *>("aboutOk"));
        // The box is as wide as its longest German text needs.
        const QLabel *heading = box->findChild<QLabel *>("aboutLibrariesTitle");
        QVERIFY(heading->width() >= heading->minimumSizeHint().width());
        box->findChild<QPushButton *>("aboutOk")->click();
        // Polled, since the box may go only after the click has been handled.
        QTRY_VERIFY(!f.app->aboutBox());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_gui_about.moc"
