/*
 * Launches the application with prepared settings and checks the rate alert that is due at the
 * seventh launch, the effect of each answer, and where the Help menu and F1 lead. Addresses go to
 * a recording opener, and its succeeds flag lets a test play a desktop that can't open them. The
 * launch count, the answered version and the opt-out all live in QSettings, which is emptied
 * before each test and survives a relaunch within one. A test therefore writes its settings before
 * it calls launch.
 */
#include "EditorFixture.h"
#include "base/ResourcePaths.h"
#include "engage/HelpWindow.h"
#include "engage/PromptPolicy.h"
#include "engage/RecommendedApps.h"
#include "l10n/PropertyListReader.h"
#include "screen/RememberedSettings.h"
#include "support/RecordingOpener.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

// The launch-time rate alert and its answers, and the Help menu's links.
class TestRatePromptWindows : public QObject
{
    Q_OBJECT
    EditorFixture f;
    RecordingOpener desktop;

    // Gives the application no folders to search, so the installed programs of the machine play no
    // part.
    void launch()
    {
        f.launch([this](AppDelegate &app) {
            app.setApplicationFolders(QStringList{});
            app.setLinkOpener(desktop.opener());
        });
    }
    // Waits until the alert is visible and exposed. The checks sit in a lambda because they return
    // without a value; after a failure the function still returns, possibly with null, so callers
    // check the pointer again.
    QMessageBox *waitForAlert()
    {
        QMessageBox *alert = nullptr;
        [&] {
            QTRY_VERIFY((alert = f.app->rateAlert()) && alert->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(alert));
        }();
        return alert;
    }
    // Finds the failure message by its object name among the children of the main window. As
    // above, the result can be null.
    QMessageBox *waitForLinkAlert()
    {
        QMessageBox *box = nullptr;
        [&] {
            QTRY_VERIFY((box = f.window()->findChild<QMessageBox *>("linkNotOpenedAlert")) &&
                        box->isVisible());
        }();
        return box;
    }
    QString version() const { return QCoreApplication::applicationVersion(); }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        QSettings().clear();
        QSettings().setValue("notShowTipsWindow", true);
        desktop.reset();
    }
    void cleanup()
    {
        f.shutDown();
        PromptPolicy::setPromptsAllowed(std::nullopt);
    }

    // Lets the stored count build up over real launches instead of presetting it. Shutting down
    // between them must not lose the count, and the seventh launch sets it back to 0, so a new
    // round starts.
    void alertComesAtTheSeventhLaunch()
    {
        PromptPolicy::setPromptsAllowed(true);
        for (int launch = 1; launch <= 6; ++launch) {
            // The loop variable hides the member function of the same name, hence this->.
            this->launch();
            QVERIFY2(!f.app->isRateAlertScheduled(), qPrintable(QString::number(launch)));
            f.shutDown();
        }
        launch();
        QVERIFY(f.app->isRateAlertScheduled());
        QMessageBox *alert = waitForAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(alert->parentWidget(), f.window());
        QCOMPARE(alert->text(), QString("Rate Us"));
        QCOMPARE(alert->informativeText(),
                 QString("If you enjoy using our app, would you like to rate us on app store?"));
        // No is the default button, so the Return key further down can't lead to the store page.
        QCOMPARE(alert->defaultButton()->text(), QString("No"));
        QCOMPARE(alert->buttons().size(), 2);
        QCOMPARE(QSettings().value("appOpenedCount").toInt(), 0);
        // Return declines; the store page takes a deliberate choice.
        QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : static_cast<QWidget *>(alert),
                        Qt::Key_Return);
        // Closing the alert must also clear the pointer the application keeps, or the alert would
        // seem to be still open.
        QTRY_VERIFY(!f.app->rateAlert());
        QVERIFY(desktop.opened.isEmpty());
    }

    // The alert speaks the language the user chose, from its table (the one a start picks).
    void alertSpeaksTheUsersLanguage_data()
    {
        QTest::addColumn<int>("languageTag");
        QTest::addColumn<QString>("table");
        QTest::newRow("French") << 1 << "BrushVeil_FR";
        QTest::newRow("German") << 2 << "BrushVeil_DE";
        QTest::newRow("Chinese") << 3 << "BrushVeil_CN";
        QTest::newRow("Japanese") << 4 << "BrushVeil_JA";
    }
    // Takes the expected texts from the same table the application loads, so a reworded
    // translation needs no change here.
    void alertSpeaksTheUsersLanguage()
    {
        QFETCH(int, languageTag);
        QFETCH(QString, table);
        const auto dict = PropertyListReader::readStringDictionary(
            ResourcePaths::resourcePath(QStringLiteral("l10n/%1.plist").arg(table)));
        QVERIFY(dict);
        const auto said = [&](const char *key) { return dict->value(QLatin1String(key)); };
        PromptPolicy::setPromptsAllowed(true);
        // With six launches already counted, the next one is the seventh and brings the alert.
        QSettings().setValue("appOpenedCount", 6);
        RememberedSettings::forget();
        // Stored after the forget, which would drop it, and before the launch, which picks the
        // language.
        RememberedSettings::setValue(RememberedSettings::kLanguage, languageTag);
        // Raised just for this launch and lowered right after it. The fixture is a member shared
        // by all rows and tests, so a flag left on would reach the later ones.
        f.keepRemembered = true;
        launch();
        f.keepRemembered = false;
        QMessageBox *alert = waitForAlert();
        QVERIFY(alert);
        // Guards the comparisons below: two empty texts would match, and so would an English
        // message in a table that was never translated.
        QVERIFY(!said("RATEUS_TITLE").isEmpty());
        QVERIFY(said("RATEUS_MSG") !=
                QLatin1String("If you enjoy using our app, would you like to rate "
                              "us on app store?"));
        QCOMPARE(alert->windowTitle(), said("RATEUS_TITLE"));
        QCOMPARE(alert->text(), said("RATEUS_TITLE"));
        QCOMPARE(alert->informativeText(), said("RATEUS_MSG"));
        QCOMPARE(alert->findChild<QPushButton *>("alertYes")->text(), said("YES"));
        QCOMPARE(alert->findChild<QPushButton *>("alertNo")->text(), said("NO"));
        QCOMPARE(alert->defaultButton(), alert->findChild<QPushButton *>("alertNo"));
        QCOMPARE(alert->checkBox()->text(), said("DONT_REMIND_AGAIN"));
        QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : static_cast<QWidget *>(alert),
                        Qt::Key_Escape);
        QTRY_VERIFY(!f.app->rateAlert());
        QVERIFY(desktop.opened.isEmpty());
    }

    // Only a Yes that opens nothing counts as unanswered. For the two No rows the opener's result
    // doesn't matter, as it is never called.
    void answers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("dontRemind");
        QTest::addColumn<bool>("answered");
        QTest::newRow("NO") << "alertNo" << true << false << true;
        QTest::newRow("YES, the page opened") << "alertYes" << true << false << true;
        QTest::newRow("YES, nothing opened") << "alertYes" << false << false << false;
        QTest::newRow("NO, don't remind me") << "alertNo" << true << true << true;
    }
    void answers()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        QFETCH(bool, dontRemind);
        QFETCH(bool, answered);
        PromptPolicy::setPromptsAllowed(true);
        desktop.succeeds = opens;
        QSettings().setValue("appOpenedCount", 6);
        launch();
        QMessageBox *alert = waitForAlert();
        QVERIFY(alert);
        // Set before the button is clicked, since the click closes the alert and the box goes with
        // it.
        alert->checkBox()->setChecked(dontRemind);
        QTest::mouseClick(alert->findChild<QPushButton *>(button), Qt::LeftButton);
        QTRY_VERIFY(!f.app->rateAlert());

        const bool yes = button == "alertYes";
        QCOMPARE(desktop.opened, yes ? QList<QUrl>{f.app->links().ownStorePage()} : QList<QUrl>{});
        // A counted answer stores the running version, whether it was Yes or No. Without one the
        // entry stays unset and reads as empty.
        QCOMPARE(QSettings().value("appVersion").toString(), answered ? version() : QString());
        // Follows the check box alone, independent of the button pressed.
        QCOMPARE(QSettings().value("notShowRatePrompts").toBool(), dontRemind);
        if (yes && !opens) {
            // Nothing opened the page: the user is told, and the alert comes again.
            QMessageBox *box = waitForLinkAlert();
            QVERIFY(box);
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            QVERIFY(box->text().contains("appstream:org.brushveil.BrushVeil"));
            box->close();
        }
    }

    void noAlertWhenTurnedOffOrInATestRun()
    {
        QSettings().setValue("appOpenedCount", 6);
        launch();
        // Due, but this is a test run: asked directly, the alert still stays away.
        QVERIFY(f.app->isRateAlertScheduled());
        f.app->showAlertForRateApp();
        QVERIFY(!f.app->rateAlert());

        // Lifts the first obstacle, so the call below puts the stored opt-out to the test.
        PromptPolicy::setPromptsAllowed(true);
        QSettings().setValue("notShowRatePrompts", true);
        f.app->showAlertForRateApp();
        QVERIFY(!f.app->rateAlert());
    }

    void helpItems_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>(
            "appName"); // "-" for this app's page (Help: f1ShowsTheBuiltInHelp)
        QTest::newRow("2: this application's page") << 2 << "-";
        // Takes the cases from the application's own table, so a new row with a menu tag is
        // covered without a change here. Rows with a negative tag have no menu item and are left
        // out.
        for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable)
            if (row.helpTag >= 0)
                QTest::newRow(qPrintable(QString("%1: %2").arg(row.helpTag).arg(row.appName)))
                    << row.helpTag << QString::fromUtf8(row.appName);
    }
    void helpItems()
    {
        QFETCH(int, tag);
        QFETCH(QString, appName);
        launch();
        QAction *item = nullptr;
        for (QAction *action : f.app->mainMenu()->findChild<QMenu *>("menuHelp")->actions())
            if (action->isEnabled() && action->data().isValid() && action->data().toInt() == tag)
                item = action;
        QVERIFY(item);
        item->trigger();
        const QUrl expected =
            appName == "-" ? f.app->links().ownStorePage() : f.app->links().app(appName).url;
        QVERIFY(expected.isValid());
        QCOMPARE(desktop.opened, QList<QUrl>{expected});
        // Visiting a page from the menu is not an answer to the rate question, so no version may
        // be stored.
        QVERIFY(QSettings().value("appVersion").toString().isEmpty());
    }

    // F1 shows the help that comes with the application in a window of its own, without any
    // browser; F1 again brings the same window back, and Escape closes it.
    void f1ShowsTheBuiltInHelp()
    {
        // If F1 turned to the desktop after all, the address would be recorded and the failure
        // reported; both are checked to be absent below.
        desktop.succeeds = false;
        launch();
        QVERIFY(f.app->links().homePage.isLocalFile());
        f.key(Qt::Key_F1);
        HelpWindow *help = nullptr;
        QTRY_VERIFY((help = f.app->helpWindow()) && help->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QCOMPARE(help->windowTitle(), QString("BrushVeil help"));
        QVERIFY(help->browser()->toPlainText().contains("Paint over the regions to blur"));
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(!f.window()->findChild<QMessageBox *>("linkNotOpenedAlert"));
        f.key(Qt::Key_F1);
        QCOMPARE(f.app->helpWindow(), help);
        // Counts the children as well, because a second window could exist while the application
        // still returns the first.
        QCOMPARE(f.window()->findChildren<HelpWindow *>().size(), 1);
        // Its button follows a language switch.
        f.app->languageActions().at(2)->trigger();
        QCOMPARE(help->findChild<QPushButton *>("btnCloseHelp")->text(),
                 f.app->getLocalizedStringForKey("DELETE"));
        // Compares with the German word itself. The check before it would also pass if both sides
        // had stayed in the old language.
        QCOMPARE(f.app->getLocalizedStringForKey("DELETE"), QString::fromUtf8("Schließen"));
        // Sent to the text browser inside the window, so Escape has to find its way from there to
        // the window.
        QTest::keyClick(help->browser(), Qt::Key_Escape);
        QTRY_VERIFY(!f.app->helpWindow());
    }

    // A web page named as the help goes to the desktop; when nothing opens it, or the help's
    // own page is missing, the user is told.
    void helpElsewhereOpensOnTheDesktopOrIsReported_data()
    {
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<bool>("opens");
        QTest::newRow("web page, opened") << QUrl("https://brushveil.example/help") << true;
        QTest::newRow("web page, no browser") << QUrl("https://brushveil.example/help") << false;
        QTest::newRow("own page missing") << QUrl::fromLocalFile("/nonexistent/help.html") << false;
    }
    // The same path serves all three cases: a missing help file is passed to the opener just like
    // a web address, and fails there.
    void helpElsewhereOpensOnTheDesktopOrIsReported()
    {
        QFETCH(QUrl, page);
        QFETCH(bool, opens);
        desktop.succeeds = opens;
        launch();
        // Changes one address in a copy and hands the whole set back, so the other links stay as
        // launched. This has to happen before F1 is pressed.
        EngageLinks links = f.app->links();
        links.homePage = page;
        f.app->setLinks(links);
        f.key(Qt::Key_F1);
        QCOMPARE(desktop.opened, QList<QUrl>{page});
        // Either no help window was made or it stays hidden; both count as not shown.
        QVERIFY(!f.app->helpWindow() || !f.app->helpWindow()->isVisible());
        if (opens)
            return;
        QMessageBox *box = waitForLinkAlert();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QVERIFY(box->text().contains(page.toDisplayString()));
        box->close();
    }

    void anUnknownHelpTagOpensNothing()
    {
        launch();
        // A stand-alone action, passed straight to the handler, carries a tag that no menu item
        // needs to have.
        QAction eight;
        eight.setData(8);
        f.app->helpMenuItemTapped(&eight);
        QVERIFY(desktop.opened.isEmpty());
    }
};

QTEST_MAIN(TestRatePromptWindows)
#include "tst_gui_rateprompt.moc"
