/*
 * Checks in a running editor what carries over when one photo replaces another, and what the
 * settings reset leaves alone. Every test starts with a new editor holding first.png and paints in
 * its left third. Opening a photo over unsaved strokes brings up the save-changes sheet, so the
 * sheet has to be answered before waiting for the photo, and only then are the mask, history and
 * tool looked at. Masks are compared by counting painted pixels or, where nothing may change,
 * pixel by pixel.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "effects/CoreFilterObject.h"
#include "paint/AKPaintView.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

// Receives what the editor asks the desktop to open (the written file), so nothing opens.
class Swallow : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl &) {}
};

// What a new photo starts with: no mask of the photo before, unless the user asks for it; and
// what the panel's reset leaves of the work.
class TestNewPhoto : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    Swallow swallow;

    MainScreenVC *s() const { return f.screen(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    QAction *action(ScreenActions::Command c) const
    {
        return s()->comforts()->actions()->action(c);
    }

    void stroke(QPoint from, QPoint to) { f.stroke(from, to); }
    // A stroke across the left third of the canvas.
    void paintLeft()
    {
        const int w = canvas()->width(), h = canvas()->height();
        // On a canvas 800 wide this runs from x = 100 to x = 200, which leaves room for the
        // brush's width before the third ends at 266. The reuse test relies on nothing being
        // painted beyond that.
        stroke(QPoint(w / 8, h / 2), QPoint(w / 4, h / 2));
        // Unsaved work is what makes the sheet appear later. A failure here returns from this
        // helper only; the calling test runs on, already marked as failed.
        QVERIFY(s()->comforts()->hasUnsavedWork());
    }
    // Counts the pixels with any green at all, so faint edges count as much as full coverage. A
    // null rectangle means the whole picture; any other must lie inside it, as pixel() needs valid
    // coordinates.
    static int painted(const QImage &mask, QRect within = {})
    {
        const QImage m = mask.convertToFormat(QImage::Format_RGB32);
        const QRect area = within.isNull() ? m.rect() : within;
        int n = 0;
        // bottom() and right() are the last row and column inside the rectangle, hence <=: for 10
        // rows from 0, bottom() is 9.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGreen(m.pixel(x, y)) > 0;
        return n;
    }
    // A real drag and drop of a local file onto the main area.
    void drop(const QString &path)
    {
        QWidget *target = part<QWidget>(s(), "vwMainContainer");
        // The events hold only a pointer to this data. sendEvent returns after delivery, so a
        // local that outlives both events is enough.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A drop follows only an accepted enter, as in a real drag.
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }
    QFileDialog *visiblePanel(const char *name)
    {
        QFileDialog *panel = nullptr;
        // Unlike a QTRY macro this records no failure. On a timeout the result is null, even if a
        // hidden dialog was found, so callers have to check it.
        const bool shown = QTest::qWaitFor([&] {
            return (panel = f.window()->findChild<QFileDialog *>(name)) && panel->isVisible();
        });
        return shown ? panel : nullptr;
    }
    // Only starts the opening and does not wait for the photo. With unsaved strokes the sheet
    // comes next, so call answerSheet and then waitForPhoto.
    void openBy(const QString &route, const QString &path)
    {
        if (route == "drop") {
            drop(path);
        } else if (route == "open panel") {
            s()->intake()->openPanel(part<IMGButton>(s(), "btnAddPhoto"));
            QFileDialog *panel = visiblePanel("openPanel");
            QVERIFY(panel);
            panel->selectFile(path);
            static_cast<QDialog *>(panel)->accept();
        } else if (route == "recent") {
            // The photo was open once, so the menu offers it.
            QMenu *recent = f.app->mainMenu()->findChild<QMenu *>("menuOpenRecent");
            QVERIFY(recent);
            // The menu is never popped up here, so the signal it would send on opening is emitted
            // by hand, for whatever is filled in at that moment.
            Q_EMIT recent->aboutToShow();
            QAction *item = nullptr;
            for (QAction *a : recent->actions())
                if (a->data().toString() == QFileInfo(path).absoluteFilePath())
                    item = a;
            QVERIFY(item && item->isEnabled());
            item->trigger();
        }
    }
    // Answers the save-changes sheet: Don't Save, or Save to a new PNG beside the photos.
    QString answerSheet(bool save)
    {
        SaveChangesSheet *sheet = nullptr;
        // The lambda gives QTRY_VERIFY a void function to return from, since this one returns a
        // string.
        [&] { QTRY_VERIFY((sheet = s()->comforts()->saveChangesSheet()) && sheet->isVisible()); }();
        if (!sheet)
            return {};
        if (!save) {
            QTest::mouseClick(sheet->btnDontSave(), Qt::LeftButton);
            return {};
        }
        // Save leads on to the export's file dialog. The path is returned as soon as that dialog
        // is accepted, when the file may not be written yet; an empty string means Don't Save or
        // that a window did not appear.
        QTest::mouseClick(sheet->btnSave(), Qt::LeftButton);
        QFileDialog *panel = visiblePanel("savePanel");
        if (!panel)
            return {};
        panel->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(s()->exportFlow()->formats().indexOf("png"));
        const QString target = dir.filePath(QStringLiteral("saved-%1.png").arg(++m_saves));
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        static_cast<QDialog *>(panel)->accept();
        return target;
    }
    // Counts on through all rows, because they share one test object: saved-1.png, saved-2.png and
    // so on. A file left by an earlier row can therefore not pass for a new one.
    int m_saves = 0;
    void waitForPhoto(const QString &path)
    {
        // The path is compared as text, so pass it spelled just as it was when the photo was
        // opened.
        QTRY_COMPARE_WITH_TIMEOUT(s()->document()->photoPath(), path, 30000);
        f.waitForPreviewIdle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareTestEnvironment();
        QDesktopServices::setUrlHandler("file", &swallow, "open");
    }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("first.png"), {1200, 800}, "PNG"));
        f.waitForIntakeRepaint();
    }
    void cleanup() { f.shutDown(); }

    void aNewPhotoStartsWithAnEmptyMask_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("save");
        // Three routes with two answers each make six rows, each run in an editor of its own.
        for (const char *route : {"drop", "open panel", "recent"}) {
            QTest::addRow("%s, don't save", route) << QString::fromLatin1(route) << false;
            QTest::addRow("%s, save", route) << QString::fromLatin1(route) << true;
        }
    }
    void aNewPhotoStartsWithAnEmptyMask()
    {
        QFETCH(QString, route);
        QFETCH(bool, save);
        const QString second = writeTestPhoto(dir.filePath("second.png"), {600, 900}, "PNG");
        if (route == "recent") {
            // Open once with nothing painted, then back to the first photo to paint it.
            s()->photoDraggedWithPath(second);
            waitForPhoto(second);
            s()->photoDraggedWithPath(dir.filePath("first.png"));
            waitForPhoto(dir.filePath("first.png"));
        }
        // Nothing has been painted yet, so there is no mask to reuse, even after the two changes
        // of photo on the "recent" route.
        QVERIFY(!action(ScreenActions::ReusePreviousMask)->isEnabled());
        paintLeft();
        openBy(route, second);
        const QString saved = answerSheet(save);
        QCOMPARE(saved.isEmpty(), !save);
        waitForPhoto(second);
        // By the time the new photo is in, the old one's export must be on disk.
        QVERIFY(!save || QFileInfo::exists(saved));

        // The canvas and the mask image are checked separately, as a clean canvas alone would not
        // show that the mask is empty too.
        QCOMPARE(painted(canvas()->snapshot()), 0);
        QCOMPARE(painted(s()->maskImage()), 0);
        QVERIFY(s()->document()->steps()->isEmpty());
        QVERIFY(!action(ScreenActions::Undo)->isEnabled());
        QVERIFY(!s()->comforts()->hasUnsavedWork());
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        // The old mask can be fetched back whichever answer the sheet got.
        QVERIFY(action(ScreenActions::ReusePreviousMask)->isEnabled());
    }

    void aDropAfterAnExportIsTakenIn()
    {
        paintLeft();
        QSignalSpy exported(s(), &MainScreenVC::exportCompleted);
        f.app->btnSaveAsOnMenu->trigger();
        QFileDialog *panel = visiblePanel("savePanel");
        QVERIFY(panel);
        panel->findChild<QComboBox *>("btnPopupFileFormat")
            ->setCurrentIndex(s()->exportFlow()->formats().indexOf("gif"));
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(dir.filePath("exported.gif"));
        static_cast<QDialog *>(panel)->accept();
        // Polls the spy's list instead of waiting for the next signal, so an export that has
        // already finished passes as well.
        QTRY_VERIFY_WITH_TIMEOUT(!exported.isEmpty(), 30000);
        QCOMPARE(exported.first().first().toBool(), true);

        const QString next = writeTestPhoto(dir.filePath("next.png"), {500, 400}, "PNG");
        // No sheet is answered here: the export has saved the work. If one came up, the wait below
        // would time out.
        drop(next);
        waitForPhoto(next);
        QCOMPARE(s()->document()->photo().size(), QSize(500, 400));
        QVERIFY(s()->document()->lastExport().isNull());
    }

    void reusePreviousMaskPutsItScaledAsOneEdit()
    {
        paintLeft();
        const QImage first = canvas()->snapshot();
        // The two photos have different shapes, so pixel counts cannot be compared but shares can.
        // With 10800 of 540000 pixels painted the share is 0.02, and the check below accepts 0.018
        // to 0.022.
        const double share = double(painted(first)) / (first.width() * first.height());
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("square.png"), {700, 700}, "PNG"));
        answerSheet(false);
        waitForPhoto(dir.filePath("square.png"));
        QCOMPARE(painted(canvas()->snapshot()), 0);

        // Taken before the key is pressed, so that the wait below is for a preview requested by
        // the reuse and not an older one.
        const quint64 before = s()->previewController()->newestRequest();
        f.key(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        const QImage reused = canvas()->snapshot();
        const int w = reused.width(), h = reused.height();
        // Stretched to the new photo: the same share of it, all in its left third.
        const double reusedShare = double(painted(reused)) / (w * h);
        QVERIFY2(std::abs(reusedShare - share) < 0.1 * share,
                 qPrintable(QStringLiteral("%1 against %2").arg(reusedShare).arg(share)));
        // The rectangle covers everything right of the first third: for w = 700 it starts at 233
        // and is 467 wide.
        QCOMPARE(painted(reused, QRect(w / 3, 0, w - w / 3, h)), 0);
        QVERIFY(f.waitForPreviewAfter(before));
        QVERIFY(painted(s()->maskImage()) > 0);
        QVERIFY(s()->comforts()->hasUnsavedWork());

        // One edit: undone and redone whole.
        QCOMPARE(s()->document()->history().undoCount(), 1);
        f.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(painted(canvas()->snapshot()), 0);
        QVERIFY(!s()->comforts()->hasUnsavedWork());
        f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(canvas()->snapshot(), reused);
    }

    void panelResetResetsSettingsOnly()
    {
        paintLeft();
        const QImage mask = canvas()->snapshot();
        auto *blur = part<FlatSlider>(s(), "sliderBlurAmount");
        QLineEdit *field = part<QLineEdit>(s(), "txtBlurAmount");
        field->setFocus();
        // Without the selection the digits would be added to the number already there.
        field->selectAll();
        QTest::keyClicks(field, "15");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(blur->value(), 15.0f);
        // Lets the preview for 15 finish first, so it cannot be taken for the one the reset asks
        // for.
        f.waitForPreviewIdle();

        auto *reset = part<HoverButton>(s(), "btnReset");
        QCOMPARE(reset->text(), s()->localizedText("RESET_SETTINGS"));
        QVERIFY(!reset->toolTip().isEmpty());
        const quint64 before = s()->previewController()->newestRequest();
        QTest::mouseClick(reset, Qt::LeftButton);
        // Slider and field must be back at 60 as soon as the click returns; the document's setting
        // is read after the new preview.
        QCOMPARE(blur->value(), 60.0f);
        QCOMPARE(field->text(), QStringLiteral("60"));
        QVERIFY(f.waitForPreviewAfter(before));
        // An unset amount becomes -1, so it fails the comparison.
        QCOMPARE(s()->document()->settings()->blurAmount().value_or(-1), 60.0f);

        // The mask, its history and the tool are as they were; painting goes on.
        QCOMPARE(canvas()->snapshot(), mask);
        QVERIFY(painted(s()->maskImage()) > 0);
        QVERIFY(action(ScreenActions::Undo)->isEnabled());
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        const int w = canvas()->width(), h = canvas()->height();
        // Runs through the upper right, away from the first stroke at half height on the left, so
        // the count has to grow.
        stroke(QPoint(w / 2, h / 4), QPoint(3 * w / 4, h / 4));
        QVERIFY(painted(canvas()->snapshot()) > painted(mask));
    }
};

QTEST_MAIN(TestNewPhoto)
#include "tst_gui_newphoto.moc"
