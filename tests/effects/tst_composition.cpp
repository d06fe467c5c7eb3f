// The one composition shared by the preview and the export: layers, darkening toward the
// vignette colour, and the blend through the mask.
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/ExposureAdjust.h"
#include "effects/FlippedImage.h"
#include "effects/SliderTable.h"
#include "effects/Utils.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <cmath>

using namespace ReferenceImages;

namespace {

// Leaving out the colour stores no value in the record, which is a different state from storing
// black even though both must give the same picture.
std::shared_ptr<CoreFilterObject> settings(float blur, float vignette,
                                           std::optional<QColor> colour = std::nullopt)
{
    auto record = SliderTable::recordAtStart();
    record->setBlurAmount(blur);
    record->setVignetteAmount(vignette);
    record->setColorVignette(colour);
    return record;
}

// Left half painted, right half not.
QImage leftHalfMask(QSize size)
{
    // For a width of 80, columns 0 to 39 get green 255 and columns 40 to 79 stay at 0, with no
    // soft edge between them.
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            mask.setPixel(x, y, qRgb(0, 255, 0));
    return mask;
}

} // namespace

class TestComposition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void towardColourFollowsTheFormula_data();
    void towardColourFollowsTheFormula();
    void towardBlackIsTheExposureAdjust();
    void composeIsBlurDarkenBlend();
    void composeBlursOnlyWhatTheMaskShows_data();
    void composeBlursOnlyWhatTheMaskShows();
    void vignetteColourReachesOnlyThePaintedRegion();
    void withoutMaskThePhotoItself();
    void emptyInputsGiveNothing();
};

void TestComposition::towardColourFollowsTheFormula_data()
{
    QTest::addColumn<float>("ev");
    QTest::addColumn<QColor>("toward");
    // An ev of -1 keeps half of the distance to the colour, -10 keeps 1/1024 of it, and 0 keeps
    // all of it, so the last row must return the picture unchanged whatever the colour.
    QTest::newRow("half toward amber") << -1.0f << QColor(255, 160, 20);
    QTest::newRow("almost all the way to blue") << -10.0f << QColor(30, 60, 230);
    QTest::newRow("toward white") << -3.0f << QColor(255, 255, 255);
    QTest::newRow("no change at ev 0") << 0.0f << QColor(90, 200, 10);
}

void TestComposition::towardColourFollowsTheFormula()
{
    QFETCH(float, ev);
    QFETCH(QColor, toward);
    const QImage image = randomImage(QSize(67, 41), false, 7);
    const QImage out = ExposureAdjust::exposureToward(image, ev, toward, 3);
    QCOMPARE(out.size(), image.size());
    // The move is made in linear light: the distance to the target shrinks by 2^ev. Toward white
    // at ev -3, black keeps an eighth of its distance, lands on 0.875 and is stored as about 240.
    const double scale = std::exp2(double(ev));
    const double t[3] = {linear(toward.red()), linear(toward.green()), linear(toward.blue())};
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb in = image.pixel(x, y);
            const QRgb got = out.pixel(x, y);
            const int c[3] = {qRed(in), qGreen(in), qBlue(in)};
            const int g[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (int k = 0; k < 3; ++k) {
                const double want =
                    encoded(std::clamp(t[k] + (linear(c[k]) - t[k]) * scale, 0.0, 1.0));
                // The distance is taken from the unrounded wanted value and then rounded, so a
                // limit of 1 accepts anything less than 1.5 steps away.
                worst = std::max(worst, int(std::lround(std::abs(want - g[k]))));
            }
        }
    }
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
}

void TestComposition::towardBlackIsTheExposureAdjust()
{
    // The picture has alpha here, so the agreement of the two functions is checked on translucent
    // and fully transparent pixels too.
    const QImage image = randomImage(QSize(50, 30), true, 3);
    QCOMPARE(ExposureAdjust::exposureToward(image, -2.5f, Qt::black),
             ExposureAdjust::exposureAdjust(image, -2.5f));
    // No colour set means black, as the export always darkened.
    const QImage photo = randomImage(QSize(64, 48), false, 9);
    const QImage mask = leftHalfMask(photo.size());
    QCOMPARE(Composition::compose(photo, mask, settings(40, 0.3f)),
             Composition::compose(photo, mask, settings(40, 0.3f, QColor(0, 0, 0))));
}

void TestComposition::composeIsBlurDarkenBlend()
{
    const QImage photo = randomImage(QSize(120, 80), false, 11);
    const QImage mask = leftHalfMask(photo.size());
    const auto record = settings(50, 0.2f, QColor(200, 40, 40));
    const Utils &utils = Utils::sharedUtils();
    // Builds the expected picture by hand from the single steps: the photo is blurred, the blurred
    // copy is drawn toward the colour, and only then are the two layers blended. Darkening after
    // the blend would also tint unpainted parts.
    const QImage blurred = FlippedImage::vignetteWithRadius(
        utils.applyfilterOnBlurImage(photo, QString(), record), 0.0f, 0.2f, QColor(200, 40, 40));
    const QImage expected = FlippedImage::blendWithAlphaMask(
        blurred, 20.0f, utils.applyfilterOnInFocusImage(photo, QString(), record), mask);
    QCOMPARE(Composition::compose(photo, mask, record), expected);
    // Layers kept for a later stroke blend to the same picture.
    const Composition::Layers layers = Composition::makeLayers(photo, record);
    // Layers made once can be blended again with a mask, so this road must not differ from compose
    // by even one value.
    QCOMPARE(Composition::blend(layers, mask, record), expected);
}

void TestComposition::composeBlursOnlyWhatTheMaskShows_data()
{
    QTest::addColumn<bool>("haloFree");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("plain disc") << false << false;
    QTest::newRow("plain disc, translucent photo") << false << true;
    QTest::newRow("halo-free") << true << false;
    QTest::newRow("halo-free, translucent photo") << true << true;
}

void TestComposition::composeBlursOnlyWhatTheMaskShows()
{
    QFETCH(bool, haloFree);
    QFETCH(bool, alpha);
    // One soft stroke: most strips and rows of the picture are not painted.
    const QImage photo = randomImage(QSize(700, 230), alpha, 13);
    // The mask already has the photo's size, so no scaling step can soften or shift the stroke.
    QImage mask(photo.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 60; y < 110; ++y)
        for (int x = 380; x < 470; ++x)
            mask.setPixel(x, y, qRgb(0, std::min(255, (x - 380) * 6), 0));
    auto record = settings(40, 0.1f, QColor(30, 90, 200));
    record->setIsHaloFreeOn(haloFree);
    // The layers a stroke reuses are blurred everywhere; compose blurs only under the mask.
    const Composition::Layers layers = Composition::makeLayers(photo, record, mask);
    // Skipping the blur where the mask is 0 is a saving that must not show, so the pictures are
    // compared exactly. An error at the border of the skipped area would appear here.
    QVERIFY(Composition::compose(photo, mask, record) == Composition::blend(layers, mask, record));
}

void TestComposition::vignetteColourReachesOnlyThePaintedRegion()
{
    QImage photo(QSize(80, 40), QImage::Format_RGB32);
    // On an even grey a blur changes nothing, so any difference in the result comes from the
    // vignette colour or the blend.
    photo.fill(qRgb(100, 100, 100));
    const QImage mask = leftHalfMask(photo.size());
    const QImage out = Composition::compose(photo, mask, settings(30, 1.0f, QColor(0, 0, 255)));
    // Painted: all but the colour (2^-10 of the grey is left).
    const QRgb painted = out.pixel(10, 20);
    // The 2^-10 that remains leaves blue at about 254.9 and the other two near 0, so these limits
    // have room to spare. On failure the pixel is printed in hexadecimal.
    QVERIFY2(qBlue(painted) >= 254 && qRed(painted) <= 12 && qGreen(painted) <= 12,
             qPrintable(QStringLiteral("%1").arg(painted, 8, 16)));
    // Unpainted: the photo exactly.
    for (int x = 40; x < 80; ++x)
        QCOMPARE(out.pixel(x, 20), qRgb(100, 100, 100));
}

void TestComposition::withoutMaskThePhotoItself()
{
    const QImage photo = randomImage(QSize(20, 10), false, 1);
    // Equal cache keys mean that both images share the same data: the photo is handed back as it
    // is, without a copy or a conversion.
    QCOMPARE(Composition::compose(photo, QImage(), settings(60, 0.5f)).cacheKey(),
             photo.cacheKey());
}

void TestComposition::emptyInputsGiveNothing()
{
    QVERIFY(Composition::makeLayers(QImage(), settings(60, 0)).isNull());
    QVERIFY(Composition::compose(QImage(), leftHalfMask(QSize(4, 4)), settings(60, 0)).isNull());
    const Composition::Layers layers =
        Composition::makeLayers(randomImage(QSize(8, 8), false, 2), settings(60, 0));
    // A null mask means different things to the two calls: compose returns the photo untouched,
    // while blend returns a null image. Code that switches between them has to handle that case
    // itself.
    QVERIFY(Composition::blend(layers, QImage(), settings(60, 0)).isNull());
}

QTEST_GUILESS_MAIN(TestComposition)
#include "tst_composition.moc"
