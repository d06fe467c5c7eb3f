/*
 * Checks the recommendations window in two settings: in a launched application, where closing the
 * main window either shows it or ends the application, and standing alone with three made-up rows.
 * Both settings hand the window the same recording opener, so a clicked link ends up in a list the
 * test can read. Settings and recorder are emptied before each test, and the application and the
 * prompt policy are put back afterwards. Tests that close the main window set the policy first,
 * because the outcome depends on it.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "engage/PageDots.h"
#include "engage/PromotionWindow.h"
#include "engage/PromptPolicy.h"
#include "engage/RecommendedApps.h"
#include "support/RecordingOpener.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

// The recommendations window: its pages, its dots, its links, and the closing of the main
// window that shows it or ends the application.
class TestPromotion : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Holds the made-up application folders. It lives as long as the test object, so folders from
    // earlier tests are still there when a later one runs.
    QTemporaryDir tmp;
    RecordingOpener desktop;

    // Makes a folder with one desktop entry file per name and returns its path. The contents are
    // the same for each entry, so only the file name tells them apart: "Hugin" in "apps2" becomes
    // apps2/Hugin.desktop.
    QString applicationsFolder(const QString &name, const QStringList &entries)
    {
        const QString dir = tmp.filePath(name);
        QDir().mkpath(dir);
        for (const QString &entry : entries) {
            QFile file(dir + "/" + entry + ".desktop");
            if (file.open(QIODevice::WriteOnly))
                file.write("[Desktop Entry]\nType=Application\nName=x\nExec=x\n");
        }
        return dir;
    }
    // Launches the application with a search folder of its own, so what is really installed on the
    // machine has no say in which rows are offered. An empty list still gives an existing, empty
    // folder.
    void launchWith(const QStringList &installed)
    {
        // Counting up before use gives apps1, apps2 and so on. A reused name would bring back the
        // entries of an earlier launch.
        const QString folder = applicationsFolder(QString("apps%1").arg(++m_folders), installed);
        f.launch([&](AppDelegate &app) {
            app.setApplicationFolders(QStringList{folder});
            app.setLinkOpener(desktop.opener());
        });
    }
    // Rows with the keys the window reads. Name, description and address differ per row, so a test
    // can tell from the label or the opened address which row is current; the logo is the same for
    // all three.
    static QList<QVariantMap> threeRows()
    {
        QList<QVariantMap> rows;
        for (const char *name : {"Alpha", "Beta", "Gamma"})
            rows << QVariantMap{{"appName", name},
                                {"imageName", "app-gimp"},
                                {"Desc", QString(name) + " does things."},
                                {"url", QUrl(QString("appstream:org.example.") + name)}};
        return rows;
    }
    // Shows a window without launching the application. The caller's owner keeps it alive, so the
    // returned pointer is good only as long as that owner. Texts come back as their own keys,
    // apart from the link error, whose %@ gives way to the address that failed.
    PromotionWindow *standaloneWindow(std::unique_ptr<PromotionWindow> &owner)
    {
        owner = std::make_unique<PromotionWindow>(desktop.opener(), [](const QString &key) {
            return key == "ERROR_LINK_NOT_OPENED" ? QString("Not opened: %@") : key;
        });
        owner->setupPageControl(threeRows());
        owner->show();
        // QVERIFY leaves the enclosing function with a bare return, which a function returning a
        // pointer can't have, hence the lambda. A failure is recorded, but the helper itself
        // carries on and still returns the window.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(owner.get())); }();
        return owner.get();
    }
    void closeMainWindow()
    {
        f.screen()->btnCloseWindowTapped(part<IMGButton>(f.screen(), "btnCloseWindow"));
    }

    // Not set back in init, because the temporary folder outlives the single test as well.
    int m_folders = 0;

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        QSettings().clear();
        // Has to follow the clear, which would wipe it.
        QSettings().setValue("notShowTipsWindow", true);
        desktop.reset();
    }
    // Qt Test runs this after a failed test too, so a policy forced by one test doesn't leak into
    // the next; nullopt takes the forced value away.
    void cleanup()
    {
        f.shutDown();
        PromptPolicy::setPromptsAllowed(std::nullopt);
    }

    // The first row has nothing in the way of the window. Each later row changes exactly one of
    // the three conditions, so a failure points at the condition that was not honoured.
    void closingTheMainWindow_data()
    {
        QTest::addColumn<bool>("promptsAllowed");
        QTest::addColumn<bool>("optedOut");
        QTest::addColumn<bool>("allInstalled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("shows the recommendations") << true << false << false << true;
        QTest::newRow("opted out: ends") << true << true << false << false;
        QTest::newRow("all offered installed: ends") << true << false << true << false;
        QTest::newRow("test run or no display: ends") << false << false << false << false;
    }
    void closingTheMainWindow()
    {
        QFETCH(bool, promptsAllowed);
        QFETCH(bool, optedOut);
        QFETCH(bool, allInstalled);
        QFETCH(bool, shown);
        PromptPolicy::setPromptsAllowed(promptsAllowed);
        QSettings().setValue("notShowPromotionWindow", optedOut);
        QStringList installed;
        // With an entry for each name in the source table, nothing is left to recommend.
        if (allInstalled)
            for (const RecommendedApps::SourceRow &row : RecommendedApps::sourceTable)
                installed << row.appName;
        launchWith(installed);
        closeMainWindow();
        // The window object exists even when it is not going to be shown, so both branches may use
        // the pointer.
        PromotionWindow *window = f.app->windowPromotion();
        if (!shown) {
            QTRY_COMPARE(f.terminations, 1);
            QVERIFY(!window->isVisible());
            return;
        }
        QTRY_VERIFY(window->isVisible());
        // The application must stay alive while the recommendations are up; it ends only after
        // they are closed below.
        QCOMPARE(f.terminations, 0);
        QVERIFY(window->timerOfApps().isActive());
        QCOMPARE(window->timerOfApps().interval(), 4000);
        // Nothing is installed in this case, so all eight rows are offered, turning every 4000 ms.
        QCOMPARE(window->arrOurApps().size(), 8);
        // Closing the recommendations ends the application.
        window->close();
        QTRY_COMPARE(f.terminations, 1);
        // Closing without ticking the box must leave the stored false as it was.
        QVERIFY(!QSettings().value("notShowPromotionWindow").toBool());
    }

    void dontShowAgainIsHonouredAtTheNextLaunch_data()
    {
        QTest::addColumn<bool>("byQuitButton");
        QTest::newRow("quit button") << true;
        QTest::newRow("closing the window") << false;
    }
    // Runs two launches within one test, so the settings written by the first are still there for
    // the second; init would have cleared them between two tests.
    void dontShowAgainIsHonouredAtTheNextLaunch()
    {
        QFETCH(bool, byQuitButton);
        PromptPolicy::setPromptsAllowed(true);
        launchWith({});
        closeMainWindow();
        PromotionWindow *window = f.app->windowPromotion();
        QTRY_VERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Clicks 4 pixels from the left edge at mid height, where the box is drawn. A check box
        // takes clicks only on its indicator and label, so the centre of a wide one could miss.
        QTest::mouseClick(window->btnCheckDontShow, Qt::LeftButton, {},
                          QPoint(4, window->btnCheckDontShow->height() / 2));
        QVERIFY(window->btnCheckDontShow->isChecked());
        if (byQuitButton)
            QTest::mouseClick(window->btnQuitAppPromotion, Qt::LeftButton);
        else
            window->close();
        QTRY_COMPARE(f.terminations, 1);
        QVERIFY(QSettings().value("notShowPromotionWindow").toBool());

        f.shutDown();
        // Again nothing is installed and prompts are still allowed, so the stored choice has to be
        // what keeps the window away this time.
        launchWith({});
        closeMainWindow();
        QTRY_COMPARE(f.terminations, 1);
        QVERIFY(!f.app->windowPromotion()->isVisible());
    }

    void installedRowIsLeftOut()
    {
        // Installed under a desktop entry name in a searched folder, and elsewhere on disk.
        applicationsFolder("elsewhere", {"Shotwell", "org.gnome.Shotwell"});
        // Two entries take two of the eight rows out, leaving six in their order. Shotwell stays,
        // because the folder holding its entries is never passed to the application.
        launchWith({"org.gimp.GIMP", "Hugin"});
        QStringList names;
        for (const QVariantMap &row : f.app->arrOurApps())
            names << row.value("appName").toString();
        QCOMPARE(names, QStringList({"darktable", "Shotwell", "digiKam", "Metadata Cleaner",
                                     "Curtail", "BrushVeil"}));
        // The dots must follow the shortened list, one per remaining row.
        QCOMPARE(f.app->windowPromotion()->control()->numberOfPages(), 6);
    }

    void pagesTurnAndWrapAround()
    {
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        QStringList shown{window->lblAppName->text()};
        // Qt calls slots in the order they were connected. The label read here is the new one only
        // if the window connected its own handler to the timer earlier.
        connect(&window->timerOfApps(), &QTimer::timeout, this,
                [&] { shown << window->lblAppName->text(); });
        // Four names need three timeouts: about 60 ms at this interval against 12 seconds at the
        // usual 4000 ms.
        window->setPageInterval(20);
        window->startTurningPages();
        QTRY_VERIFY(shown.size() >= 4);
        // The timer keeps running, so more than four names may have come in; only the first four
        // are compared. The fourth shows the step from the last row back to the first.
        QCOMPARE(shown.mid(0, 4), QStringList({"Alpha", "Beta", "Gamma", "Alpha"}));
        // No events are handled between these comparisons, so the page can't turn halfway through
        // them.
        QCOMPARE(window->control()->currentPage(), window->selectedRecommendedAppIndex());
        QCOMPARE(window->lblAppDesc->text(),
                 window->arrOurApps().at(window->selectedRecommendedAppIndex()).value("Desc"));
    }

    void clickingADotShowsItsRowAndStopsTheTurning()
    {
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        window->startTurningPages();
        PageDots *dots = window->control();
        // Has to be set up before the click. It also makes the test fail if the message never
        // comes, and the pattern leaves the address open because it differs from run to run.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^PageDots\\(0x[0-9a-f]+\\): Selected "
                                                           "page at index: 1$"));
        QTest::mouseClick(dots, Qt::LeftButton, {}, dots->rectForPage(1).center().toPoint());
        QCOMPARE(window->lblAppName->text(), QString("Beta"));
        QCOMPARE(window->selectedRecommendedAppIndex(), 1);
        QCOMPARE(dots->currentPage(), 1);
        // Once a page is picked by hand, the timer must not carry the reader away from it.
        QVERIFY(!window->timerOfApps().isActive());
        // The open button now goes to the chosen row.
        QTest::mouseClick(window->btnOpenSuggestedApp, Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl("appstream:org.example.Beta")});
    }

    void dotsSitCentredFiftyPointsAboveTheBottom()
    {
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        const QRect dots = window->control()->geometry();
        // Three dots of 25 points with two gaps of 5 give 85 by 25.
        QCOMPARE(dots.size(), QSize(3 * 25 + 2 * 5, 25));
        QCOMPARE(dots.x(), (window->width() - dots.width()) / 2);
        QCOMPARE(dots.y() + dots.height(), window->height() - 50);
    }

    // The fill is a grey level from 0 to 255. The last row settles the order of precedence: a dot
    // both selected and highlighted gets the highlighted 150, not the selected 115.
    void dotPixels_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<int>("fill");
        QTest::newRow("other") << false << false << 217;
        QTest::newRow("selected") << true << false << 115;
        QTest::newRow("highlighted") << false << true << 150;
        QTest::newRow("selected and highlighted") << true << true << 150;
    }
    void dotPixels()
    {
        QFETCH(bool, selected);
        QFETCH(bool, highlighted);
        QFETCH(int, fill);
        // Three unequal channels, so background shining through can't be taken for a grey.
        const QColor background(40, 90, 160);
        QImage image(25, 25, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        PromotionWindow::drawDot(painter, QRectF(0, 0, 25, 25), selected, highlighted);
        painter.end();
        // True only if red, green and blue all lie within the tolerance of the same value, so a
        // tinted pixel fails as well.
        auto near = [](QRgb pixel, int value, int tolerance) {
            return std::abs(qRed(pixel) - value) <= tolerance &&
                   std::abs(qGreen(pixel) - value) <= tolerance &&
                   std::abs(qBlue(pixel) - value) <= tolerance;
        };
        // Filled inside 2 points of the edge, ringed 2.5 points in with 2-point 15 % dark grey.
        QVERIFY(near(image.pixel(12, 12), fill, 0));
        QVERIFY(near(image.pixel(12, 7), fill, 0));
        // The ring is blended over the fill: for 217 that is 3.75 + 184.45, rounded to 188.
        const int ring = qRound(25 * 0.15 + fill * 0.85);
        // Pixel 2 has its centre at 2.5 and pixel 22 at 22.5, so these four lie on the middle of
        // the ring line, one on each side. The tolerance of 3 leaves room for edge smoothing and
        // rounding.
        for (const QPoint at : {QPoint(12, 2), QPoint(2, 12), QPoint(22, 12), QPoint(12, 22)})
            QVERIFY2(near(image.pixel(at), ring, 3), qPrintable(QString("%1,%2: %3 instead of %4")
                                                                    .arg(at.x())
                                                                    .arg(at.y())
                                                                    .arg(qRed(image.pixel(at)))
                                                                    .arg(ring)));
        // Outside the oval the window shows through.
        QCOMPARE(image.pixel(1, 1), background.rgb());
        QCOMPARE(image.pixel(12, 0), background.rgb());
    }

    void pressedDotIsHighlightedOnScreen()
    {
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        PageDots *dots = window->control();
        const QPoint third = dots->rectForPage(2).center().toPoint();
        // Grabs the widget anew on each call, so it sees the state after the latest mouse event.
        // Reading red alone is enough, as the fills are greys.
        auto greyAt = [&](QPoint at) { return qRed(dots->grab().toImage().pixel(at)); };
        QCOMPARE(greyAt(dots->rectForPage(0).center().toPoint()), 115);
        QTest::mousePress(dots, Qt::LeftButton, {}, third);
        QCOMPARE(greyAt(third), 150);
        // The press only highlights; the release makes the third dot the selected one and turns
        // the first back to the plain grey.
        QTest::mouseRelease(dots, Qt::LeftButton, {}, third);
        QCOMPARE(greyAt(third), 115);
        QCOMPARE(greyAt(dots->rectForPage(0).center().toPoint()), 217);
    }

    void emptyListAndMissingLogo()
    {
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        QList<QVariantMap> rows = threeRows();
        rows[0]["imageName"] = "no-such-logo";
        window->setupPageControl(rows);
        QCOMPARE(window->lblAppName->text(), QString("Alpha"));
        QVERIFY(window->imgViewAppLogo->pixmap().isNull());
        // Moves on to the second row, whose logo exists, which shows that a missing picture
        // doesn't stick.
        window->changeAppDetail();
        QVERIFY(!window->imgViewAppLogo->pixmap().isNull());

        window->setupPageControl({});
        QCOMPARE(window->control()->numberOfPages(), 0);
        QVERIFY(window->lblAppName->text().isEmpty());
        // With no rows there is no next page and no address, so turning and opening must both do
        // nothing.
        window->changeAppDetail();
        window->btnOpenSuggestedAppTapped(window->btnOpenSuggestedApp);
        QVERIFY(desktop.opened.isEmpty());
    }

    void pageThatDoesNotOpenIsReported()
    {
        desktop.succeeds = false;
        std::unique_ptr<PromotionWindow> owner;
        PromotionWindow *window = standaloneWindow(owner);
        QTest::mouseClick(window->btnOpenSuggestedApp, Qt::LeftButton);
        QMessageBox *box = nullptr;
        // QTRY_VERIFY evaluates its expression again until it holds, so the box is looked up
        // afresh each time and may appear late.
        QTRY_VERIFY((box = window->findChild<QMessageBox *>("linkNotOpenedAlert")) &&
                    box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QString("Not opened: appstream:org.example.Alpha"));
        box->close();
    }
};

QTEST_MAIN(TestPromotion)
#include "tst_gui_promotion.moc"
