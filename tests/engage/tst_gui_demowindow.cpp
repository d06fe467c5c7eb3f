#include "EditorFixture.h"
#include "engage/DemoAnimation.h"
#include "engage/DemoWindow.h"
#include "engage/PromptPolicy.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

// The tips window: laid out without overlap in every language, centred over the main window and
// following it, and shown at start-up until its check box is turned off.
class TestDemoWindow : public QObject
{
    Q_OBJECT
    EditorFixture f;

    DemoWindow *openTips()
    {
        f.app->btnTipsApp->trigger();
        DemoWindow *demo = nullptr;
        [&] {
            QTRY_VERIFY((demo = f.window()->findChild<DemoWindow *>("demoWin")) &&
                        demo->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(demo));
        }();
        return demo;
    }
    static QPoint centre(const QWidget *w) { return w->frameGeometry().center(); }
    // Zero-time calls run in the order they were made: this one runs after any made before.
    static void runPendingCalls()
    {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QTRY_VERIFY(ran);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { QSettings().clear(); }
    void cleanup()
    {
        f.shutDown();
        PromptPolicy::setPromptsAllowed(std::nullopt);
    }

    void textNeverCoversTheAnimation_data()
    {
        QTest::addColumn<int>("languageTag");
        for (int tag = 0; tag < 5; ++tag)
            QTest::newRow(qPrintable(QString("language %1").arg(tag))) << tag;
    }
    void textNeverCoversTheAnimation()
    {
        QFETCH(int, languageTag);
        f.launch();
        f.app->btnSetLanguageAction(f.app->languageActions().at(languageTag));
        DemoWindow *demo = openTips();
        QCOMPARE(demo->lblDemoMsg->text(), f.app->getLocalizedStringForKey("ID_ALERT_DEMO_MSG"));
        const QRect picture = demo->imgGifDemo->geometry();
        const QRect text = demo->lblDemoMsg->geometry();
        QCOMPARE(picture.size(), DemoAnimation::kSize);
        QVERIFY(text.top() > picture.bottom());
        // All of the wrapped message fits, and so do the controls below it.
        QVERIFY(text.height() >= demo->lblDemoMsg->heightForWidth(text.width()));
        QVERIFY(demo->btnCheckShowTipsAgain->geometry().top() > text.bottom());
        QVERIFY(demo->rect().contains(demo->btnLaunchApp->geometry()));
        QVERIFY(demo->rect().contains(demo->btnCheckShowTipsAgain->geometry()));
        // It plays by itself.
        const int first = demo->imgGifDemo->currentFrame();
        QTRY_VERIFY(demo->imgGifDemo->currentFrame() != first);
    }

    // The tips window takes the keyboard when it opens: OK has the focus and shares the Tab
    // order with the check box; Return or Enter presses OK, Escape closes the window.
    void answersTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void answersTheKeyboard()
    {
        QFETCH(int, key);
        f.launch();
        DemoWindow *demo = openTips();
        QTRY_VERIFY(demo->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), demo->btnLaunchApp.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), demo->btnCheckShowTipsAgain.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), demo->btnLaunchApp.data());
        // From the check box as well: the window, not only its button, takes the keys.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), demo->btnCheckShowTipsAgain.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!demo->btnCheckShowTipsAgain->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!f.window()->findChild<DemoWindow *>("demoWin"));
        // Return and Enter are OK, which keeps the box's choice; Escape leaves it.
        QCOMPARE(QSettings().value("notShowTipsWindow").toBool(), key != Qt::Key_Escape);
    }

    void staysCentredOverTheMainWindow()
    {
        f.launch();
        f.window()->move(60, 40);
        QTRY_COMPARE(f.window()->pos(), QPoint(60, 40));
        DemoWindow *demo = openTips();
        QTRY_VERIFY((centre(demo) - centre(f.window())).manhattanLength() <= 2);
        f.window()->move(260, 150);
        QTRY_VERIFY((centre(demo) - centre(f.window())).manhattanLength() <= 2);
        f.window()->resize(f.window()->width() + 100, f.window()->height() + 60);
        QTRY_VERIFY((centre(demo) - centre(f.window())).manhattanLength() <= 2);
    }

    void shownAtStartUpUntilTheBoxIsTurnedOff()
    {
        PromptPolicy::setPromptsAllowed(true);
        f.launch();
        DemoWindow *demo = nullptr;
        QTRY_VERIFY((demo = f.window()->findChild<DemoWindow *>("demoWin")) && demo->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(demo));
        QVERIFY(demo->btnCheckShowTipsAgain->isChecked());
        demo->btnCheckShowTipsAgain->setChecked(false);
        QTest::mouseClick(demo->btnLaunchApp, Qt::LeftButton);
        QTRY_VERIFY(!f.window()->findChild<DemoWindow *>("demoWin"));
        QVERIFY(QSettings().value("notShowTipsWindow").toBool());

        f.shutDown();
        f.launch();
        runPendingCalls();
        QVERIFY(!f.window()->findChild<DemoWindow *>("demoWin"));

        // Asked for from the menu it still opens, showing the choice; turning it on again
        // brings it back at start-up.
        demo = openTips();
        QVERIFY(!demo->btnCheckShowTipsAgain->isChecked());
        demo->btnCheckShowTipsAgain->setChecked(true);
        QTest::mouseClick(demo->btnLaunchApp, Qt::LeftButton);
        QVERIFY(!QSettings().value("notShowTipsWindow").toBool());
    }

    void notShownAtStartUpInATestRun()
    {
        f.launch();
        runPendingCalls();
        QVERIFY(!f.window()->findChild<DemoWindow *>("demoWin"));
    }
};

QTEST_MAIN(TestDemoWindow)
#include "tst_gui_demowindow.moc"
