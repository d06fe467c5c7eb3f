#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "paint/AKPaintView.h"
#include "screen/MaskOutline.h"
#include "screen/OverlayBar.h"
#include "screen/RememberedSettings.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenComforts.h"

#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

// The mask overlay's switch and opacity, the compare and the outline, checked on the pixels
// the window shows.
class TestOverlay : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;
    // The canvas's picture after the stroke: its alpha is the coverage.
    QImage painted;

    MainScreenVC *s() const { return f.screen(); }
    ScreenComforts *comforts() const { return s()->comforts(); }
    AKPaintView *canvas() const { return s()->paintView(); }
    QAction *action(ScreenActions::Command c) const { return comforts()->actions()->action(c); }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { f.key(k, modifiers); }
    QWidget *focusTarget() { return f.focusTarget(); }
    // A stroke across the photo's middle, then its preview.
    bool paintAcross()
    {
        const quint64 before = s()->previewController()->newestRequest();
        const int w = canvas()->width(), h = canvas()->height();
        const QPoint from(w / 4, h / 2), to(3 * w / 4, h / 2);
        QTest::mouseMove(canvas(), from);
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(canvas(), from + (to - from) * i / 12);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
        return f.waitForPreviewAfter(before);
    }

    // The pointer back over the photo: the canvas shows again.
    bool pointAtPhoto()
    {
        const QPoint at(canvas()->width() / 2, canvas()->height() / 3);
        QCursor::setPos(canvas()->mapToGlobal(at));
        QTest::mouseMove(canvas()->isVisible() ? canvas() : part<QWidget>(s(), "touchDrawView"),
                         at);
        return QTest::qWaitFor([&] { return canvas()->isVisible(); }, 3000);
    }

    // What the window shows over the photo's frame, from the X server.
    QImage shown() const
    {
        const QWidget *frame = part<ImageView>(s(), "imgvwBeforeBokesh");
        const QPoint origin = frame->mapTo(f.window(), QPoint(0, 0));
        return f.window()
            ->screen()
            ->grabWindow(f.window()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(origin, frame->size()));
    }
    static int difference(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    }
    // The largest difference between the window and `expected` at any point of `at`.
    int worstAt(const QList<QPoint> &at, const std::function<QRgb(QPoint)> &expected) const
    {
        const QImage image = shown();
        int worst = 0;
        for (const QPoint &p : at)
            worst = std::max(worst, difference(image.pixel(p), expected(p)));
        return worst;
    }
    // The preview with the green canvas laid over it at `opacity` (straight alpha).
    QRgb overlaid(QPoint p, float opacity) const
    {
        const QRgb under = part<ImageView>(s(), "imgvwAfterBokesh")->image().pixel(p);
        const double a = opacity * qAlpha(painted.pixel(p)) / 255.0;
        return qRgb(int(std::lround(qRed(under) * (1 - a))),
                    int(std::lround(qGreen(under) * (1 - a) + 255 * a)),
                    int(std::lround(qBlue(under) * (1 - a))));
    }
    QRgb photo(QPoint p) const { return s()->resizedInputImage().pixel(p); }
    // Across the stroke's soft edge: coverage from none to full.
    QList<QPoint> acrossTheStroke() const
    {
        QList<QPoint> points;
        const int x = canvas()->width() / 2, y = canvas()->height() / 2;
        for (int dy = -40; dy <= 40; dy += 4)
            points << QPoint(x, y + dy);
        return points;
    }
    // Waits until the window shows `expected` at the points (within rounding).
    bool showsAt(const QList<QPoint> &at, const std::function<QRgb(QPoint)> &expected) const
    {
        return QTest::qWaitFor([&] { return worstAt(at, expected) <= 3; }, 5000);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(writeTestPhoto(dir.filePath("p.png"), {1200, 800}, "PNG"));
        f.waitForIntakeRepaint();
        s()->view()->setFocus();
        QTRY_VERIFY(s()->view()->hasFocus());
        QVERIFY(paintAcross());
        painted = canvas()->snapshot();
        // The pointer rests over the photo: the canvas shows.
        QTRY_VERIFY(canvas()->isVisible());
    }
    void cleanup() { f.shutDown(); }

    void overlaySwitchAndOpacityChangeTheGreenOnly()
    {
        const QList<QPoint> points = acrossTheStroke();
        QCOMPARE(qAlpha(painted.pixel(points.first())), 0);
        QCOMPARE(qAlpha(painted.pixel(points.at(points.size() / 2))), 255);
        QVERIFY(comforts()->overlayShown());
        QCOMPARE(comforts()->overlayOpacity(), 0.6f);
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.6f); }));

        // O: off, the preview alone; the menu's check and the button follow.
        key(Qt::Key_O);
        QVERIFY(!action(ScreenActions::ToggleOverlay)->isChecked());
        QVERIFY(!comforts()->overlayBar()->overlayButton()->isChecked());
        QVERIFY(showsAt(points, [&](QPoint p) {
            return part<ImageView>(s(), "imgvwAfterBokesh")->image().pixel(p);
        }));
        QVERIFY(canvas()->isVisible()); // it still takes the strokes
        // The button: on again.
        QTest::mouseClick(comforts()->overlayBar()->overlayButton(), Qt::LeftButton);
        QVERIFY(comforts()->overlayShown());
        QVERIFY(action(ScreenActions::ToggleOverlay)->isChecked());
        QVERIFY(comforts()->overlayBar()->overlayButton()->isChecked());
        QVERIFY(pointAtPhoto());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.6f); }));

        // The space bar on the focused button switches it as well.
        IMGButton *button = comforts()->overlayBar()->overlayButton();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(!comforts()->overlayShown());
        QVERIFY(!button->isChecked());
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(comforts()->overlayShown());
        QVERIFY(button->isChecked());
        s()->view()->setFocus();

        // Three steps fainter by keys, the slider's end for full strength.
        key(Qt::Key_O);
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(comforts()->overlayOpacity(), 0.3f);
        QVERIFY(comforts()->overlayShown()); // a new opacity shows it
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.3f); }));
        FlatSlider *slider = comforts()->overlayBar()->opacitySlider();
        QCOMPARE(slider->value(), 30.0f);
        // While it is dragged the canvas shows, though the pointer is on the slider.
        QCursor::setPos(slider->mapToGlobal(QPoint(slider->width() - 1, 5)));
        QTest::mouseMove(slider, QPoint(slider->width() - 1, 5));
        QTRY_VERIFY(!canvas()->isVisible());
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 5));
        QCOMPARE(comforts()->overlayOpacity(), 1.0f);
        QVERIFY(canvas()->isVisible());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 1.0f); }));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 5));
        QVERIFY(!canvas()->isVisible());
        QVERIFY(pointAtPhoto());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 1.0f); }));
        // A quick click (press and release in one turn of the loop) leaves no stale picture.
        key(Qt::Key_Down, Qt::AltModifier);
        QTest::mouseMove(slider, QPoint(slider->width() - 1, 5));
        QTRY_VERIFY(!canvas()->isVisible());
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 5));
        QVERIFY(pointAtPhoto());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 1.0f); }));
        QVERIFY(!action(ScreenActions::OverlayStronger)->isEnabled());
        QCOMPARE(RememberedSettings::number(RememberedSettings::kOverlayOpacity, 0.1, 1), 1.0);
        // The bottom of the range holds; the slider, which has the focus now, hands the keys on.
        QCOMPARE(QApplication::focusWidget(), slider);
        for (int i = 0; i < 12; ++i)
            key(Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(comforts()->overlayOpacity(), 0.1f);
        QVERIFY(!action(ScreenActions::OverlayWeaker)->isEnabled());

        // None of it reaches the mask.
        QCOMPARE(canvas()->snapshot(), painted);
    }

    void compareShowsTheUneditedPhotoWhileHeld()
    {
        const QList<QPoint> points = acrossTheStroke();
        const QPoint middle = points.at(points.size() / 2);
        // Painted: the preview is not the photo there.
        QVERIFY(difference(part<ImageView>(s(), "imgvwAfterBokesh")->image().pixel(middle),
                           photo(middle)) > 20);
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.6f); }));

        // The key: the photo, without the green, while it is down.
        QTest::keyPress(focusTarget(), Qt::Key_C);
        QVERIFY(comforts()->isComparing());
        QVERIFY(action(ScreenActions::Compare)->isChecked());
        QVERIFY(showsAt(points, [&](QPoint p) { return photo(p); }));
        QTest::keyRelease(focusTarget(), Qt::Key_C);
        QVERIFY(!comforts()->isComparing());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.6f); }));

        // A modifier pressed meanwhile does not keep it.
        QTest::keyPress(focusTarget(), Qt::Key_C);
        QTest::keyRelease(focusTarget(), Qt::Key_C, Qt::ShiftModifier);
        QVERIFY(!comforts()->isComparing());

        // The button, held with the mouse.
        IMGButton *button = comforts()->overlayBar()->compareButton();
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(comforts()->isComparing());
        QVERIFY(showsAt(points, [&](QPoint p) { return photo(p); }));
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!comforts()->isComparing());
        QVERIFY(button->isEnabled());
        QVERIFY(pointAtPhoto());
        QVERIFY(showsAt(points, [&](QPoint p) { return overlaid(p, 0.6f); }));
        // Or with the space bar, once it has the focus.
        button->setFocus();
        QTest::keyPress(button, Qt::Key_Space);
        QVERIFY(comforts()->isComparing());
        QTest::keyRelease(button, Qt::Key_Space);
        QVERIFY(!comforts()->isComparing());
        // The menu, where nothing is held, switches it.
        action(ScreenActions::Compare)->trigger();
        QVERIFY(comforts()->isComparing());
        action(ScreenActions::Compare)->trigger();
        QVERIFY(!comforts()->isComparing());
        QVERIFY(!action(ScreenActions::Compare)->isChecked());

        // The window losing the keyboard ends it: its release goes elsewhere.
        QTest::keyPress(focusTarget(), Qt::Key_C);
        QVERIFY(comforts()->isComparing());
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(f.window(), &deactivate);
        QVERIFY(!comforts()->isComparing());
    }

    void outlineFollowsThePaintedEdgeOnly()
    {
        QVERIFY(!comforts()->outlineShown());
        QVERIFY(!comforts()->maskOutline()->isVisible());
        // The pointer leaves the photo: the canvas hides, the preview alone shows.
        QTest::mouseMove(part<IMGButton>(s(), "btnAddPhoto"));
        s()->mousemoveOutFromImageRegion();
        QVERIFY(!canvas()->isVisible());
        const QImage preview =
            part<ImageView>(s(), "imgvwAfterBokesh")->image().convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE(shown(), preview);

        key(Qt::Key_O, Qt::ShiftModifier);
        QVERIFY(action(ScreenActions::ToggleOutline)->isChecked());
        QVERIFY(comforts()->overlayBar()->outlineButton()->isChecked());
        QVERIFY(comforts()->maskOutline()->isVisible());
        QImage image;
        QTRY_VERIFY((image = shown()) != preview);

        // Where the mask crosses half coverage, by pixels: inside and outside both within
        // `reach` of a point.
        const QImage mask = s()->maskImage().convertToFormat(QImage::Format_RGB32);
        auto nearEdge = [&](QPoint p, int reach) {
            bool in = false, out = false;
            for (int y = p.y() - reach; y <= p.y() + reach; ++y)
                for (int x = p.x() - reach; x <= p.x() + reach; ++x)
                    if (mask.rect().contains(x, y))
                        (qGreen(mask.pixel(x, y)) >= 128 ? in : out) = true;
            return in && out;
        };
        auto changed = [&](QPoint p) {
            return image.rect().contains(p) && difference(image.pixel(p), preview.pixel(p)) > 8;
        };
        int drawn = 0, edge = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPoint p(x, y);
                if (changed(p)) {
                    ++drawn;
                    QVERIFY2(nearEdge(p, 3), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
                // Every edge pixel of the mask has the line beside it.
                if (nearEdge(p, 1) && qGreen(mask.pixel(p)) >= 128 && x > 2 && y > 2 &&
                    x < image.width() - 3 && y < image.height() - 3) {
                    ++edge;
                    bool seen = false;
                    for (int dy = -2; dy <= 2 && !seen; ++dy)
                        for (int dx = -2; dx <= 2 && !seen; ++dx)
                            seen = changed(p + QPoint(dx, dy));
                    QVERIFY2(seen, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(edge > 100);
        QVERIFY(drawn > edge);

        // Hidden while comparing, back after.
        QTest::keyPress(focusTarget(), Qt::Key_C);
        QVERIFY(showsAt({QPoint(image.width() / 2, image.height() / 2)},
                        [&](QPoint p) { return photo(p); }));
        QVERIFY(!comforts()->maskOutline()->isVisible());
        QTest::keyRelease(focusTarget(), Qt::Key_C);
        QTRY_COMPARE(shown(), image);

        // A new edit moves it: nothing painted, no line.
        const quint64 before = s()->previewController()->newestRequest();
        key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f.waitForPreviewAfter(before));
        QTRY_COMPARE(shown(), part<ImageView>(s(), "imgvwAfterBokesh")
                                  ->image()
                                  .convertToFormat(QImage::Format_RGB32));
        key(Qt::Key_O, Qt::ShiftModifier);
        QVERIFY(!comforts()->maskOutline()->isVisible());
    }

    void viewMenuShowsTheCommandsWithTheirKeys()
    {
        QMenu *view = f.app->mainMenu()->findChild<QMenu *>("menuView");
        QVERIFY(view);
        const std::pair<ScreenActions::Command, QKeySequence> expected[] = {
            {ScreenActions::ToggleOverlay, QKeySequence(Qt::Key_O)},
            {ScreenActions::OverlayStronger, QKeySequence(Qt::ALT | Qt::Key_Up)},
            {ScreenActions::OverlayWeaker, QKeySequence(Qt::ALT | Qt::Key_Down)},
            {ScreenActions::ToggleOutline, QKeySequence(Qt::SHIFT | Qt::Key_O)},
            {ScreenActions::Compare, QKeySequence(Qt::Key_C)},
        };
        for (const auto &[command, keys] : expected) {
            QVERIFY(view->actions().contains(action(command)));
            QCOMPARE(action(command)->shortcut(), keys);
        }
        // The bar's controls tell their keys as well.
        QVERIFY(comforts()->overlayBar()->overlayButton()->toolTip().endsWith("(O)"));
        QVERIFY(comforts()->overlayBar()->compareButton()->toolTip().endsWith("(C)"));
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_gui_overlay.moc"
