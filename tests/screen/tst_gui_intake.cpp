/*
 * Brings photos into the editor by drag and drop, by the open panel and by a direct read, then
 * checks the window, the document and the alerts. Each test launches and shuts down its own
 * editor, while the temporary directory with the photos and a private trash folder lasts for the
 * whole run. A photo that is taken in is mostly judged by one shared set of checks, a refused one
 * by its alert and by a document that still has no path. Dropped photos are checked as soon as the
 * drop returns, whereas panels and alerts open without blocking and are polled for.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/ImageView.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/PhotoFile.h"
#include "paint/AKPaintView.h"
#include "screen/ZoomState.h"

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

class TestIntake : public QObject
{
    Q_OBJECT
    EditorFixture f;
    // Shared by all tests, so a file name used twice, such as whole.jpg, is simply written again.
    QTemporaryDir dir;

    QString photo(const QString &name, QSize size = {800, 600})
    {
        // The content is JPEG whatever the name says; the test of odd file names relies on that.
        return writeTestPhoto(dir.filePath(name), size, "JPEG");
    }

    // A real drag and drop of local files onto the main area.
    bool drop(const QStringList &paths)
    {
        // Sends the two events straight to the widget, with no mouse or window system involved.
        // The result tells whether the drag was accepted on entering; if it was not, no drop
        // follows, just as in a real drag.
        QWidget *target = part<FileDraggingView>(f.screen(), "vwMainContainer");
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        // Both events hold only a pointer to this data, so it has to outlive the two sendEvent()
        // calls.
        mime.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        return true;
    }

    void verifyPhotoState(const QString &path)
    {
        // A failed check returns from this helper only. The calling test is then marked as failed
        // but carries on with its next line.
        MainScreenVC *s = f.screen();
        QCOMPARE(s->document()->photoPath(), path);
        QCOMPARE(s->toolType(), int(MainScreenVC::ToolPaint));
        QVERIFY(part<QWidget>(s, "vwRightContainer")->isVisible());
        QVERIFY(part<QWidget>(s, "vwBottom")->isVisible());
        QVERIFY(!part<FileDraggingView>(s, "vwDragging")->isVisible());
        QVERIFY(!s->resizedInputImage().isNull());
        QCOMPARE(part<QLabel>(s, "txtFilePath")->text(), QFileInfo(path).fileName());
        QVERIFY(!f.app->isUiDisabled());
        QCOMPARE(f.app->selectedImageFile()->filePath(), path);
        // With a photo open the settings column takes its fixed width from the main area; without
        // one the main area spans the whole view, as startsEmpty() checks.
        QCOMPARE(part<FileDraggingView>(s, "vwMainContainer")->width(),
                 s->view()->width() - MainScreenVC::kSettingsWidth);
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        // The home trash lies in Trash below this folder, so the tests get one of their own and
        // leave the user's alone. It is set once, before the first launch.
        qputenv("XDG_DATA_HOME", dir.filePath("xdg").toUtf8());
    }
    void init() { f.launch(); }
    void cleanup() { f.shutDown(); }

    void startsEmpty()
    {
        MainScreenVC *s = f.screen();
        QCOMPARE(s->toolType(), int(MainScreenVC::ToolNone));
        QVERIFY(f.app->isUiDisabled());
        QVERIFY(!part<QWidget>(s, "vwRightContainer")->isVisible());
        QVERIFY(part<FileDraggingView>(s, "vwDragging")->isVisible());
        QVERIFY(!part<IMGButton>(s, "btnExport")->isEnabled());
        QCOMPARE(part<FileDraggingView>(s, "vwMainContainer")->width(), s->view()->width());
        // A resize with no photo keeps the empty layout.
        f.window()->resize(f.window()->width() + 60, f.window()->height());
        // The new size reaches the layout through the event loop, so the comparison is retried.
        QTRY_COMPARE(part<FileDraggingView>(s, "vwMainContainer")->width(), s->view()->width());
        QVERIFY(part<FileDraggingView>(s, "vwDragging")->isVisible());
    }

    void intakeByOpenPanel()
    {
        const QString path = photo("panel.jpg");
        f.screen()->intake()->openPanel(part<IMGButton>(f.screen(), "btnAddPhoto"));
        QFileDialog *panel = nullptr;
        // openPanel() returns while the panel is still open, so the panel is looked up by its
        // object name until it shows.
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("openPanel")) &&
                    panel->isVisible());
        panel->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog *>(panel)->accept();
        QTRY_COMPARE(f.screen()->document()->photoPath(), path);
        verifyPhotoState(path);
    }

    void intakeLaysOutOnceAndLeavesNothingOfThePanelOnScreen()
    {
        // A first photo puts the window in its photo layout, so the second intake is measured as a
        // change from one photo to another.
        QVERIFY(drop({photo("first.jpg")}));
        const QString path = photo("second.jpg", {1600, 1200});
        f.screen()->intake()->openPanel(part<IMGButton>(f.screen(), "btnAddPhoto"));
        QFileDialog *panel = nullptr;
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("openPanel")) &&
                    panel->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // Filled in before any picture of the panel is taken, so that the name field looks the
        // same in all of them.
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        // Only the part of the panel that lies over the main window counts, as that is the part
        // the window itself has to repaint.
        const QRect area = panel->frameGeometry() & f.window()->frameGeometry();
        QScreen *screen = f.window()->screen();
        auto onScreen = [&] {
            return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // Share of pixels that are equal at the same place, from 0 to 1. Both images must have the
        // same size, which is why the panel's own picture is cut to area first.
        auto sameShare = [](const QImage &a, const QImage &b) {
            int same = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    same += a.pixel(x, y) == b.pixel(x, y);
            return double(same) / (a.width() * a.height());
        };
        // The panel is on screen.
        const QImage panelItself =
            panel->grab()
                .toImage()
                .convertToFormat(QImage::Format_RGB32)
                .copy(QRect(area.topLeft() - panel->geometry().topLeft(), area.size()));
        // An exposed window need not have all its pixels on screen yet. Once over nine tenths of
        // them match the panel's own drawing, the grab below is a sound reference for what must
        // vanish.
        QTRY_VERIFY(sameShare(onScreen(), panelItself) > 0.9);
        const QImage panelShown = onScreen();
        // Read right before the panel is accepted, so the difference counts only the layout passes
        // of this intake.
        const int layouts = f.screen()->layoutPasses();
        static_cast<QDialog *>(panel)->accept();
        // Right when the intake returns, before any later turn of the event loop.
        QCOMPARE(f.screen()->document()->photoPath(), path);
        QCOMPARE(f.screen()->layoutPasses(), layouts + 1);
        const double left = sameShare(onScreen(), panelShown);
        // A few pixels of the photo window may have the panel's colour by chance, so a share below
        // a tenth is allowed.
        QVERIFY2(left < 0.1, qPrintable(QString("%1 of the panel still on screen").arg(left)));
    }

    void trashedPhotoIsRefused()
    {
        QDir().mkpath(dir.filePath("xdg/Trash/files"));
        const QString path =
            writeTestPhoto(dir.filePath("xdg/Trash/files/old.jpg"), {64, 48}, "JPEG");
        QVERIFY(PhotoIntake::isPathInTrash(path));
        // This photo is in the same temporary directory but outside xdg/Trash, so the directory
        // alone must not make a path count as trash.
        QVERIFY(!PhotoIntake::isPathInTrash(photo("kept.jpg")));
        f.screen()->intake()->openPanel(part<IMGButton>(f.screen(), "btnAddPhoto"));
        QFileDialog *panel = nullptr;
        QTRY_VERIFY((panel = f.window()->findChild<QFileDialog *>("openPanel")) &&
                    panel->isVisible());
        panel->selectFile(path);
        static_cast<QDialog *>(panel)->accept();
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>("trashAlert")) &&
                    alert->isVisible());
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey("ERROR_CANT_PROCESS"));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QVERIFY(f.screen()->document()->photoPath().isEmpty());
        alert->accept();
    }

    void perVolumeTrashFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inTrash");
        // Trash folders on other volumes carry the user's number. For user 1000 the first row is
        // /media/disk/.Trash-1000/files/a.jpg.
        const QString uid = QString::number(getuid());
        // The test creates none of these files, so the answer has to come from the path alone.
        QTest::newRow("volume .Trash-uid") << "/media/disk/.Trash-" + uid + "/files/a.jpg" << true;
        QTest::newRow("volume .Trash/uid") << "/media/disk/.Trash/" + uid + "/files/a.jpg" << true;
        // Holds as long as the tests do not run as user 99999.
        QTest::newRow("someone else's") << "/media/disk/.Trash-99999/files/a.jpg" << false;
        QTest::newRow("ordinary") << "/home/u/Pictures/a.jpg" << false;
    }
    void perVolumeTrashFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, inTrash);
        QCOMPARE(PhotoIntake::isPathInTrash(path), inTrash);
    }

    void dropOne()
    {
        const QString path = photo("one.jpg");
        QVERIFY(drop({path}));
        verifyPhotoState(path);
    }

    void dropThreeTakesEachInTurn()
    {
        // Three different sizes, so that the size of the document's photo also tells which of them
        // came last.
        const QStringList paths = {photo("a.jpg", {300, 200}), photo("b.jpg", {200, 300}),
                                   photo("c.jpg", {400, 400})};
        QVERIFY(drop(paths));
        verifyPhotoState(paths.last());
        QCOMPARE(f.screen()->document()->photo().size(), QSize(400, 400));
    }

    void dropWithANonImageIsRefusedWhole()
    {
        const QString text = dir.filePath("notes.txt");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a photo");
        file.close();
        // The drag is turned down on entering, so not even the valid photo is taken.
        QVERIFY(!drop({photo("x.jpg"), text}));
        QVERIFY(f.screen()->document()->photoPath().isEmpty());
        // No drag leave event is sent after the refusal, so the highlight must not depend on one
        // to go away.
        QVERIFY(!part<FileDraggingView>(f.screen(), "vwMainContainer")->isHighlighted());
    }

    void dropIsTakenInAfterAnExport()
    {
        QVERIFY(drop({photo("exported.jpg")}));
        // A small image stands in for a finished export; taking in the next photo has to clear it.
        f.screen()->document()->setLastExport(QImage(4, 4, QImage::Format_RGB32));
        const QString late = photo("late.jpg");
        QVERIFY(drop({late}));
        verifyPhotoState(late);
        QVERIFY(f.screen()->document()->lastExport().isNull());
    }

    // The alert shown over the window, its title and message.
    QMessageBox *visibleAlert()
    {
        // Waits for a visible box and gives null if none shows up in time. Hidden boxes are passed
        // over, and of several visible ones the last found is used. Qt Test runs only slots that
        // return void, so this one is not taken for a test.
        QMessageBox *alert = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QMessageBox *box : f.window()->findChildren<QMessageBox *>())
                if (box->isVisible())
                    alert = box;
            return alert != nullptr;
        });
        return shown ? alert : nullptr;
    }

    void unreadableFileIsRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder of that name
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("reasonKey");
        QTest::newRow("damaged") << QByteArray("\xFF\xD8\xFF garbage")
                                 << "ERROR_PHOTO_CANT_OPEN_TITLE"
                                 << "REASON_DAMAGED";
        QTest::newRow("not an image") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                                      << "ERROR_PHOTO_CANT_OPEN_TITLE"
                                      << "REASON_NOT_AN_IMAGE";
        QTest::newRow("a folder") << QByteArray() << "ERROR_PHOTO_CANT_OPEN_TITLE"
                                  << "REASON_NOT_A_FILE";
        // A frame header of 12-bit samples, then a scan.
        QTest::newRow("a variant not read")
            << QByteArray("\xFF\xD8\xFF\xC1\x00\x11\x0C\x00\x10\x00\x10\x03\x01\x11\x00"
                          "\x02\x11\x00\x03\x11\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11"
                          "\x03\x11\x00\x3F\x00\x55\x55\x55\x55\xFF\xD9",
                          41)
            << "ERROR_PHOTO_CANT_OPEN_TITLE"
            << "REASON_UNSUPPORTED";
    }

    void unreadableFileIsRefusedWithItsReason()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, titleKey);
        QFETCH(QString, reasonKey);
        // The row's name becomes the file name, such as damaged.jpg. Each row so has a path of its
        // own, and all of them end in .jpg, so the refusal cannot come from the extension.
        const QString fake = dir.filePath(QStringLiteral("%1.jpg").arg(QTest::currentDataTag()));
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(fake));
        } else {
            QFile file(fake);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, so its bytes are written out before the
            // intake reads them.
            file.write(content);
        }
        // The call returns with its alert still open, which is why the alert can be looked for
        // afterwards.
        QVERIFY(!f.screen()->intake()->readIntoDocument(fake));
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey(titleKey));
        // Up to the file's own words, where the reason takes them.
        const QString reason = f.app->getLocalizedStringForKey(reasonKey).section("%@", 0, 0);
        QVERIFY2(alert->informativeText().contains(reason), qPrintable(alert->informativeText()));
        QVERIFY(alert->informativeText().contains(QFileInfo(fake).fileName()));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        alert->accept();
        QVERIFY(f.screen()->document()->photoPath().isEmpty());
        // No photo was open before, so a refusal must leave the editor in its empty state.
        QVERIFY(f.app->isUiDisabled());
    }

    void tooLargePhotoHasItsOwnTitleAndTheNumbers()
    {
        const QString path = photo("roomy.jpg", {800, 600});
        ImageLimits::setAvailableMemoryForTesting(qint64(4) << 20); // 4 MB free
        const bool taken = f.screen()->intake()->readIntoDocument(path);
        // Set back before the first check, because a failing QVERIFY returns at once and would
        // leave the 4 MB limit in force for the tests that follow.
        ImageLimits::setAvailableMemoryForTesting(std::nullopt);
        QVERIFY(!taken);
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey("ERROR_PHOTO_TOO_LARGE_TITLE"));
        QVERIFY2(alert->informativeText().contains("800 × 600") &&
                     alert->informativeText().contains(" 4 MB"),
                 qPrintable(alert->informativeText()));
        alert->accept();
    }

    void cutPhotoOpensWithAWarning()
    {
        QFile whole(photo("whole.jpg", {800, 600}));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString path = dir.filePath("cut.jpg");
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // The first half keeps the start of the file with its headers, so the photo can still be
        // opened and its size is known.
        cut.write(bytes.left(bytes.size() / 2));
        // Closing writes out the buffered bytes before the drop reads the file.
        cut.close();
        QVERIFY(drop({path}));
        verifyPhotoState(path);
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey("WARNING_PHOTO_PARTLY_READ_TITLE"));
        // The photo is 600 pixels high, and the message has to give that number as a word of its
        // own.
        QVERIFY2(alert->informativeText().contains(QLatin1String("cut.jpg")) &&
                     alert->informativeText().contains(QLatin1String(" 600 ")),
                 qPrintable(alert->informativeText()));
        alert->accept();
    }

    void photoWhoseDataStopsEarlyOpensWithAWarning()
    {
        // Complete to the end marker, but its scan stops half-way: only the decoder can tell.
        QFile whole(photo("whole.jpg", {800, 600}));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
        // Half-way through the image data, not the file: with the scan at 600 in a file of 20,600
        // bytes, the cut is at 10,600.
        qsizetype stop = scan + (bytes.size() - scan) / 2;
        // In JPEG data 0xFF begins a two-byte code. A cut right behind one would split that code
        // and run it into the end marker added below, so the cut moves back until the last byte
        // kept is another value.
        while (quint8(bytes[stop - 1]) == 0xFF)
            --stop;
        const QString path = dir.filePath("stopped.jpg");
        QFile stopped(path);
        QVERIFY(stopped.open(QIODevice::WriteOnly));
        stopped.write(bytes.left(stop) + QByteArray("\xFF\xD9", 2));
        stopped.close();
        QVERIFY(drop({path}));
        verifyPhotoState(path);
        QMessageBox *alert = visibleAlert();
        QVERIFY(alert);
        // A different title from that of the file cut short: here the end marker is present, and
        // the trouble shows only in decoding. The words looked for in the message are those of the
        // JPEG library's own warning.
        QCOMPARE(alert->text(), f.app->getLocalizedStringForKey("WARNING_PHOTO_DAMAGED_TITLE"));
        QVERIFY2(alert->informativeText().contains(QLatin1String("stopped.jpg")) &&
                     alert->informativeText().contains(QLatin1String("Corrupt JPEG data")),
                 qPrintable(alert->informativeText()));
        alert->accept();
    }

    void anyNameShowsThePhotoTakenByItsContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("upper case") << "IMG_0001.JPG";
        QTest::newRow("jfif") << "photo.jfif";
        QTest::newRow("jpe") << "photo.jpe";
        QTest::newRow("no extension") << "photo";
        // A JPEG under a PNG name, so it opens only if the content decides.
        QTest::newRow("another format's") << "photo.png";
    }

    void anyNameShowsThePhotoTakenByItsContent()
    {
        QFETCH(QString, name);
        const QString path = photo(name);
        QVERIFY(drop({path}));
        verifyPhotoState(path);
        QVERIFY(part<QWidget>(f.screen(), "vwPreviewContainer")->isVisible());
        QVERIFY(!part<QLabel>(f.screen(), "txtAddPhoto")->isVisible());
    }

    void intakeSelectsPaintEvenAfterErase()
    {
        QVERIFY(drop({photo("first.jpg")}));
        f.screen()->settingsController()->selectTool(part<IMGButton>(f.screen(), "btnEraser"));
        // Makes sure the eraser was really chosen; otherwise the last check would pass without the
        // second photo changing anything.
        QCOMPARE(f.screen()->toolType(), int(MainScreenVC::ToolErase));
        QVERIFY(drop({photo("second.jpg")}));
        QCOMPARE(f.screen()->toolType(), int(MainScreenVC::ToolPaint));
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1,600 B") << qint64(1600) << "2 KB";
        // The unit is chosen before rounding: 999,999 is below a million, so it stays in KB and
        // rounds to 1000 instead of becoming 1.00 MB. A kilobyte is 1000 bytes here, as 1024 would
        // give 977.
        QTest::newRow("999,999 B") << qint64(999999) << "1000 KB";
        QTest::newRow("2,500,000 B") << qint64(2500000) << "2.50 MB";
        QTest::newRow("below a kilobyte") << qint64(512) << "512 B";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(MainScreenVC::sizeTextForByteCount(bytes), text);
    }

    void fitExample()
    {
        // The width decides: 900 / 4000 = 0.225 is less than 700 / 3000, and 3000 × 0.225 = 675.
        // The 25 left over in height are halved to 12.5. The left edge is 0 and not 0.3, so the
        // fraction of 900.6 is dropped before centring.
        const QRectF frame = ZoomState::fittedFrame(QSizeF(4000, 3000), QSizeF(900.6, 700));
        QCOMPARE(frame, QRectF(0, 12.5, 900, 675));
    }

    void fittedPhotoIsCentredInThePreviewArea()
    {
        QVERIFY(drop({photo("wide.jpg", {1600, 800})}));
        MainScreenVC *s = f.screen();
        const QRect area = part<QWidget>(s, "vwPreviewContainer")->rect();
        const QRect frame = part<ImageView>(s, "imgvwAfterBokesh")->geometry();
        QVERIFY(frame.width() == area.width() || frame.height() == area.height());
        // One pixel of play, because QRect has whole-number centres and an odd remainder cannot be
        // split evenly.
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
        // Photo, canvas, touch layer and the picture before the blur must all match the frame, so
        // that a point on one is the same point on the others.
        QCOMPARE(s->resizedInputImage().size(), frame.size());
        QCOMPARE(s->paintView()->geometry(), frame);
        QCOMPARE(part<QWidget>(s, "touchDrawView")->geometry(), frame);
        QCOMPARE(part<ImageView>(s, "imgvwBeforeBokesh")->image().size(), frame.size());
    }

    void resetShowsTheFittedPhotoAndHidesTheCanvas()
    {
        QVERIFY(drop({photo("reset.jpg")}));
        MainScreenVC *s = f.screen();
        s->btnResetTapped(nullptr);
        QCOMPARE(s->toolType(), int(MainScreenVC::ToolNone));
        // After a reset there is no mask at all, which is not the same as a mask without paint.
        QVERIFY(s->maskImage().isNull());
        QVERIFY(!s->paintView()->isVisible());
        QCOMPARE(part<ImageView>(s, "imgvwAfterBokesh")->image(), s->resizedInputImage());
    }
};

QTEST_MAIN(TestIntake)
#include "tst_gui_intake.moc"
