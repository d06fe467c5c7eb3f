// A region of the composition made alone: the very pixels of the whole picture's composition
// with the mask enlarged as the export enlarges it, at the picture's edges and inside, for every
// kind of step.
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/MaskPlane.h"
#include "effects/RegionComposition.h"
#include "effects/SliderTable.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTest>
#include <functional>

namespace {

using Settings = std::shared_ptr<CoreFilterObject>;

// Detail everywhere, so that any shift or missing margin shows.
QImage detailedPicture(QSize size, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A fixed seed and unsigned arithmetic, whose overflow wraps by definition, give the same
    // picture on every run. The noise is the state's top five bits, 0 to 31; red and green are
    // ramps with that noise added, wrapping at 256, and blue is a pattern of 9 by 7 tiles.
    uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = int(state >> 27);
            const int a = alpha ? 128 + (x + y) % 128 : 255;
            const QRgb straight =
                qRgba((x * 7 + n) % 256, (y * 5 + n) % 256, ((x / 9 + y / 7) % 2) ? 220 : 30, a);
            // The premultiplied format holds channels already multiplied by alpha; a straight
            // value above its alpha would be invalid in it.
            line[x] = alpha ? qPremultiply(straight) : straight;
        }
    }
    return image;
}

// A soft blob and a hard bar, painted at a third of the picture's size (the fitted canvas).
QImage paintedMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter painter(&mask);
    QRadialGradient blob(size.width() * 0.4, size.height() * 0.5, size.height() * 0.35);
    // Solid out to 0.6 of the radius, then fading to black at its rim. On a 300x200 mask the
    // centre is (120, 100) and the radius 70, so coverage is full to 42 pixels and gone at 70.
    blob.setColorAt(0.0, QColor(0, 255, 0));
    blob.setColorAt(0.6, QColor(0, 255, 0));
    blob.setColorAt(1.0, QColor(0, 0, 0));
    // Fills the whole mask, since beyond the radius the gradient goes on with its last colour, an
    // opaque black. The bar therefore has to come after it, or this fill would wipe it out.
    painter.fillRect(mask.rect(), blob);
    painter.fillRect(QRect(0, size.height() / 5, size.width(), 6), QColor(0, 255, 0));
    return mask;
}

// The export's enlargement of the mask.
QImage exportMask(const QImage &mask, QSize size)
{
    return mask.convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Settings record(const std::function<void(CoreFilterObject &)> &set)
{
    Settings settings = SliderTable::recordAtStart();
    // Set before the callback runs, so that a case can replace it, as the large blur does with
    // 100.
    settings->setBlurAmount(40);
    set(*settings);
    return settings;
}

QImage rgb(const QImage &image)
{
    // QImage's == is false for images of different formats even if their colours agree, so both
    // sides of a comparison go through this.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestRegionComposition : public QObject
{
    Q_OBJECT
    static constexpr QSize kPicture{900, 600};

private Q_SLOTS:
    void regionIsTheWholeCompositionThere_data()
    {
        QTest::addColumn<Settings>("settings");
        // Whether isLocal() is expected to say that a region can be made without the whole
        // picture's layers. The pixels must match in both cases; only the way to them differs.
        QTest::addColumn<bool>("local");
        QTest::newRow("disc blur") << record([](CoreFilterObject &) {}) << true;
        QTest::newRow("large blur, soft edge") << record([](CoreFilterObject &s) {
            s.setBlurAmount(100);
            s.setEdgeBlurAmount(60);
        }) << true;
        QTest::newRow("background steps") << record([](CoreFilterObject &s) {
            s.setContrastAmount(40);
            s.setHighlightsAmount(30);
            s.setSaturationAmount(-50);
            s.setWarmthAmount(20);
            s.setVignetteAmount(0.4f);
            s.setColorVignette(QColor(200, 120, 20));
        }) << true;
        QTest::newRow("in-focus steps and sharpness") << record([](CoreFilterObject &s) {
            s.setInFocusBrightness(0.3f);
            s.setInFocusWarmth(-20);
            s.setInFocusVividness(40);
            s.setInFocusSharpness(80);
        }) << true;
        QTest::newRow("halo-free with a soft edge") << record([](CoreFilterObject &s) {
            s.setIsHaloFreeOn(true);
            s.setEdgeBlurAmount(30);
        }) << true;
        QTest::newRow("clarity: the whole picture's layers")
            << record([](CoreFilterObject &s) { s.setInFocusClarity(70); }) << false;
        QTest::newRow("motion streak: the whole picture's layers")
            << record([](CoreFilterObject &s) {
                   s.setMotionBlurAmount(30);
                   s.setMotionLinearAngle(30);
                   // The halo-free row above is local with this switch on, so it is the streak
                   // that calls for the whole picture.
                   s.setIsHaloFreeOn(true);
               })
            << false;
        QTest::newRow("fill with a soft edge") << record([](CoreFilterObject &s) {
            s.setRedactionStyle(1);
            s.setFillColor(QColor(240, 20, 120));
            s.setEdgeBlurAmount(40);
        }) << true;
    }
    void regionIsTheWholeCompositionThere()
    {
        QFETCH(Settings, settings);
        QFETCH(bool, local);
        const QImage picture = detailedPicture(kPicture);
        // 300x200, a third of the picture each way. The region's compose() gets the mask this
        // small and has to enlarge it itself, while the whole composition gets it ready-made from
        // exportMask().
        const QImage mask = paintedMask(kPicture / 3);
        QCOMPARE(RegionComposition::isLocal(picture, settings), local);
        const QImage whole =
            rgb(Composition::compose(picture, exportMask(mask, kPicture), settings));
        QVERIFY(!whole.isNull());
        const QRect regions[] = {
            {310, 170, 200, 150}, // inside
            {0, 0, 180, 120},     // a corner
            {700, 450, 400, 400}, // reaching beyond the far corner
            {0, 230, 900, 40},    // a band across
            QRect(QPoint(0, 0), kPicture),
        };
        for (const QRect &region : regions) {
            // What lies outside the picture is cut off: the region at (700, 450) asks for 400x400
            // and must come back as 200x150.
            const QRect inside = region.intersected(picture.rect());
            const QImage part = RegionComposition::compose(picture, mask, region, settings);
            QCOMPARE(part.size(), inside.size());
            QVERIFY2(rgb(part) == whole.copy(inside), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                     .arg(region.x())
                                                                     .arg(region.y())
                                                                     .arg(region.width())
                                                                     .arg(region.height())));
        }
    }

    void layersOfARegionBlendEveryPartOfIt()
    {
        // Kept layers serve any mask and any part they cover; a part beyond them is refused.
        const Settings settings = record([](CoreFilterObject &s) { s.setEdgeBlurAmount(20); });
        const QImage picture = detailedPicture(kPicture);
        // These layers are for columns 200 to 599 and rows 100 to 399, and they are made once,
        // before either of the masks below is painted.
        const RegionComposition::Layers layers =
            RegionComposition::makeLayers(picture, QRect(200, 100, 400, 300), {}, settings);
        QVERIFY(layers.covers(QRect(250, 150, 100, 100)));
        // The masks differ in size as well as content, 300x200 and a flipped 450x300, so nothing
        // of the first blend may stay in the layers.
        for (const QImage &mask :
             {paintedMask(kPicture / 3), paintedMask(kPicture / 2).mirrored()}) {
            const QImage whole =
                rgb(Composition::compose(picture, exportMask(mask, kPicture), settings));
            const QRect part(250, 150, 300, 200);
            QCOMPARE(rgb(RegionComposition::blend(layers, mask, kPicture, part, settings)),
                     whole.copy(part));
        }
        // Columns 150 to 199 of this part lie left of the layers, so the whole request is refused
        // with a null image, though its other half is covered.
        QVERIFY(RegionComposition::blend(layers, paintedMask(kPicture / 3), kPicture,
                                         QRect(150, 150, 100, 100), settings)
                    .isNull());
    }

    void aPictureWithAlphaUsesTheWholeLayers()
    {
        const Settings settings = record([](CoreFilterObject &) {});
        const QImage picture = detailedPicture(kPicture, true);
        const QImage mask = paintedMask(kPicture / 3);
        // The same settings are local for an opaque picture, in the disc blur row, so alpha alone
        // makes the difference.
        QVERIFY(!RegionComposition::isLocal(picture, settings));
        const QImage whole =
            rgb(Composition::compose(picture, exportMask(mask, kPicture), settings));
        const QRect region(100, 100, 300, 200);
        QCOMPARE(rgb(RegionComposition::compose(picture, mask, region, settings)),
                 whole.copy(region));
    }

    void enlargedMaskPartIsTheWholeEnlargement()
    {
        // The ratios are not whole numbers, 1234 / 301 = 4.10 and 777 / 199 = 3.90, so a part can
        // start between two mask pixels, which shows whether it is sampled at the whole picture's
        // positions.
        const QImage mask = paintedMask(QSize(301, 199));
        const QSize size(1234, 777);
        const QImage whole = MaskPlane::scaledGreen(mask, size);
        // The region at (1200, 700) reaches beyond the enlarged mask and must come back as 34x77.
        for (const QRect &region : {QRect(0, 0, 10, 10), QRect(617, 300, 400, 200),
                                    QRect(1200, 700, 100, 100), QRect(QPoint(0, 0), size)})
            QCOMPARE(MaskPlane::scaledGreen(mask, size, region),
                     whole.copy(region.intersected(QRect(QPoint(0, 0), size))));
    }

    void nothingWithoutAPictureOrARegion()
    {
        const Settings settings = record([](CoreFilterObject &) {});
        const QImage picture = detailedPicture(QSize(50, 40));
        QVERIFY(RegionComposition::compose(QImage(), paintedMask({10, 10}), {0, 0, 5, 5}, settings)
                    .isNull());
        // This region starts at (60, 60), beyond a picture of 50x40, so nothing of it is left
        // after cutting.
        QVERIFY(RegionComposition::compose(picture, paintedMask({10, 10}), {60, 60, 5, 5}, settings)
                    .isNull());
        // Without a mask, the picture's part itself.
        QCOMPARE(RegionComposition::compose(picture, {}, {10, 10, 20, 20}, settings),
                 picture.copy(10, 10, 20, 20));
    }
};

QTEST_MAIN(TestRegionComposition)
#include "tst_regioncomposition.moc"
