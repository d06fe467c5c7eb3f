#include "EditorFixture.h"
#include "base/ResourcePaths.h"
#include "l10n/LanguageTables.h"
#include "l10n/PropertyListReader.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

namespace {
QString tableText(const QString &table, const QString &key)
{
    const auto dict = PropertyListReader::readStringDictionary(
        ResourcePaths::resourcePath(QStringLiteral("l10n/%1.plist").arg(table)));
    return dict ? dict->value(key) : QString();
}

QString menuTitle(AppDelegate *app, const char *name)
{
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

    void switchByTagChangesScreenTextsButNotMenus()
    {
        MainScreenVC *s = f.screen();
        const QString fileMenu = menuTitle(f.app.get(), "menuFile");
        QCOMPARE(s->txtAddPhoto->text(), f.app->getLocalizedStringForKey("DRAG_DROP_IMAGE"));
        f.app->languageActions().at(2)->trigger();
        QCOMPARE(s->txtAddPhoto->text(), tableText("BrushVeil_DE", "DRAG_DROP_IMAGE"));
        QCOMPARE(s->lblBlur->text(), tableText("BrushVeil_DE", "BLUR"));
        QCOMPARE(s->btnAddPhoto->toolTip(), tableText("BrushVeil_DE", "ADD_IMAGE"));
        QVERIFY(s->txtAddPhoto->text() != tableText("BrushVeil_EN", "DRAG_DROP_IMAGE"));
        // Menu titles keep the language they were given at start-up.
        QCOMPARE(menuTitle(f.app.get(), "menuFile"), fileMenu);
    }

    void actionButtonsGetTheirColouredLook()
    {
        MainScreenVC *s = f.screen();
        QCOMPARE(s->btnApply->tag(), 107);
        QVERIFY(s->btnApply->styleSheet().contains("rgba(75, 78, 190"));
        HoverButton untitled;
        untitled.setTag(107);
        MainScreenVC::setButtonsHighlightColor(&untitled);
        QVERIFY(untitled.styleSheet().isEmpty());
        const QString once = s->btnApply->styleSheet();
        MainScreenVC::setButtonsHighlightColor(s->btnApply);
        QCOMPARE(s->btnApply->styleSheet(), once);
    }

    void germanEnvironmentGivesGermanMenusAndTexts()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANGUAGE", "de");
        env.insert("LANG", "de_DE.UTF-8");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--german-child"});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    }
};

// Started again with a German environment: the editor must come up in German.
static int germanChild(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    prepareTestEnvironment();
    EditorFixture f;
    f.launch();
    const QString file = menuTitle(f.app.get(), "menuFile");
    const QString prompt = f.screen()->txtAddPhoto->text();
    const bool ok =
        file == tableText("BS_de", "FILE") && prompt == tableText("BS_de", "DRAG_DROP_IMAGE");
    if (!ok)
        qCritical("menu '%s', prompt '%s'", qPrintable(file), qPrintable(prompt));
    f.shutDown();
    return ok ? 0 : 1;
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--german-child") == 0)
            return germanChild(1, argv);
    }
    QApplication qtApp(argc, argv);
    TestTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_texts.moc"
