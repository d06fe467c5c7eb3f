#include "EditorFixture.h"
#include "controls/FlatSlider.h"
#include "controls/ImageView.h"
#include "paint/AKPaintView.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <thread>

// Paints on the canvas with real mouse events and checks what the after view shows.
class TestPreview : public QObject
{
    Q_OBJECT
    EditorFixture f;
    QTemporaryDir dir;

    MainScreenVC *s() const { return f.screen(); }

    // Fine detail everywhere, so that any blur shows.
    static QString detailedPhoto(const QString &path, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y,
                               ((x / 2 + y / 2) % 2) ? qRgb(240, 240, 240) : qRgb(20, 30, 40));
        image.save(path, "PNG");
        return path;
    }

    static int difference(QRgb a, QRgb b)
    {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))});
    }

    // Largest difference between the after view and the fitted photo over a square.
    int maxDifferenceAround(QPoint centre, int half) const
    {
        const QImage after = s()->imgvwAfterBokesh->image().convertToFormat(QImage::Format_RGB32);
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

    bool waitForPreview(int timeoutMs = 5000)
    {
        QSignalSpy shown(s(), &MainScreenVC::previewShown);
        return shown.wait(timeoutMs);
    }

private Q_SLOTS:
    void initTestCase() { prepareTestEnvironment(); }
    void init()
    {
        f.launch();
        s()->photoDraggedWithPath(detailedPhoto(dir.filePath("detail.png"), {1400, 900}));
        QVERIFY(!s()->resizedInputImage().isNull());
        f.waitForIntakeRepaint();
    }
    void cleanup() { f.shutDown(); }

    void strokeBlursOnlyWhereItIsPainted()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        const QPoint a(w / 4, h / 2), b(w / 2, h / 2);
        QElapsedTimer clock;
        clock.start();
        stroke(a, b);
        QVERIFY(waitForPreview());
        qInfo("stroke release to composite shown: %lld ms", clock.elapsed());
        const QImage after = s()->imgvwAfterBokesh->image();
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

    void erasingMakesItSharpAgain()
    {
        AKPaintView *canvas = s()->paintView();
        const int w = canvas->width(), h = canvas->height();
        stroke(QPoint(w / 4, h / 2), QPoint(w / 2, h / 2));
        QVERIFY(waitForPreview());
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, h / 2), 2) > 60);
        s()->slider("sliderBrushHardness")->setValue(100);
        s()->segmentPaintEraseTapped(s()->btnEraser);
        s()->hadleSliderBrushHardness(nullptr);
        s()->slider("sliderBrushDiameter")->setValue(120);
        s()->hadleSliderBrushDiameter(nullptr);
        stroke(QPoint(w * 3 / 8 - 5, h / 2), QPoint(w * 3 / 8 + 5, h / 2));
        QVERIFY(waitForPreview());
        QVERIFY(maxDifferenceAround(QPoint(w * 3 / 8, h / 2), 2) <= 1);
        // The part not erased stays blurred.
        QVERIFY(maxDifferenceAround(QPoint(w / 4 + 6, h / 2), 2) > 60);
    }

    void resizeRepaintsAtTheSameRelativePlace()
    {
        AKPaintView *canvas = s()->paintView();
        stroke(QPoint(canvas->width() / 3, canvas->height() / 3),
               QPoint(canvas->width() / 3 + 20, canvas->height() / 3));
        QVERIFY(waitForPreview());
        const QPointF relative(1.0 / 3 + 10.0 / canvas->width(), 1.0 / 3);
        const int widthBefore = canvas->width();
        f.window()->resize(f.window()->width() - 300, f.window()->height() - 150);
        QTRY_VERIFY(canvas->width() < widthBefore);
        // The end of the resize, then the repaint a second later, puts the stroke at the same
        // relative place; the picture from before the resize lies elsewhere.
        auto strokeAtRelativePlace = [&] {
            const QImage snap = canvas->snapshot();
            const QPoint at(int(relative.x() * snap.width()), int(relative.y() * snap.height()));
            return qAlpha(snap.pixel(at)) > 100 &&
                   qAlpha(snap.pixel(snap.width() - 5, snap.height() - 5)) == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(strokeAtRelativePlace(), 10000);
    }

    void aNewPhotoGetsTheStrokesOfThePreviousOne()
    {
        AKPaintView *canvas = s()->paintView();
        const QPoint a(canvas->width() / 2, canvas->height() / 4);
        stroke(a, a + QPoint(30, 0));
        QVERIFY(waitForPreview());
        const QPointF relative(double(a.x() + 15) / canvas->width(),
                               double(a.y()) / canvas->height());
        auto alphaAtRelativePlace = [&] {
            const QImage snap = canvas->snapshot();
            return qAlpha(
                snap.pixel(int(relative.x() * snap.width()), int(relative.y() * snap.height())));
        };
        const int shown = s()->previewJobsShown();
        s()->photoDraggedWithPath(detailedPhoto(dir.filePath("upright.png"), {600, 900}));
        // Cleared at first, then the kept strokes come back a second later with a preview.
        QCOMPARE(alphaAtRelativePlace(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(alphaAtRelativePlace() > 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s()->previewJobsShown() > shown, 10000);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolPaint));
    }

    void noToolMeansMouseAndStrokesChangeNothing()
    {
        s()->btnResetTapped(nullptr);
        QCOMPARE(s()->toolType(), int(MainScreenVC::ToolNone));
        const auto kept = s()->arrDrawedPointsForCustomBrushOption();
        const int started = s()->previewJobsStarted();
        s()->mousemoveInsideImageRegion();
        QVERIFY(!s()->paintView()->isVisible());
        s()->brushDrawedRegionUpdate();
        QCOMPARE(s()->arrDrawedPointsForCustomBrushOption(), kept);
        QTest::qWait(50);
        QCOMPARE(s()->previewJobsStarted(), started);
    }

    void mouseLeavingHidesTheCanvas()
    {
        QTest::mouseMove(s()->btnAddPhoto);
        QCursor::setPos(s()->btnAddPhoto->mapToGlobal(QPoint(2, 2)));
        s()->mousemoveOutFromImageRegion();
        QVERIFY(!s()->paintView()->isVisible());
        s()->mousemoveInsideImageRegion();
        QVERIFY(s()->paintView()->isVisible());
    }

    void choosingAToolTwiceRepaintsTwiceWithTheSameResult()
    {
        AKPaintView *canvas = s()->paintView();
        stroke(QPoint(100, 100), QPoint(160, 120));
        QVERIFY(waitForPreview());
        const QImage before = canvas->snapshot();
        s()->setupRightSettingOptionWithSelectionIndex(MainScreenVC::ToolPaint);
        QTest::qWait(300);
        s()->setupRightSettingOptionWithSelectionIndex(MainScreenVC::ToolPaint);
        QTest::qWait(1800);
        QCOMPARE(canvas->snapshot(), before);
    }

    void manyOverlappingJobsWhileTheMaskIsReplaced()
    {
        AKPaintView *canvas = s()->paintView();
        stroke(QPoint(50, 50), QPoint(300, 200));
        QVERIFY(waitForPreview());
        const int shownBefore = s()->previewJobsShown();
        const int supersededBefore = s()->previewJobsSuperseded();
        const QSize size = s()->resizedInputImage().size();
        for (int i = 0; i < 40; ++i) {
            s()->applyCustomEnhanceFilterOnPreviewImage();
            QImage mask(size, QImage::Format_ARGB32_Premultiplied);
            mask.fill(i % 2 ? Qt::black : Qt::green);
            s()->setMaskImageShared(mask);
        }
        // Every job either showed its composite or stepped aside for a newer one before starting;
        // the newest always shows.
        QTRY_COMPARE_WITH_TIMEOUT(s()->previewJobsShown() - shownBefore +
                                      s()->previewJobsSuperseded() - supersededBefore,
                                  40, 30000);
        QVERIFY(s()->previewJobsShown() > shownBefore);
        QVERIFY(!s()->isRunningAlgorithm());
        QCOMPARE(s()->imgvwAfterBokesh->image().size(), size);
        Q_UNUSED(canvas);
    }
};

QTEST_MAIN(TestPreview)
#include "tst_gui_preview.moc"
