/*
 * Drives a real editor window with mouse events and judges the brush by pixels read back from it.
 * Each test starts on a freshly launched editor with a detailed photo, acts through helpers that
 * scroll, click and wait for the preview, then compares images. Three pictures serve as evidence:
 * the after view for blur, a grab of the window for button looks, and the mask or canvas for
 * stroke extent. Previews arrive asynchronously, so a request number is noted before an action and
 * awaited afterwards, or the pixels are polled.
 */
#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "controls/HoverButton.h"
#include "controls/IMGButton.h"
#include "controls/ImageView.h"
#include "paint/AKPaintView.h"
#include "screen/OverlayBar.h"
#include "screen/PreviewController.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsController.h"
#include "screen/SettingsPanel.h"

#include <QCheckBox>
#include <QScrollArea>

using SliderTable::Slider;

// The brush as it looks and feels, with real events: the chosen tool shows, the background's
// reset takes back all of it, a stroke reaches its release point, the blur follows a drag.
class TestBrushFeel : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    SettingsPanel *panel() const { return s()->settingsPanel(); }
    PreviewController *preview() const { return s()->previewController(); }
    AKPaintView *canvas() const { return s()->paintView(); }

    // Converted to one fixed format, so that whole images can be compared with == and their pixels
    // channel by channel.
    QImage afterView() const
    {
        return part<ImageView>(s(), "imgvwAfterBokesh")
            ->image()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Largest difference between the after view and the fitted photo over a square.
    int blurAround(QPoint centre, int half = 2) const
    {
        // The result is the worst single channel, not a sum: (200, 90, 40) against (130, 95, 40)
        // gives 70. With half = 2 the square is 5 by 5 pixels, and it must lie inside both images.
        const QImage after = afterView();
        const QImage photo = s()->resizedInputImage().convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        for (int y = centre.y() - half; y <= centre.y() + half; ++y)
            for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
                const QRgb a = after.pixel(x, y), b = photo.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        return worst;
    }

    // What the window shows of a widget, from its own painting.
    QImage shownOf(QWidget *widget) const
    {
        // Grabbing from the window includes whatever lies behind the widget. The widget must be
        // scrolled into view first, or the rectangle shows something else.
        const QPoint origin = widget->mapTo(f.window(), QPoint(0, 0));
        return f.window()
            ->grab(QRect(origin, widget->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Pixels unlike the top-left one: a button drawn as nothing is its background only.
    static int drawnPixels(const QImage &image)
    {
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != image.pixel(0, 0);
        return drawn;
    }

    void clickShown(QWidget *widget, QPoint at)
    {
        part<QScrollArea>(s(), "scrollvwSettings")->ensureWidgetVisible(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    }
    void clickSliderAt(Slider id, double fraction)
    {
        FlatSlider *slider = panel()->slider(id);
        // The last pixel is width - 1, so a fraction of 1 still lands on the slider; at width 120,
        // 0.7 gives x = 83.
        clickShown(slider, QPoint(int(fraction * (slider->width() - 1)), slider->height() / 2));
    }
    bool waitForPreviewOf(const std::function<void()> &act)
    {
        // Read before acting: a number taken afterwards could already include the request the
        // action made, and the wait would then look for one that never comes.
        const quint64 before = preview()->newestRequest();
        act();
        if (!f.waitForPreviewAfter(before))
            return false;
        // One action may ask for more than one preview; waiting for idle keeps a late one from
        // changing the picture under the caller's comparison.
        f.waitForPreviewIdle();
        return true;
    }

    // Where along the row y the mask covers at least half: [first, last].
    static std::pair<int, int> coveredRun(const QImage &image, int y, bool alpha)
    {
        // Both stay -1 when nothing is covered. Gaps are not noticed: values 0, 130, 90, 200 give
        // {1, 3}.
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if ((alpha ? qAlpha(p) : qGreen(p)) >= 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        return {first, last};
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { f.launchWithDetailedPhoto(dir.filePath("detail.png")); }
    void cleanup() { f.shutDown(); }

    void theChosenToolShows()
    {
        IMGButton *paint = panel()->paintButton();
        IMGButton *eraser = panel()->eraserButton();
        part<QScrollArea>(s(), "scrollvwSettings")->ensureWidgetVisible(paint);
        // Taken before any click, so this relies on the paint tool being the chosen one at launch.
        // These two images are the reference for the return to paint below.
        const QImage paintChosen = shownOf(paint), eraserIdle = shownOf(eraser);
        QVERIFY(drawnPixels(paintChosen) > 50 && drawnPixels(eraserIdle) > 50);
        // Each tool chosen by a click, the other shown idle; neither vanishes.
        QTest::mouseClick(eraser, Qt::LeftButton);
        QTRY_VERIFY(shownOf(eraser) != eraserIdle);
        QVERIFY(drawnPixels(shownOf(eraser)) > 50);
        QVERIFY(drawnPixels(shownOf(paint)) > 50);
        QVERIFY(shownOf(paint) != paintChosen);
        QVERIFY(canvas()->eraser());
        QTest::mouseClick(paint, Qt::LeftButton);
        QTRY_COMPARE(shownOf(paint), paintChosen);
        QCOMPARE(shownOf(eraser), eraserIdle);
        QVERIFY(!canvas()->eraser());
        // Chosen again, it stays shown.
        QTest::mouseClick(paint, Qt::LeftButton);
        QTRY_COMPARE(shownOf(paint), paintChosen);
    }

    void backgroundResetTakesBackAllOfIt()
    {
        const int w = canvas()->width(), h = canvas()->height();
        // The stroke comes first so that the reset is judged on a picture with painted blur, which
        // it must leave alone.
        QVERIFY(waitForPreviewOf([&] { f.stroke(QPoint(w / 4, h / 2), QPoint(w / 2, h / 2)); }));
        const QImage before = afterView();
        for (const Slider id :
             {Slider::Vignette, Slider::EdgeBlurAmount, Slider::MotionBlurAmount, Slider::Contrast})
            QVERIFY(waitForPreviewOf([&] { clickSliderAt(id, 0.7); }));
        QCheckBox *haloFree = panel()->haloFreeBox();
        QVERIFY(waitForPreviewOf([&] { clickShown(haloFree, QPoint(8, haloFree->height() / 2)); }));
        QVERIFY(haloFree->isChecked());
        // Without a visible change here, the final comparison would pass even if the reset did
        // nothing.
        QVERIFY(afterView() != before);
        HoverButton *reset = nullptr;
        for (HoverButton *button : panel()->groupResetButtons())
            if (button->tag() == int(SliderTable::Group::Background))
                reset = button;
        QVERIFY(reset);
        QVERIFY(waitForPreviewOf([&] { clickShown(reset, reset->rect().center()); }));
        for (const Slider id :
             {Slider::Vignette, Slider::EdgeBlurAmount, Slider::MotionBlurAmount, Slider::Contrast})
            QCOMPARE(panel()->value(id), SliderTable::row(id).initial);
        QVERIFY(!haloFree->isChecked());
        // Exact equality: the stroke survives, and no setting leaves a trace in the pixels.
        QCOMPARE(afterView(), before);
    }

    void strokeEndsAtTheReleasePoint_data()
    {
        QTest::addColumn<double>("beyond"); // how far past the last move the button is released
        QTest::newRow("released where the last move ended") << 0.0;
        QTest::newRow("released past the last move") << 30.0;
    }
    void strokeEndsAtTheReleasePoint()
    {
        QFETCH(double, beyond);
        // A hard brush; one move whose length leaves most of a spacing after its last stamp.
        panel()->slider(Slider::BrushHardness)->setValue(100);
        // The handler is called directly because the value was set from code; the spacing is read
        // only after it.
        s()->settingsController()->brushHardnessChanged();
        const double spacing = canvas()->brushPixelStep();
        QVERIFY(spacing > 2);
        const int y = canvas()->height() / 2;
        const QPoint a(canvas()->width() / 4, y);
        // With a spacing of 10 the move is 109 long: stamps fall at 0, 10 and so on to 100,
        // leaving 9 uncovered unless the end is stamped too. A tiny spacing would leave a
        // remainder that the one-pixel tolerance hides.
        const QPoint moved = a + QPoint(int(10.9 * spacing), 0);
        const QPoint released = moved + QPoint(int(beyond), 0);
        QVERIFY(waitForPreviewOf([&] {
            QTest::mouseMove(canvas(), a);
            QTest::mousePress(canvas(), Qt::LeftButton, {}, a);
            QTest::mouseMove(canvas(), moved);
            // No move precedes the release at its new position, so in the second row the release
            // alone must carry the stroke over the last 30 pixels.
            QTest::mouseRelease(canvas(), Qt::LeftButton, {}, released);
        }));
        // The stamps at both ends are alike: the stroke reaches as far past its release point as
        // before its press point, in the preview's mask and on the canvas.
        for (const bool onCanvas : {false, true}) {
            const QImage picture = onCanvas ? canvas()->snapshot() : s()->maskImage();
            const auto [first, last] = coveredRun(picture, y, onCanvas);
            // A run starting at 0 would be cut off by the image edge, and its reach before the
            // press point could not be measured.
            QVERIFY(first > 0 && first < a.x());
            QVERIFY2(
                std::abs((last - released.x()) - (a.x() - first)) <= 1,
                qPrintable(QStringLiteral("%1: covered %2 to %3, pressed at %4, released at %5")
                               .arg(onCanvas ? "canvas" : "mask")
                               .arg(first)
                               .arg(last)
                               .arg(a.x())
                               .arg(released.x())));
        }
    }

    void blurFollowsTheBrushWhileDragging()
    {
        // Overlay off: the preview is all the user sees of the stroke.
        QTest::mouseClick(s()->comforts()->overlayBar()->overlayButton(), Qt::LeftButton);
        QTRY_VERIFY(!s()->comforts()->overlayShown());
        const int w = canvas()->width(), h = canvas()->height();
        const QPoint a(w / 5, h / 2), b(2 * w / 5, h / 2), c(3 * w / 5, h / 2);
        QTest::mouseMove(canvas(), a);
        QTest::mousePress(canvas(), Qt::LeftButton, {}, a);
        // Multiplying before dividing makes the sixth step land exactly on b.
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(canvas(), a + (b - a) * i / 6);
        QVERIFY(QTest::qWaitFor([&] { return blurAround((a + b) / 2) > 60; }, 10000));
        // The half not yet painted must still match the photo, so the blur seen above comes from
        // the stroke and not from the whole picture changing.
        QVERIFY(blurAround((b + c) / 2) <= 1);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(canvas(), b + (c - b) * i / 6);
        QVERIFY(QTest::qWaitFor([&] { return blurAround((b + c) / 2) > 60; }, 10000));
        // Proves that both waits were met with the button still down, not by a preview made on
        // release.
        QVERIFY(canvas()->isStroking());
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, c);
        f.waitForPreviewIdle();
        QVERIFY(blurAround((a + b) / 2) > 60 && blurAround((b + c) / 2) > 60);
    }
};

QTEST_MAIN(TestBrushFeel)
#include "tst_gui_brushfeel.moc"
