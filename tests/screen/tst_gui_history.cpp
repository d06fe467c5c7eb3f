/*
 * Runs the editor through mask edits and compares canvas snapshots pixel for pixel before and
 * after undo and redo. Each test gets a fresh launch with a 1200 × 800 photo, so the history
 * starts out empty. Edits go in as strokes, keys or triggered actions; their effect is read back
 * from the canvas and, in the longest test, also from the mask behind the preview. The preview
 * renders later than the canvas changes, so its request number is noted before an edit and a newer
 * one is awaited after it.
 */
#include "EditorFixture.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"

#include <QMenu>
#include <QMenuBar>
#include <functional>

// Undo and redo of paint, erase, clear and invert, driven by the keys and the Edit menu.
class TestHistory : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    QAction *action(ScreenActions::Command c) const
    {
        return s()->comforts()->actions()->action(c);
    }

    void stroke(QPoint from, QPoint to) { f.stroke(from, to); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { f.key(k, modifiers); }
    // The mask the preview used after the last edit.
    QImage previewMask(quint64 before)
    {
        // A preview that does not come in time gives a null image, which painted() counts as 0.
        if (!f.waitForPreviewAfter(before))
            return {};
        return s()->maskImage();
    }
    static int painted(const QImage &mask)
    {
        int n = 0;
        // One known pixel layout, whatever format the mask comes in. The count is of pixels with
        // any green at all, so a soft edge pixel counts as much as a full one.
        const QImage m = mask.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                n += qGreen(m.pixel(x, y)) > 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("p.png"), {1200, 800}, "PNG"));
        f.waitForIntakeRepaint();
        // The tests press keys, so they wait until the view really has the focus; setFocus() alone
        // does not give it while the window is inactive.
        s()->view()->setFocus();
        QTRY_VERIFY(s()->view()->hasFocus());
    }
    void cleanup() { f.shutDown(); }

    void undoAndRedoRestoreTheExactMask()
    {
        const int w = canvas()->width(), h = canvas()->height();
        const QImage empty = canvas()->snapshot();
        QVERIFY(!action(ScreenActions::Undo)->isEnabled());
        QVERIFY(!s()->comforts()->hasUnsavedWork());

        // Each edit, and the mask it leaves on the canvas and in the preview.
        QList<QImage> masks{empty}, previews{QImage()};
        // Index i in both lists is the state after i edits. Entry 0 is the state before the first
        // one; no preview mask was taken for it, hence the null image. The request number is read
        // before doIt() runs, because the edit itself may already start the new preview.
        const auto edit = [&](const std::function<void()> &doIt) {
            const quint64 before = s()->previewController()->newestRequest();
            doIt();
            masks << canvas()->snapshot();
            previews << previewMask(before);
        };
        edit([&] { stroke(QPoint(w / 4, h / 2), QPoint(3 * w / 4, h / 2)); });
        QVERIFY(s()->comforts()->hasUnsavedWork());
        key(Qt::Key_E);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolErase));
        // The eraser goes down the middle and crosses the painted line at (w / 2, h / 2), so mask
        // 2 must have fewer painted pixels than mask 1.
        edit([&] { stroke(QPoint(w / 2, h / 4), QPoint(w / 2, 3 * h / 4)); });
        edit([&] { key(Qt::Key_Delete, Qt::ControlModifier); });
        QCOMPARE(masks.last(), empty);
        // Inverting the cleared mask paints every pixel, hence exactly w * h.
        edit([&] { key(Qt::Key_I, Qt::ControlModifier); });
        QCOMPARE(painted(masks.last()), w * h);
        QCOMPARE(painted(previews.last()), w * h);
        QVERIFY(masks[1] != masks[2] && painted(masks[1]) > painted(masks[2]));
        QVERIFY(painted(previews[1]) > painted(previews[2]));
        QVERIFY(action(ScreenActions::Undo)->isEnabled());
        QVERIFY(!action(ScreenActions::Redo)->isEnabled());

        // Back through every edit: the canvas and the preview's mask are those of before.
        for (int i = masks.size() - 2; i >= 0; --i) {
            // Four edits left five masks, so i runs 3, 2, 1, 0: one undo for each edit.
            const quint64 before = s()->previewController()->newestRequest();
            key(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(canvas()->snapshot(), masks[i]);
            const QImage mask = previewMask(before);
            // There is no stored preview mask to compare with at 0, so it only has to hold no
            // paint.
            if (i == 0)
                QCOMPARE(painted(mask), 0);
            else
                QCOMPARE(mask, previews[i]);
        }
        QVERIFY(!action(ScreenActions::Undo)->isEnabled());
        QVERIFY(!s()->comforts()->hasUnsavedWork());

        // And forward again, with both redo keys.
        for (int i = 1; i < masks.size(); ++i) {
            // Steps 1 and 3 use Ctrl+Shift+Z, steps 2 and 4 Ctrl+Y.
            if (i % 2)
                key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else
                key(Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(canvas()->snapshot(), masks[i]);
        }
        QVERIFY(!action(ScreenActions::Redo)->isEnabled());

        // An edit after an undo drops what was undone.
        key(Qt::Key_Z, Qt::ControlModifier);
        key(Qt::Key_B);
        stroke(QPoint(10, 10), QPoint(40, 10));
        QVERIFY(!action(ScreenActions::Redo)->isEnabled());
    }

    void invertingTwiceGivesTheSameBytes()
    {
        const int w = canvas()->width(), h = canvas()->height();
        stroke(QPoint(w / 3, h / 3), QPoint(w / 2, h / 2));
        const QImage painted = canvas()->snapshot();
        key(Qt::Key_I, Qt::ControlModifier);
        // Without this check an invert that does nothing would pass the comparison below.
        QVERIFY(canvas()->snapshot() != painted);
        key(Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(canvas()->snapshot(), painted);
        // A stroke painted after an invert lands on the inverted picture, also after a replay.
        key(Qt::Key_I, Qt::ControlModifier);
        key(Qt::Key_E);
        stroke(QPoint(20, 20), QPoint(60, 20));
        const QImage drawn = canvas()->snapshot();
        // Hands the canvas its own record to draw again. The result matches only if the record
        // keeps the invert and the stroke in their order.
        canvas()->restoreDrawedPoints(canvas()->arrDrawedPoints());
        QCOMPARE(canvas()->snapshot(), drawn);
    }

    void editMenuTriggersTheSameEdits()
    {
        QMenuBar *bar = f.app->mainMenu();
        QMenu *edit = bar->findChild<QMenu *>("menuEdit");
        QVERIFY(edit);
        // Each item shows its key.
        QCOMPARE(action(ScreenActions::Undo)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        const int w = canvas()->width(), h = canvas()->height();
        stroke(QPoint(w / 4, h / 4), QPoint(w / 3, h / 4));
        const QImage painted = canvas()->snapshot();
        action(ScreenActions::ClearMask)->trigger();
        // The local image named painted hides the function, so this-> is needed.
        QCOMPARE(this->painted(canvas()->snapshot()), 0);
        action(ScreenActions::Undo)->trigger();
        QCOMPARE(canvas()->snapshot(), painted);
        // Clearing an empty mask is no edit.
        action(ScreenActions::ClearMask)->trigger();
        action(ScreenActions::ClearMask)->trigger();
        // The stroke makes 1, the clear 2, the undo takes it back to 1 and the next clear makes 2
        // again. If the last clear counted, this would be 3.
        QCOMPARE(s()->document()->history().undoCount(), 2);
    }

    void aNewPhotoStartsANewHistory()
    {
        const int w = canvas()->width(), h = canvas()->height();
        // The stroke is unsaved work, which is what brings up the sheet when the next photo
        // arrives.
        stroke(QPoint(w / 4, h / 4), QPoint(w / 3, h / 4));
        QVERIFY(action(ScreenActions::Undo)->isEnabled());
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("q.png"), {900, 900}, "PNG"));
        SaveChangesSheet *sheet = nullptr;
        // The sheet is fetched anew on each try, since it may not exist yet on the first.
        QTRY_VERIFY((sheet = s()->comforts()->saveChangesSheet()) && sheet->isVisible());
        QTest::mouseClick(sheet->btnDontSave(), Qt::LeftButton);
        QTRY_COMPARE(QFileInfo(s()->document()->photoPath()).fileName(), QStringLiteral("q.png"));
        QTRY_VERIFY(!s()->previewController()->isBusy());
        // The new photo starts with an empty mask, not the last photo's.
        QCOMPARE(painted(canvas()->snapshot()), 0);
        QVERIFY(!action(ScreenActions::Undo)->isEnabled());
        QVERIFY(!s()->comforts()->hasUnsavedWork());
    }
};

QTEST_MAIN(TestHistory)
#include "tst_gui_history.moc"
