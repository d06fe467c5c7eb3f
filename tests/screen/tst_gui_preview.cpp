#include "EditorFixture.h"
#include "ScreenParts.h"
#include "controls/FlatSlider.h"
#include "controls/ImageView.h"
#include "effects/CoreFilterObject.h"
#include "paint/AKPaintView.h"
#include "screen/PreviewController.h"
#include "screen/SaveChangesSheet.h"
#include "screen/ScreenComforts.h"
#include "screen/SettingsPanel.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>

using SliderTable::Slider;

// Paints on the canvas with real mouse events and checks what the after view shows.
class TestPreview : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }
    SettingsPanel *panel() const { return s()->settingsPanel(); }
    PreviewController *preview() const { return s()->previewController(); }

    static int difference(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    }

    // Largest difference between the after view and the fitted photo over a square.
    int maxDifferenceAround(QPoint centre, int half) const
    {
        const QImage after =
            part<ImageView>(s(), "imgvwAfterBokesh")->image().convertToFormat(QImage::Format_RGB32);
        const QImage photo = s()->resizedInputImage().convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        for (int y = centre.y() - half; y <= centre.y() + half; ++y)
            for (int x = centre.x() - half; x <= centre.x() + half; ++x)
                worst = std::max(worst, difference(after.pixel(x, y), photo.pixel(x, y)));
        return worst;
    }

    void stroke(QPoint from, QPoint to)
    {
        AKPaintView *canvas = s()->paintView();
        QTest::mouseMove(canvas, from);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(canvas, from + (to - from) * i / steps);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

    // A stroke, then the preview of a request made after it began.
    bool strokeAndWait(QPoint from, QPoint to)
    {
        const quint64 before = preview()->newestRequest();
        stroke(from, to);
        return f.waitForPreviewAfter(before);
    }

    // A click at the slider's left or right end moves it to its minimum or maximum.
    void clickSliderEnd(Slider id, bool maximum)
    {
        FlatSlider *slider = panel()->slider(id);
        const QPoint at(maximum ? slider->width() - 1 : 0, slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
    }

    // A click at a fraction of the slider's travel, as a user moves it there.
    void clickSliderAt(Slider id, double fraction)
    {
        FlatSlider *slider = panel()->slider(id);
        part<QScrollArea>(s(), "scrollvwSettings")->ensureWidgetVisible(slider);
        const QPoint at(int(fraction * (slider->width() - 1)), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
    }

    // Bands across the photo, each 12 pixels high and as wide as the photo: a streak along
    // them keeps them, any blur across them smooths them.
    static QString bandsPhoto(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, (y / 12) % 2 ? qRgb(230, 200, 60) : qRgb(30, 40, 120));
        image.save(path, "PNG");
        return path;
    }

    // A photo taken in, once the preview its intake asks for is shown.
    void dropPhoto(const QString &path)
    {
        const quint64 before = preview()->newestRequest();
        s()->photoDraggedWithPath(path);
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
    }

    QImage afterView() const
    {
        return part<ImageView>(s(), "imgvwAfterBokesh")
            ->image()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Pixels that differ between two previews, where the mask is painted and where it is not.
    struct Changed
    {
        int painted = 0;
        int unpainted = 0;
    };
    Changed changedPixels(const QImage &a, const QImage &b) const
    {
        const QImage mask = s()->maskImage();
        Changed changed;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    ++(qGreen(mask.pixel(x, y)) > 0 ? changed.painted : changed.unpainted);
        return changed;
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init() { f.launchWithDetailedPhoto(dir.filePath("detail.png")); }
    void cleanup() { f.shutDown(); }

    void strokeBlursOnlyWhereItIsPainted()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        const QPoint a(w / 4, h / 2), b(w / 2, h / 2);
        QVERIFY(strokeAndWait(a, b));
        const QImage after = part<ImageView>(s(), "imgvwAfterBokesh")->image();
        QCOMPARE(after.size(), s()->resizedInputImage().size());
        // Inside the stroke the checkerboard is smoothed away.
        QVERIFY2(maxDifferenceAround((a + b) / 2, 2) > 60, "stroke region not blurred");
        // ... into the checkerboard's mean, neither darkened nor faded (about 130 in linear-light
        // averaging of 20/240, near the middle of the two values).
        const QRgb centre = after.pixel((a + b) / 2);
        QVERIFY2(qGreen(centre) > 110 && qGreen(centre) < 200,
                 qPrintable(QString::number(qGreen(centre))));
        QVERIFY(std::abs(qGreen(after.pixel((a + b) / 2 + QPoint(3, 1))) - qGreen(centre)) <= 3);
        // Far from it the photo keeps every pixel.
        QVERIFY(maxDifferenceAround(QPoint(w - 30, 30), 10) <= 1);
        QVERIFY(maxDifferenceAround(QPoint(w / 2, h - 30), 10) <= 1);
        // On the soft rim the two mix: the mask is neither 0 nor 1 there.
        const QImage mask = s()->maskImage();
        bool foundRim = false;
        for (int y = h / 2; y < h / 2 + 60 && !foundRim; ++y) {
            const int g = qGreen(mask.pixel((a.x() + b.x()) / 2, y));
            foundRim = g > 40 && g < 215;
        }
        QVERIFY(foundRim);
    }

    void aStrokeBlendsAgainWithoutBlurringAgain()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(strokeAndWait(QPoint(w / 4, h / 3), QPoint(w / 2, h / 3)));
        f.waitForPreviewIdle();
        const int made = preview()->layersMade();
        QVERIFY(strokeAndWait(QPoint(w / 4, 2 * h / 3), QPoint(w / 2, 2 * h / 3)));
        QCOMPARE(preview()->layersMade(), made);
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, 2 * h / 3), 2) > 60);
        // A setting that changes the layers blurs once more.
        const quint64 before = preview()->newestRequest();
        clickSliderEnd(Slider::BlurAmount, true);
        QVERIFY(f.waitForPreviewAfter(before));
        QCOMPARE(preview()->layersMade(), made + 1);
    }

    void newestRequestWinsOverManyAlternations()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(strokeAndWait(QPoint(w / 4, h / 2), QPoint(w / 2, h / 2)));
        f.waitForPreviewIdle();
        const quint64 before = preview()->newestRequest();
        const int started = preview()->jobsStarted();
        const int superseded = preview()->requestsSuperseded();
        // Each click asks for a preview through the queue; the next click follows as soon as
        // the request is made, while the job of the one before may still run.
        QSignalSpy requested(preview(), &PreviewController::requested);
        for (int i = 0; i < 40; ++i) {
            clickSliderEnd(Slider::BlurAmount, i % 2 == 0);
            QVERIFY(requested.count() > i || requested.wait(5000));
        }
        QCOMPARE(panel()->value(Slider::BlurAmount), 0.0f);
        QCOMPARE(preview()->newestRequest(), before + 40);
        QTRY_VERIFY_WITH_TIMEOUT(!preview()->isBusy(), 30000);
        // The view ends with the sharp one, also where the stroke lies.
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, h / 2), 4) <= 1);
        // At most one job ran at a time: the others waited and were replaced, never run.
        QCOMPARE(preview()->jobsStarted() - started + preview()->requestsSuperseded() - superseded,
                 40);
    }

    void erasingMakesItSharpAgain()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(strokeAndWait(QPoint(w / 4, h / 2), QPoint(w / 2, h / 2)));
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, h / 2), 2) > 60);
        panel()->slider(Slider::BrushHardness)->setValue(100);
        s()->settingsController()->selectTool(part<IMGButton>(s(), "btnEraser"));
        s()->settingsController()->brushHardnessChanged();
        panel()->slider(Slider::BrushDiameter)->setValue(120);
        s()->settingsController()->brushDiameterChanged();
        QVERIFY(strokeAndWait(QPoint(w * 3 / 8 - 5, h / 2), QPoint(w * 3 / 8 + 5, h / 2)));
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, h / 2), 2) <= 1);
        // The part not erased stays blurred.
        QVERIFY(maxDifferenceAround(QPoint(w / 4 + 6, h / 2), 2) > 60);
    }

    void resizeRepaintsAtTheSameRelativePlaceAndSize()
    {
        AKPaintView *canvas = s()->paintView();
        QVERIFY(strokeAndWait(QPoint(canvas->width() / 3, canvas->height() / 3),
                              QPoint(canvas->width() / 3 + 20, canvas->height() / 3)));
        const QImage before = canvas->snapshot();
        const double widthBefore = canvas->width();
        const quint64 request = preview()->newestRequest();
        f.window()->resize(f.window()->width() - 300, f.window()->height() - 150);
        QTRY_VERIFY(canvas->width() < widthBefore);
        // Right after the end of the resize the stroke is painted again at the new size.
        QVERIFY(f.waitForPreviewAfter(request));
        const QImage after = canvas->snapshot();
        const double scale = after.width() / widthBefore;
        const QRect a = paintedBox(before), b = paintedBox(after);
        QVERIFY2(std::abs(b.center().x() - a.center().x() * scale) <= 2, "moved");
        QVERIFY2(std::abs(b.width() - a.width() * scale) <= 3, "stamp size did not follow");
        QVERIFY2(std::abs(b.height() - a.height() * scale) <= 3, "stamp size did not follow");
    }

    void aNewPhotoGetsTheStrokesOfThePreviousOneAtOnce()
    {
        AKPaintView *canvas = s()->paintView();
        const QPoint a(canvas->width() / 2, canvas->height() / 4);
        QVERIFY(strokeAndWait(a, a + QPoint(30, 0)));
        const QPointF relative(double(a.x() + 15) / canvas->width(),
                               double(a.y()) / canvas->height());
        auto alphaAtRelativePlace = [&] {
            const QImage snap = canvas->snapshot();
            return qAlpha(
                snap.pixel(int(relative.x() * snap.width()), int(relative.y() * snap.height())));
        };
        const int shown = preview()->jobsShown();
        // The stroke is not exported: the photo comes in once the sheet's Don't Save answers.
        s()->photoDraggedWithPath(writeDetailedPhoto(dir.filePath("upright.png"), {600, 900}));
        SaveChangesSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = s()->comforts()->saveChangesSheet()) && sheet->isVisible());
        const int layouts = s()->layoutPasses();
        QTest::mouseClick(sheet->btnDontSave(), Qt::LeftButton);
        // One layout for the whole intake, and the new photo starts with nothing painted.
        QCOMPARE(s()->layoutPasses(), layouts + 1);
        QCOMPARE(alphaAtRelativePlace(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(preview()->jobsShown() > shown, 10000);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
        QCOMPARE(s()->screenState()->mode(), ScreenState::Mode::Painting);
    }

    void noToolMeansMouseAndStrokesChangeNothing()
    {
        s()->btnResetTapped(nullptr);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolNone));
        QCOMPARE(s()->screenState()->mode(), ScreenState::Mode::PhotoShown);
        const auto kept = s()->document()->steps();
        s()->mousemoveInsideImageRegion();
        QVERIFY(!s()->paintView()->isVisible());
        s()->brushDrawedRegionUpdate();
        QCOMPARE(s()->document()->steps(), kept);
    }

    void mouseLeavingHidesTheCanvas()
    {
        QTest::mouseMove(part<IMGButton>(s(), "btnAddPhoto"));
        QCursor::setPos(part<IMGButton>(s(), "btnAddPhoto")->mapToGlobal(QPoint(2, 2)));
        s()->mousemoveOutFromImageRegion();
        QVERIFY(!s()->paintView()->isVisible());
        s()->mousemoveInsideImageRegion();
        QVERIFY(s()->paintView()->isVisible());
    }

    void stepsKeptWithoutAskingAreComposedAnew()
    {
        QVERIFY(strokeAndWait(QPoint(100, 100), QPoint(160, 120)));
        // Steps put in the document by nobody asking for a preview (as a load or an undo
        // might) still reach the after view.
        const quint64 before = preview()->newestRequest();
        s()->document()->keepSteps(std::make_shared<AKPaintStepList>());
        QVERIFY(f.waitForPreviewAfter(before));
        QCOMPARE(preview()->shownRequest(), preview()->newestRequest());
    }

    void choosingAToolTwiceRepaintsWithTheSameResult()
    {
        AKPaintView *canvas = s()->paintView();
        QVERIFY(strokeAndWait(QPoint(100, 100), QPoint(160, 120)));
        const QImage before = canvas->snapshot();
        s()->setupRightSettingOptionWithSelectionIndex(MainScreenVC::ToolPaint);
        QCOMPARE(canvas->snapshot(), before);
        s()->setupRightSettingOptionWithSelectionIndex(MainScreenVC::ToolPaint);
        QCOMPARE(canvas->snapshot(), before);
    }

    void motionGroupChangesThePaintedRegionOnly()
    {
        dropPhoto(bandsPhoto(dir.filePath("bands.png"), {1400, 900}));
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        QVERIFY(strokeAndWait(QPoint(w / 4, h / 2), QPoint(3 * w / 4, h / 2)));
        f.waitForPreviewIdle();
        const QImage disc = afterView();
        // The amount: a streak along the bands (angle 0) replaces the disc.
        quint64 before = preview()->newestRequest();
        clickSliderAt(Slider::MotionBlurAmount, 0.5);
        QVERIFY(panel()->value(Slider::MotionBlurAmount) > 40);
        QCOMPARE(panel()->textField(Slider::MotionBlurAmount)->text(),
                 QString::asprintf("%.0f", double(panel()->value(Slider::MotionBlurAmount))));
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
        const QImage along = afterView();
        Changed changed = changedPixels(disc, along);
        qInfo("motion amount: %d painted and %d unpainted pixels changed", changed.painted,
              changed.unpainted);
        QCOMPARE(changed.unpainted, 0);
        QVERIFY(changed.painted > 2000);
        // Along the bands the streak keeps them: inside the stroke the photo shows again.
        QVERIFY(maxDifferenceAround(QPoint(w / 2, h / 2), 3) <= 2);
        // The angle turns the streak across the bands.
        before = preview()->newestRequest();
        clickSliderAt(Slider::MotionLinearAngle, 0.25);
        const float angle = panel()->value(Slider::MotionLinearAngle);
        QVERIFY2(angle > 60 && angle < 120, qPrintable(QString::number(angle)));
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
        changed = changedPixels(along, afterView());
        qInfo("motion angle: %d painted and %d unpainted pixels changed", changed.painted,
              changed.unpainted);
        QCOMPARE(changed.unpainted, 0);
        QVERIFY(changed.painted > 2000);
        // Across the bands it smooths them: the green's range down a band and a half at the
        // stroke's middle shrinks.
        auto greenRange = [&](const QImage &image) {
            int low = 255, high = 0;
            for (int y = h / 2 - 9; y <= h / 2 + 9; ++y) {
                low = std::min(low, qGreen(image.pixel(w / 2, y)));
                high = std::max(high, qGreen(image.pixel(w / 2, y)));
            }
            return high - low;
        };
        const int rangeAlong = greenRange(along), rangeAcross = greenRange(afterView());
        qInfo("angle %.1f: green range %d along the bands, %d across", double(angle), rangeAlong,
              rangeAcross);
        QVERIFY(rangeAcross < rangeAlong / 2);
    }

    void haloFreeBoxKeepsTheSubjectsLightOut()
    {
        // A bright sharp block on a dark ground; a thin stroke on the ground runs along the
        // block's lower edge, a little closer than the blur radius.
        QImage photo(1400, 900, QImage::Format_RGB32);
        photo.fill(qRgb(25, 25, 25));
        const QRect subject(420, 180, 560, 270);
        for (int y = subject.top(); y <= subject.bottom(); ++y)
            for (int x = subject.left(); x <= subject.right(); ++x)
                photo.setPixel(x, y, qRgb(245, 245, 245));
        QVERIFY(photo.save(dir.filePath("subject.png")));
        dropPhoto(dir.filePath("subject.png"));
        // Blur 100: a radius of 2 % of the width. Its preview comes through the queue.
        const quint64 clicked = preview()->newestRequest();
        clickSliderEnd(Slider::BlurAmount, true);
        QVERIFY(f.waitForPreviewAfter(clicked));
        panel()->slider(Slider::BrushDiameter)->setValue(10);
        s()->settingsController()->brushDiameterChanged();
        AKPaintView *canvas = s()->paintView();
        const double scale = double(canvas->width()) / photo.width();
        const double radius = 0.02 * canvas->width();
        const int edge = int((subject.bottom() + 1) * scale);
        const int y = edge + int(std::lround(0.7 * radius));
        const int left = int(subject.left() * scale) + 20,
                  right = int(subject.right() * scale) - 20;
        QVERIFY(strokeAndWait(QPoint(left, y), QPoint(right, y)));
        f.waitForPreviewIdle();
        QVERIFY(qGreen(s()->maskImage().pixel((left + right) / 2, y)) > 200);
        QCOMPARE(qGreen(s()->maskImage().pixel((left + right) / 2, edge)), 0);
        auto ground = [&] {
            const QImage after = afterView();
            int brightest = 0;
            for (int x = left + 20; x < right - 20; ++x)
                brightest = std::max(brightest, qRed(after.pixel(x, y)));
            return brightest;
        };
        const int off = ground();
        QCheckBox *box = panel()->haloFreeBox();
        part<QScrollArea>(s(), "scrollvwSettings")->ensureWidgetVisible(box);
        QStyleOptionButton option;
        option.initFrom(box);
        const quint64 before = preview()->newestRequest();
        QTest::mouseClick(
            box, Qt::LeftButton, {},
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
        QVERIFY(box->isChecked());
        QVERIFY(f.waitForPreviewAfter(before));
        f.waitForPreviewIdle();
        const int on = ground();
        qInfo("the stroke %d px below a bright subject (blur radius %.1f px): up to %d with "
              "halo-free edges off, %d with them on (ground 25)",
              y - edge, radius, off, on);
        QVERIFY(off > 25 + 40);
        QVERIFY(on <= 25 + 3);
    }

private:
    static QRect paintedBox(const QImage &image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 127)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

QTEST_MAIN(TestPreview)
#include "tst_gui_preview.moc"
