/*
 * Drives a PreviewController through its public calls and checks both the pictures it emits and
 * its counters. Each test sets a photo and a mask, issues requests, then lets the event loop run
 * in waitIdle until the controller has no work left. The last picture emitted is compared pixel
 * for pixel with a direct Composition::compose call on the photo and mask the controller holds at
 * that moment. The counters tell apart results that look alike: a picture blended from kept layers
 * equals one made from scratch, and only layersMade shows which it was.
 */
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "screen/PreviewController.h"

#include <QSignalSpy>
#include <QTest>

// The preview's jobs, without a window: numbering, one job at a time, kept layers.
class TestPreviewController : public QObject
{
    Q_OBJECT

    static QImage photo(QSize size, int seed = 0)
    {
        // The seed shifts red alone, so two seeds give photos of equal size that differ in every
        // pixel. At x = 20, red is 260 % 256 = 4 with seed 0 and 359 % 256 = 103 with seed 99.
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y,
                               qRgb((x * 13 + seed) % 256, (y * 7) % 256, ((x ^ y) * 5) % 256));
        return image;
    }
    static QImage halfMask(QSize size, bool left)
    {
        QImage mask(size, QImage::Format_RGB32);
        // A QImage made from a size starts with undefined pixels, so the unpainted half has to be
        // filled.
        mask.fill(Qt::black);
        // Paints width / 2 columns counted inwards from the chosen side: for a width of 320,
        // columns 0 to 159 on the left or 319 down to 160 on the right.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                mask.setPixel(left ? x : size.width() - 1 - x, y, qRgb(0, 255, 0));
        return mask;
    }
    static std::shared_ptr<const CoreFilterObject> settings(float blur, float vignette = 0,
                                                            QColor colour = Qt::black)
    {
        auto record = std::make_shared<CoreFilterObject>();
        record->setBlurAmount(blur);
        record->setVignetteAmount(vignette);
        record->setColorVignette(colour);
        return record;
    }
    static bool waitIdle(PreviewController &preview)
    {
        QSignalSpy idle(&preview, &PreviewController::idle);
        // Asks isBusy first because a controller that is already idle may send no further signal,
        // and the wait would then run out. The result is false after 20 seconds without idle, so
        // callers wrap it in QVERIFY.
        return !preview.isBusy() || idle.wait(20000);
    }

private Q_SLOTS:
    void onlyTheNewestOfManyRequestsIsShown()
    {
        PreviewController preview;
        const QSize size(400, 300);
        preview.setPhoto(photo(size));
        preview.setMask(halfMask(size, true));
        QSignalSpy shown(&preview, &PreviewController::compositeReady);
        // Alternating blur 100 and 0, all asked for before any job can answer.
        for (int i = 0; i < 20; ++i)
            preview.request(settings(i % 2 ? 0.0f : 100.0f));
        // The loop above never returns to the event loop, so no job's result can have been handled
        // yet.
        QVERIFY(preview.isBusy());
        QVERIFY(waitIdle(preview));
        // Has to pass before first() is called below, since QCOMPARE leaves the test on failure
        // and an empty spy has no first entry.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().at(1).toULongLong(), preview.newestRequest());
        // The first ran at once, the last waited; the ones between were replaced unstarted.
        QCOMPARE(preview.jobsStarted(), 2);
        // 20 requests less the 2 that started.
        QCOMPARE(preview.requestsSuperseded(), 18);
        // The first job finished after newer requests had been made, so its result was dropped.
        QCOMPARE(preview.jobsOutdated(), 1);
        // The last request had i = 19, which is odd, hence blur 0.
        const QImage expected =
            Composition::compose(preview.photo(), preview.mask(), settings(0.0f));
        QCOMPARE(shown.first().at(0).value<QImage>(), expected);
    }

    void aNewMaskBlendsTheKeptLayersAgain()
    {
        PreviewController preview;
        const QSize size(320, 200);
        preview.setPhoto(photo(size));
        preview.setMask(halfMask(size, true));
        QSignalSpy shown(&preview, &PreviewController::compositeReady);
        preview.request(settings(80, 0.4f, QColor(200, 30, 10)));
        QVERIFY(waitIdle(preview));
        QCOMPARE(preview.layersMade(), 1);
        // Same settings captured anew (another date text), other mask: no new blur.
        auto again = std::make_shared<CoreFilterObject>(*settings(80, 0.4f, QColor(200, 30, 10)));
        again->setDateString(QStringLiteral("later"));
        preview.setMask(halfMask(size, false));
        preview.request(again);
        QVERIFY(waitIdle(preview));
        QCOMPARE(preview.layersMade(), 1);
        QCOMPARE(shown.last().at(0).value<QImage>(),
                 Composition::compose(preview.photo(), preview.mask(), again));
    }

    void aStrokeWithKeptLayersIsBlendedAtOnceElseQueued()
    {
        PreviewController preview;
        const QSize size(320, 200);
        preview.setPhoto(photo(size));
        preview.setMask(halfMask(size, true));
        const auto record = settings(70);
        // No layers yet: the stroke's request makes them on a worker.
        QSignalSpy shown(&preview, &PreviewController::compositeReady);
        const quint64 first = preview.requestForStroke(record);
        QVERIFY(preview.isBusy());
        QVERIFY(waitIdle(preview));
        QCOMPARE(preview.shownRequest(), first);
        // Kept layers, nothing running: ready on return, the same pixels as a job's.
        preview.setMask(halfMask(size, false));
        const quint64 second = preview.requestForStroke(record);
        QVERIFY(!preview.isBusy());
        // Checked before any event loop runs, so the composite must have been made inside the call
        // itself.
        QCOMPARE(preview.shownRequest(), second);
        QCOMPARE(preview.layersMade(), 1);
        QCOMPARE(shown.last().at(0).value<QImage>(),
                 Composition::compose(preview.photo(), preview.mask(), record));
        // Behind a running job it waits its turn, and it is the one shown.
        preview.request(settings(20));
        const quint64 third = preview.requestForStroke(record);
        // Still the second: with a job running, the stroke's request must not be blended inside
        // the call.
        QCOMPARE(preview.shownRequest(), second);
        QVERIFY(waitIdle(preview));
        QCOMPARE(preview.shownRequest(), third);
        QCOMPARE(shown.last().at(0).value<QImage>(),
                 Composition::compose(preview.photo(), preview.mask(), record));
    }

    void whatTheLayersDependOnMakesThemAgain_data()
    {
        QTest::addColumn<bool>("newPhoto");
        QTest::addColumn<float>("blur");
        QTest::addColumn<float>("vignette");
        QTest::addColumn<QColor>("colour");
        // Each row changes one input from the base of blur 80, vignette 0.4 and colour (200, 30,
        // 10), so a failing row names the input that was missed. The f suffixes matter, as the
        // values must match the float columns exactly.
        QTest::newRow("blur") << false << 30.0f << 0.4f << QColor(200, 30, 10);
        QTest::newRow("vignette") << false << 80.0f << 0.5f << QColor(200, 30, 10);
        QTest::newRow("colour") << false << 80.0f << 0.4f << QColor(10, 30, 200);
        QTest::newRow("photo") << true << 80.0f << 0.4f << QColor(200, 30, 10);
    }
    void whatTheLayersDependOnMakesThemAgain()
    {
        QFETCH(bool, newPhoto);
        QFETCH(float, blur);
        QFETCH(float, vignette);
        QFETCH(QColor, colour);
        PreviewController preview;
        const QSize size(320, 200);
        preview.setPhoto(photo(size));
        preview.setMask(halfMask(size, true));
        QSignalSpy shown(&preview, &PreviewController::compositeReady);
        preview.request(settings(80, 0.4f, QColor(200, 30, 10)));
        QVERIFY(waitIdle(preview));
        if (newPhoto)
            preview.setPhoto(photo(size, 99));
        const auto changed = settings(blur, vignette, colour);
        preview.request(changed);
        QVERIFY(waitIdle(preview));
        // One set of layers for the base request and one for the changed request.
        QCOMPARE(preview.layersMade(), 2);
        QCOMPARE(shown.last().at(0).value<QImage>(),
                 Composition::compose(preview.photo(), preview.mask(), changed));
    }

    void aCompositeOfTheFormerPhotoIsNeverShown()
    {
        PreviewController preview;
        const QSize size(600, 400);
        preview.setPhoto(photo(size));
        preview.setMask(halfMask(size, true));
        QSignalSpy shown(&preview, &PreviewController::compositeReady);
        preview.request(settings(100));
        // The photo is replaced while its job runs.
        preview.setPhoto(photo(size, 7));
        // A dropped result must still lead to idle, or this wait would fail.
        QVERIFY(waitIdle(preview));
        // No request follows the new photo, so nothing at all may be shown, even though the job's
        // number is still the newest.
        QCOMPARE(shown.count(), 0);
        QCOMPARE(preview.jobsOutdated(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPreviewController)
#include "tst_previewcontroller.moc"
