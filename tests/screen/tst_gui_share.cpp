// The share menu on real clicks, with a desktop of the test's own whose applications record what
// they were handed.
#include "EditorFixture.h"
#include "ImmutableFlag.h"
#include "ScreenParts.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ShareFolder.h"
#include "l10n/LocalizedFormat.h"
#include "screen/ExportProgressView.h"
#include "screen/ShareMenu.h"
#include "support/ExportSteps.h"

#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace ExportSteps;

// Before the application object, which makes GLib read the XDG folders.
static const bool desktopReady = setUpDesktop();

class TestShare : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    QString text(const char *key) const { return f.app->getLocalizedStringForKey(key); }

    // A click on Share; the menu that opens once the rendering is done.
    ShareMenu *shareMenu()
    {
        QTest::mouseClick(part<IMGButton>(s(), "btnShareService"), Qt::LeftButton);
        ShareMenu *menu = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    menu = part<IMGButton>(s(), "btnExport")
                               ->findChild<ShareMenu *>("sharingServicePicker");
                    return menu && menu->isVisible();
                },
                20000))
            return nullptr;
        return menu;
    }

    static QStringList itemTexts(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }

    // The pointer moves onto the item, which the menu then marks, and Return picks it.
    static void pick(ShareMenu *menu, qsizetype index)
    {
        const QRect item = menu->actionGeometry(menu->actionFor(index));
        QTest::mouseMove(menu, item.topLeft() + QPoint(2, 2));
        QTest::mouseMove(menu, item.center());
        QTRY_COMPARE(menu->activeAction(), menu->actionFor(index));
        QTest::keyClick(menu, Qt::Key_Return);
    }

    QMessageBox *visibleAlert()
    {
        QMessageBox *alert = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                alert = f.window()->findChild<QMessageBox *>();
                return alert && alert->isVisible();
            },
            20000);
        return alert;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(desktopReady);
        QGuiApplication::setDesktopFileName(QStringLiteral("org.brushveil.BrushVeil"));
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(painterIconFile()));
    }
    void init()
    {
        desktop().clearRecords();
        f.launch();
    }
    void cleanup() { f.shutDown(); }

    // Copy, e-mail, then the applications that open PNG (the default first; this program
    // left out), each with its name; the menu hangs under the Export button.
    void menuOffersTheDesktopsServicesAtTheExportButton()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("menu.png"), {120, 90}, "PNG"));
        ShareMenu *menu = shareMenu();
        QVERIFY(menu);
        QCOMPARE(itemTexts(menu),
                 QStringList({text("SHARE_COPY"),
                              LocalizedFormat::format(text("SHARE_EMAIL"), {"Test Mailer"}),
                              LocalizedFormat::format(text("SHARE_OPEN_IN"), {"Test Painter"}),
                              LocalizedFormat::format(text("SHARE_OPEN_IN"), {"Test Viewer"})}));
        QVERIFY(!menu->actionFor(2)->icon().isNull());
        const QPoint under =
            part<IMGButton>(s(), "btnExport")
                ->mapToGlobal(QPoint(0, part<IMGButton>(s(), "btnExport")->height()));
        QCOMPARE(menu->y(), under.y());
        // Moved left at most, to stay on the screen; never toward the Share button.
        QVERIFY(menu->x() <= under.x() && menu->geometry().right() >= under.x());
        menu->close();
    }

    // Sharing before any export renders in the background and writes no file; the clipboard
    // holds the rendering and the window says so.
    void clipboardHoldsTheRendering()
    {
        const QString photo = writeTestPhoto(dir.filePath("copy.jpg"), {200, 100}, "JPEG");
        s()->photoDraggedWithPath(photo);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        ShareMenu *menu = shareMenu();
        QVERIFY(menu);
        QTest::ignoreMessage(QtInfoMsg, "Picked this service: clipboard");
        pick(menu, 0);
        QTRY_COMPARE(s()->exportProgressView()->text(), text("SHARE_COPIED"));
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
                 s()->document()->lastExport().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(copied.size(), QSize(200, 100));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QVERIFY(!desktop().ran("viewer") && !desktop().ran("us"));
    }

    // E-mail and open-with receive a file of the rendering from the private share folder,
    // nothing beside the photo.
    void eachApplicationReceivesTheRendering_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("picked");
        QTest::newRow("e-mail") << 1 << "mailer"
                                << "e-mail with mailer.desktop";
        QTest::newRow("the default application") << 2 << "painter"
                                                 << "open with painter.desktop";
        QTest::newRow("another application") << 3 << "viewer"
                                             << "open with viewer.desktop";
    }
    void eachApplicationReceivesTheRendering()
    {
        QFETCH(int, item);
        QFETCH(QString, program);
        QFETCH(QString, picked);
        QTemporaryDir folder;
        const QString photo = writeTestPhoto(folder.filePath("IMG_7.png"), {160, 120}, "PNG");
        s()->photoDraggedWithPath(photo);
        f.waitForIntakeRepaint();
        QVERIFY(ExportSteps::stroke(f, QPoint(20, 20), QPoint(120, 80)));
        f.waitForPreviewIdle();
        ShareMenu *menu = shareMenu();
        QVERIFY(menu);
        QSignalSpy handed(s(), &MainScreenVC::shareHandedOver);
        QTest::ignoreMessage(QtInfoMsg, qPrintable("Picked this service: " + picked));
        pick(menu, item);
        QVERIFY(handed.wait(20000));
        QCOMPARE(handed.first().first().toBool(), true);
        QTRY_VERIFY(desktop().ran(program));
        const QString file = desktop().handedFile(program);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("IMG_7.png"));
        QVERIFY2(file.startsWith(ShareFolder::root() + '/'), qPrintable(file));
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32),
                 s()->document()->lastExport().convertToFormat(QImage::Format_RGB32));
        QVERIFY(QImage(file).convertToFormat(QImage::Format_RGB32) !=
                QImage(photo).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({"IMG_7.png"}));
        QVERIFY(!s()->isRunningAlgorithm() && part<IMGButton>(s(), "btnShareService")->isEnabled());
    }

    // An export goes into its file and holds no rendering, so the first share renders; that
    // rendering is offered again at once, until a stroke (a new preview) makes the next share
    // render again.
    void sharedRenderingIsOfferedAgainUntilTheNextPreview()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("reuse.png"), {160, 120}, "PNG"));
        f.waitForIntakeRepaint();
        QVERIFY(exportThroughPanel(f, dir.filePath("reuse-out.png"), "png"));
        QVERIFY(s()->document()->lastExport().isNull());
        QSignalSpy states(s()->exportController(), &ExportController::stateChanged);
        ShareMenu *menu = shareMenu();
        QVERIFY(menu);
        QVERIFY(states.contains({QVariant::fromValue(ExportController::State::Rendering)}));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());

        states.clear();
        menu = shareMenu();
        QVERIFY(menu);
        QVERIFY(states.isEmpty());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());

        QVERIFY(ExportSteps::stroke(f, QPoint(10, 10), QPoint(100, 60)));
        QVERIFY(s()->document()->lastExport().isNull());
        menu = shareMenu();
        QVERIFY(menu);
        QVERIFY(states.contains({QVariant::fromValue(ExportController::State::Rendering)}));
        menu->close();
    }

    void unavailablePhotoAlerts_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("missing") << false << "ERROR_PHOTO_NOT_AVAILABLE";
        QTest::newRow("locked") << true << "ERROR_ACCESS_DENIED_SOURCE";
    }
    void unavailablePhotoAlerts()
    {
        QFETCH(bool, lock);
        QFETCH(QString, messageKey);
        const QString source =
            writeTestPhoto(dir.filePath(lock ? "locked.jpg" : "gone.jpg"), {64, 64}, "JPEG");
        s()->photoDraggedWithPath(source);
        if (lock) {
            if (!setImmutableFlag(source, true))
                QSKIP("setting the immutable flag needs CAP_LINUX_IMMUTABLE");
        } else {
            QFile::remove(source);
        }
        QTest::mouseClick(part<IMGButton>(s(), "btnShareService"), Qt::LeftButton);
        if (lock)
            setImmutableFlag(source, false);
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), text("ERROR_CANT_SHARE_IMAGE"));
        QCOMPARE(alert->informativeText(), "\n " + text(messageKey.toLatin1().constData()));
        QVERIFY(!part<IMGButton>(s(), "btnExport")->findChild<ShareMenu *>());
        alert->accept();
    }

    // A rendering that cannot be made (no memory left for it now): the window says sharing
    // failed, and why.
    void failedRenderingIsReported()
    {
        const QString photo = writeTestPhoto(dir.filePath("no-room.png"), {64, 48}, "PNG");
        s()->photoDraggedWithPath(photo);
        ImageLimits::setAvailableMemoryForTesting(1024);
        QSignalSpy done(s(), &MainScreenVC::exportCompleted);
        QTest::mouseClick(part<IMGButton>(s(), "btnShareService"), Qt::LeftButton);
        const bool finished = done.wait(20000);
        ImageLimits::setAvailableMemoryForTesting(std::nullopt);
        QVERIFY(finished);
        QCOMPARE(done.first().first().toBool(), false);
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), text("ERROR_CANT_SHARE_IMAGE"));
        const QString lead = text("ERROR_SHARE_RENDER_FAILED").section("%@", 0, 0);
        // The reason, as the photo's own problem texts tell it (here: the memory it needs).
        QVERIFY2(alert->informativeText().startsWith(lead) &&
                     alert->informativeText().contains(QString::fromUtf8("64 × 48")),
                 qPrintable(alert->informativeText()));
        QVERIFY(!part<IMGButton>(s(), "btnExport")->findChild<ShareMenu *>());
        alert->accept();
    }

    // Sharing closes the colour panel of the vignette.
    void shareClosesTheColourPanel()
    {
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("colour.png"), {64, 48}, "PNG"));
        QTest::mouseClick(part<QPushButton>(s(), "colorPickerVignette"), Qt::LeftButton);
        QColorDialog *panel = nullptr;
        QTRY_VERIFY((panel = f.window()->findChild<QColorDialog *>()) && panel->isVisible());
        // The panel is modal to the window, so the share comes from the handler (as from a
        // shortcut), not a click.
        s()->exportFlow()->shareTapped();
        QTRY_VERIFY(!panel || !panel->isVisible());
        ShareMenu *menu = nullptr;
        QTRY_VERIFY((menu = part<IMGButton>(s(), "btnExport")->findChild<ShareMenu *>()) &&
                    menu->isVisible());
        menu->close();
    }
};

QTEST_MAIN(TestShare)
#include "tst_gui_share.moc"
