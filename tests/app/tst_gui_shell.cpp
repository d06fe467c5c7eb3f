/*
 * Drives a running editor's shell through the test fixture: window placement and resizing, the
 * menu bar, the open panel, closing, and the window's own buttons. init() launches an editor on
 * cleared settings before a test function or data row and cleanup() shuts it down, so the state in
 * f lasts for one run. Menu tests send mouse events to the real widgets and watch the action's
 * signal, while others trigger an action or call the controller directly. Notifications are
 * counted by observers on the shared center. Results that may come with later events are polled
 * with the QTRY macros.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "app/MainWindow.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "controls/IMGButton.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace NotificationNames;

class TestShell : public QObject
{
    Q_OBJECT
    EditorFixture f;

    // The count is read as soon as action() returns, so a post that needs the event loop is
    // counted only if the action runs the loop itself. The observer's callback refers to the local
    // count, so it must not run after this function has returned.
    int countPosts(const char *name, const std::function<void()> &action)
    {
        QObject context;
        int count = 0;
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &context,
                                                        [&](const QVariantMap &) { ++count; });
        action();
        return count;
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        // Cleared before the launch, so that the editor starts without values an earlier test left
        // in the settings.
        QSettings().clear();
        f.launch();
    }
    void cleanup() { f.shutDown(); }

    void placement_data()
    {
        QTest::addColumn<QSizeF>("visible");
        QTest::addColumn<QRectF>("frame");
        // Nine tenths of 800 x 480 would be 720 x 432, below 900 x 500 both ways, so the smaller
        // limit is used. The origin is still a twentieth of the screen, 40 and 24, and the frame
        // may reach past the screen's edge: 40 + 900 = 940.
        QTest::newRow("small screen: minimum wins") << QSizeF(800, 480) << QRectF(40, 24, 900, 500);
        // 2000 * 0.9 = 1800 and 1200 * 0.9 = 1080; the rest is split evenly, which gives the
        // margins (2000 - 1800) / 2 = 100 and (1200 - 1080) / 2 = 60.
        QTest::newRow("large screen: nine tenths")
            << QSizeF(2000, 1200) << QRectF(100, 60, 1800, 1080);
        // An empty size must still give a usable frame, at the origin.
        QTest::newRow("no screen") << QSizeF(0, 0) << QRectF(0, 0, 900, 500);
    }
    void placement()
    {
        QFETCH(QSizeF, visible);
        QFETCH(QRectF, frame);
        const WindowPlacement p = MainWinController::placementForVisibleSize(visible);
        // Compared in whole pixels, so a rounding error in the fractions does not matter.
        QCOMPARE(p.frame.toRect(), frame.toRect());
        QCOMPARE(p.minimumSize, QSizeF(MainWindow::kMinimumSize));
        // The maximum is the visible size as it stands, even where that is smaller than the frame,
        // as in the 800 x 480 and 0 x 0 rows.
        QCOMPARE(p.maximumSize, visible);
    }

    void placementIsAppliedToTheWindow()
    {
        // The override comes before placeWindow(), so the result does not depend on the display
        // the test runs on. The size expected is that of the large screen row above.
        f.controller()->setVisibleScreenSizeOverride(QSizeF(2000, 1200));
        f.controller()->placeWindow();
        QTRY_COMPARE(f.window()->size(), QSize(1800, 1080));
        QCOMPARE(f.window()->minimumSize(), MainWindow::kMinimumSize);
    }

    // Menus are compared by object name, which keeps the check apart from the language shown. Each
    // action in the bar must carry a menu, as its menu() is used without a check.
    void menuHasTheItemsAndLanguageTags()
    {
        QMenuBar *bar = f.app->mainMenu();
        QVERIFY(bar);
        QStringList menus;
        for (QAction *a : bar->actions())
            menus << a->menu()->objectName();
        QCOMPARE(menus, QStringList({"menuFile", "menuEdit", "menuView", "menuBrush",
                                     "menuLanguage", "menuHelp"}));
        QList<int> tags;
        // The tags equal the positions in the list, and chooseLanguage() counts on this when it
        // takes a tag as an index.
        for (QAction *a : f.app->languageActions())
            tags << a->data().toInt();
        QCOMPARE(tags, QList<int>({0, 1, 2, 3, 4}));
        QVERIFY(f.app->btnOpenOnMenu && f.app->btnDeleteOnMenu && f.app->btnSaveOnMenu &&
                f.app->btnSaveAsOnMenu);
    }

    // A press and a release on the item, as a plain click gives them, after a click on the
    // menu's title.
    void menuItemsAnswerAPlainClick_data()
    {
        // Both columns hold object names, not the texts on screen.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("File > Open") << "menuFile"
                                     << "btnOpenOnMenu";
        QTest::newRow("Help > About") << "menuHelp"
                                      << "btnAboutApp";
        QTest::newRow("View > Outline") << "menuView"
                                        << "actionShowOutline";
    }
    void menuItemsAnswerAPlainClick()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QMenuBar *bar = f.app->mainMenu();
        QMenu *opened = bar->findChild<QMenu *>(menu);
        QVERIFY(opened);
        // actionGeometry() is in the bar's own coordinates, which is what mouseClick() on the bar
        // expects.
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(opened->menuAction()).center());
        QTRY_VERIFY(opened->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(opened));
        QAction *action = opened->findChild<QAction *>(item);
        // findChild() sees only actions that are descendants of the menu. An action owned by
        // another object but added to this menu is found by walking the menu's action list.
        if (!action) {
            for (QAction *a : opened->actions())
                if (a->objectName() == item)
                    action = a;
        }
        QVERIFY(action);
        // Any item enabled, so that the click is answered whatever the screen shows.
        action->setEnabled(true);
        // The spy must exist before the click, or the signal would be missed.
        QSignalSpy triggered(action, &QAction::triggered);
        const QPoint at = opened->actionGeometry(action).center();
        // The pointer is moved first so that the menu makes this item its current one, as under a
        // real mouse.
        QTest::mouseMove(opened, at);
        QTest::mouseClick(opened, Qt::LeftButton, {}, at);
        // Exactly one: the press and the release together must not trigger the item twice.
        QTRY_COMPARE(triggered.count(), 1);
        QTRY_VERIFY(!opened->isVisible());
        // The item may have opened a dialog, such as a file panel; it is closed so that it does
        // not stay up after the test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != f.window() && w->isVisible() && qobject_cast<QDialog *>(w))
                w->close();
    }

    // Every title and item of the menu bar, by its place, in menu order; the languages' and
    // the applications' names, and the separators, are left out.
    QStringList menuTexts() const
    {
        QStringList texts;
        // A std::function, because the lambda calls itself for submenus. An entry reads "menuFile
        // > btnOpenOnMenu = " and then the item's text.
        const std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu,
                                                                       const QString &place) {
            texts << place + " = " + menu->title();
            for (QAction *a : menu->actions()) {
                if (a->isSeparator() || f.app->languageActions().contains(a) ||
                    f.app->recommendedAppItems.contains(a))
                    continue;
                // The submenu's title is added by the nested call, so it is not added here as
                // well.
                if (a->menu())
                    walk(a->menu(), place + " > " + a->menu()->objectName());
                else
                    texts << place + " > " + a->objectName() + " = " + a->text();
            }
        };
        for (QAction *a : f.app->mainMenu()->actions())
            walk(a->menu(), a->menu()->objectName());
        return texts;
    }
    // The language's item in the Language menu, with clicks on the title and the item.
    void chooseLanguage(int tag)
    {
        QMenuBar *bar = f.app->mainMenu();
        QMenu *menu = bar->findChild<QMenu *>("menuLanguage");
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The geometry is read once the menu is exposed, when its items have been laid out.
        const QPoint at = menu->actionGeometry(f.app->languageActions().at(tag)).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        QTRY_VERIFY(!menu->isVisible());
    }

    // A switch in the Language menu re-titles every menu and item at once, as a start in that
    // language shows them, and switching back gives the English ones again.
    void menusFollowALanguageSwitchAtOnce_data()
    {
        QTest::addColumn<int>("tag");
        // The numbers are tags, and so also the positions in languageActions().
        QTest::newRow("Deutsch") << 2;
        QTest::newRow("日本語") << 4;
    }
    void menusFollowALanguageSwitchAtOnce()
    {
        QFETCH(int, tag);
        const QStringList english = menuTexts();
        chooseLanguage(tag);
        const QStringList switched = menuTexts();
        // Both lists must be equally long, as the loop below compares them index by index.
        QCOMPARE(switched.size(), english.size());
        QStringList unchanged;
        // An entry holds its place and its text, and the place is made of object names, so two
        // equal entries mean that the text did not change.
        for (int i = 0; i < english.size(); ++i)
            if (switched.at(i) == english.at(i))
                unchanged << english.at(i);
        QVERIFY2(unchanged.isEmpty(), qPrintable("not translated: " + unchanged.join(", ")));

        f.shutDown();
        // Raised just for this launch, which must come up in the language chosen before; lowered
        // at once so that later launches are not affected.
        f.keepRemembered = true;
        f.launch();
        f.keepRemembered = false;
        QCOMPARE(menuTexts(), switched);
        chooseLanguage(0);
        QCOMPARE(menuTexts(), english);
    }

    void openRecentEntryAnswersAPlainClick()
    {
        QTemporaryDir dir;
        const QString photo = writeTestPhoto(dir.filePath("recent.png"), {400, 300}, "PNG");
        f.screen()->photoDraggedWithPath(photo);
        // The menu is opened only after the document has taken the photo, since the entry looked
        // for below belongs to that photo.
        QTRY_COMPARE(f.screen()->document()->photoPath(), photo);
        QMenuBar *bar = f.app->mainMenu();
        QMenu *file = bar->findChild<QMenu *>("menuFile");
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(file->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QMenu *recent = file->findChild<QMenu *>("menuOpenRecent");
        QVERIFY(recent);
        // Resting on the submenu's item opens it.
        QTest::mouseMove(file, file->actionGeometry(recent->menuAction()).center());
        QTRY_VERIFY(recent->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(recent));
        QAction *entry = recent->findChild<QAction *>("recentFile");
        // The entry carries the absolute path as its data. The pointer is tested first, so a
        // missing entry fails the check instead of crashing.
        QVERIFY(entry && entry->data().toString() == QFileInfo(photo).absoluteFilePath());
        QSignalSpy triggered(entry, &QAction::triggered);
        const QPoint at = recent->actionGeometry(entry).center();
        QTest::mouseMove(recent, at);
        QTest::mouseClick(recent, Qt::LeftButton, {}, at);
        QTRY_COMPARE(triggered.count(), 1);
    }

    void saveAndSaveAsPostTheSameNotification()
    {
        // trigger() runs the slots directly connected to the action before it returns, so the post
        // falls within the time countPosts() watches.
        QCOMPARE(countPosts(notificationSavePhotoFromMenuTapped,
                            [&] { f.app->btnSaveOnMenu->trigger(); }),
                 1);
        QCOMPARE(countPosts(notificationSavePhotoFromMenuTapped,
                            [&] { f.app->btnSaveAsOnMenu->trigger(); }),
                 1);
    }

    void openFromMenuOpensTheWindowModalPanel()
    {
        f.app->btnOpenOnMenu->trigger();
        QFileDialog *panel = nullptr;
        // The panel is looked up anew on each try, and the null test guards isVisible() until it
        // exists.
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("openPanel")) &&
                    panel->isVisible());
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(panel->nameFilters().first().contains("*.jpeg"));
        panel->reject();
    }

    void closeFromMenuEndsTheApplicationWithNoRecommendations()
    {
        f.app->btnDeleteOnMenu->trigger();
        QTRY_COMPARE(f.terminations, 1);
        QVERIFY(!f.window()->isVisible());
    }

    void closingAnotherWindowOnlyLogs()
    {
        QDialog dialog(f.window());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Announced before the close, as the message is expected from there on; the test also
        // fails if it does not come. The text ends in the class name of the closed window.
        QTest::ignoreMessage(QtInfoMsg, "closing Window Class QDialog");
        dialog.close();
        // Gives a late termination time to show up before the count is compared with zero.
        QTest::qWait(50);
        QCOMPARE(f.terminations, 0);
        QVERIFY(f.window()->isVisible());
    }

    void resizeAndFullScreenPostTheirNotifications()
    {
        // At least one, since a single resize may reach the window in several steps. The events
        // are processed inside the action because countPosts() stops counting when it returns.
        QCOMPARE(countPosts(notificationWindowResized,
                            [&] {
                                f.window()->resize(f.window()->width() + 40, f.window()->height());
                                QCoreApplication::processEvents();
                            }) >= 1,
                 true);
        QObject context;
        int ends = 0;
        NotificationCenter::defaultCenter().addObserver(notificationWindowEndResizing, &context,
                                                        [&](const QVariantMap &) { ++ends; });
        // The handlers are called directly, so the test needs no window manager that grants full
        // screen. One end for each call makes two.
        f.controller()->windowDidEnterFullScreen();
        f.controller()->windowDidExitFullScreen();
        QCOMPARE(ends, 2);
        // The end of a burst of resize steps counts as the end of a live resize.
        f.window()->resize(f.window()->width() + 40, f.window()->height());
        // The third end comes some time after the last resize step, hence the polling.
        QTRY_VERIFY(ends >= 3);
    }

    void zoomWhileComputingOnlyKeepsTheButtonOn()
    {
        MainScreenVC *s = f.screen();
        QTemporaryDir dir;
        s->photoDraggedWithPath(writeTestPhoto(dir.filePath("zoom.png"), {800, 600}, "PNG"));
        // Taken before the button is pressed, to show that the size stays as it is while the
        // algorithm runs.
        const QSize before = f.window()->size();
        // A preview asked for now computes while the zoom button is pressed.
        s->applyCustomEnhanceFilterOnPreviewImage();
        QVERIFY(s->isRunningAlgorithm());
        s->windowButtons()->zoom(part<IMGButton>(s, "btnZoomWindow"));
        QVERIFY(part<IMGButton>(s, "btnZoomWindow")->isChecked());
        QTest::qWait(100);
        QCOMPARE(f.window()->size(), before);
        QVERIFY(!f.window()->isMaximized());
    }

    // One image name per button is checked, each for a different state: normal, pressed and
    // hovered. The window is frameless, so these buttons stand in for those of a system title bar.
    void ownWindowButtonsHaveTheirImages()
    {
        MainScreenVC *s = f.screen();
        QCOMPARE(part<IMGButton>(s, "btnCloseWindow")->imgOffState_En(), QString("close-normal"));
        QCOMPARE(part<IMGButton>(s, "btnMinimizeWindow")->imgOnState_En(), QString("min-press"));
        QCOMPARE(part<IMGButton>(s, "btnZoomWindow")->imgMouseHover(), QString("max-hover"));
        QVERIFY(f.window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    }
};

QTEST_MAIN(TestShell)
#include "tst_gui_shell.moc"
