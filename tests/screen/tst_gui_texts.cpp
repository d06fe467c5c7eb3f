/*
 * Checks that the screen's texts, tooltips and menus follow the chosen language, and that the
 * action buttons keep their look when texts are restyled. Expected texts are read straight from
 * the language tables by tableText and compared with what the widgets show. Each test gets a
 * freshly launched editor, so a language switched in one does not carry into the next. The
 * start-up language needs a new process: the program runs itself again with a flag, and main sends
 * that run to germanChild instead of the test runner.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "base/ResourcePaths.h"
#include "l10n/LanguageTables.h"
#include "l10n/PropertyListReader.h"
#include "screen/SettingsPanel.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>

namespace {
QString tableText(const QString &table, const QString &key)
{
    const auto dict = PropertyListReader::readStringDictionary(
        ResourcePaths::resourcePath(QStringLiteral("l10n/%1.plist").arg(table)));
    // A table that cannot be read gives a null string, not a failure, so a mistyped table name
    // shows up as a comparison with empty text.
    return dict ? dict->value(key) : QString();
}

QString menuTitle(AppDelegate *app, const char *name)
{
    // Looked up by object name, so the menu is still found after its title has been translated.
    // The name must exist, as the result is used unchecked.
    return app->mainMenu()->findChild<QMenu *>(QString::fromLatin1(name))->title();
}
} // namespace

class TestTexts : public QObject
{
    Q_OBJECT
    EditorFixture f;

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { f.launch(); }
    void cleanup() { f.shutDown(); }

    void switchByTagChangesScreenTextsAndMenus()
    {
        MainScreenVC *s = f.screen();
        QCOMPARE(part<QLabel>(s, "txtAddPhoto")->text(),
                 f.app->getLocalizedStringForKey("DRAG_DROP_IMAGE"));
        f.app->languageActions().at(2)->trigger();
        QCOMPARE(part<QLabel>(s, "txtAddPhoto")->text(),
                 tableText("BrushVeil_DE", "DRAG_DROP_IMAGE"));
        QCOMPARE(part<QLabel>(s, "lblBlur")->text(), tableText("BrushVeil_DE", "BLUR"));
        QCOMPARE(part<IMGButton>(s, "btnAddPhoto")->toolTip(),
                 tableText("BrushVeil_DE", "ADD_IMAGE"));
        QCOMPARE(s->settingsPanel()->haloFreeBox()->text(), tableText("BrushVeil_DE", "HALO_FREE"));
        QCOMPARE(s->settingsPanel()->haloFreeBox()->toolTip(),
                 tableText("BrushVeil_DE", "HALO_FREE_HINT"));
        // Without this, a German table that repeated the English text would let the comparison
        // above pass on a screen that never switched. It also fails if both tables came back
        // empty.
        QVERIFY(part<QLabel>(s, "txtAddPhoto")->text() !=
                tableText("BrushVeil_EN", "DRAG_DROP_IMAGE"));
        // The menus follow at once (all of them: app_tst_gui_shell).
        QCOMPARE(menuTitle(f.app.get(), "menuFile"), tableText("BrushVeil_DE", "FILE"));
    }

    void actionButtonsGetTheirColouredLook()
    {
        MainScreenVC *s = f.screen();
        const QColor highlight = QColor::fromRgbF(75 / 255.0f, 78 / 255.0f, 190 / 255.0f, 0.8f);
        for (HoverButton *b :
             {part<HoverButton>(s, "btnApply"), part<HoverButton>(s, "btnReset")}) {
            QCOMPARE(b->tag(), 107);
            QVERIFY(b->wantsLayer());
            QVERIFY(b->icon().isNull());
            QCOMPARE(b->layerCornerRadius(), 4.0);
            // The texts' restyling came last: the highlight colour until the mouse passes.
            QCOMPARE(b->layerBackgroundColor(), highlight);
        }
        // Twice looks as once.
        const QImage once = part<HoverButton>(s, "btnApply")->grab().toImage();
        // Launching has already styled this button, so a further pass that added to the look
        // instead of setting it would change the grabbed picture.
        MainScreenVC::setButtonsHighlightColor(part<HoverButton>(s, "btnApply"));
        QCOMPARE(part<HoverButton>(s, "btnApply")->grab().toImage(), once);
    }

    void highlightColourLeavesUntitledAndOtherButtonsAlone_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tag");
        // Each row breaks one of the two conditions for the colour: the first has tag 107 but no
        // title, the second a title but tag 3.
        QTest::newRow("coloured, no title") << "" << 107;
        QTest::newRow("another tag") << "Reset" << 3;
    }
    void highlightColourLeavesUntitledAndOtherButtonsAlone()
    {
        QFETCH(QString, title);
        QFETCH(int, tag);
        HoverButton button;
        button.setText(title);
        button.setTag(tag);
        // Styled buttons lose their icon, so this one is given an icon whose survival shows that
        // the call left the button alone.
        button.setIcon(QIcon(QPixmap(8, 8)));
        MainScreenVC::setButtonsHighlightColor(&button);
        QVERIFY(!button.wantsLayer());
        QVERIFY(!button.layerBackgroundColor().isValid());
        QVERIFY(!button.icon().isNull());
        QCOMPARE(button.text(), title);
    }

    void textsReachTheWindowsOfTheScreen()
    {
        // The tips window is the screen's, beside its view: its message follows the language.
        f.screen()->addDemoWindow();
        QLabel *message = nullptr;
        // The assignment inside the condition repeats the search until the label turns up, and
        // leaves the pointer set for the lines below.
        QTRY_VERIFY((message = f.window()->findChild<QLabel *>("lblDemoMsg")));
        f.app->languageActions().at(2)->trigger();
        QCOMPARE(message->text(), tableText("BrushVeil_DE", "ID_ALERT_DEMO_MSG"));
        // Switching back shows that the open window follows every change, not just the first.
        f.app->languageActions().at(0)->trigger();
        QCOMPARE(message->text(), tableText("BrushVeil_EN", "ID_ALERT_DEMO_MSG"));
    }

    void germanEnvironmentGivesGermanMenusAndTexts()
    {
        QProcess child;
        // Starting from the full environment keeps what the child needs to run, such as its
        // display settings; just the language variables are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LANGUAGE goes before LANG when message languages are chosen, so an inherited value could
        // win if LANG alone were set.
        env.insert("LANGUAGE", "de");
        env.insert("LANG", "de_DE.UTF-8");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--german-child"});
        // False if the child does not start or takes longer than 60 seconds, so the exit code is
        // read only after it has ended.
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    }
};

// Started again with a German environment: the editor must come up in German.
static int germanChild(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    // No test runner calls initTestCase, init or cleanup in this process, so preparing, launching
    // and shutting down are done by hand, in that order.
    prepareTestEnvironment();
    EditorFixture f;
    f.launch();
    const QString file = menuTitle(f.app.get(), "menuFile");
    const QString prompt = part<QLabel>(f.screen(), "txtAddPhoto")->text();
    const bool ok =
        file == tableText("BS_de", "FILE") && prompt == tableText("BS_de", "DRAG_DROP_IMAGE");
    // Goes to standard error, which the parent reads to explain a non-zero exit code.
    if (!ok)
        qCritical("menu '%s', prompt '%s'", qPrintable(file), qPrintable(prompt));
    f.shutDown();
    return ok ? 0 : 1;
}

int main(int argc, char **argv)
{
    // The flag is looked for before the QApplication below exists, because germanChild creates its
    // own and a process may have only one. It also keeps the flag from qExec, which would reject
    // it as an unknown option.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--german-child") == 0)
            return germanChild(1, argv);
    }
    QApplication qtApp(argc, argv);
    TestTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_texts.moc"
