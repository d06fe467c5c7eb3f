/*
 * Checks the steps that turn layers into a finished picture: the blend of two versions through a
 * mask, the darkening in linear light, rendering at a given size, flattening onto a background and
 * the colour controls. Expected values come from three places: numbers written out by hand,
 * floating-point formulas evaluated in the test, and a QPainter drawing the same scene. Tests that
 * expect nothing to change compare cache keys or require a difference of zero, so even a single
 * altered level fails.
 */
#include "effects/ColorControls.h"
#include "effects/FlippedImage.h"
#include "support/ReferenceImages.h"

#include <QPainter>
#include <QTest>
#include <cmath>

using namespace ReferenceImages;

namespace {

// The colour is written as the raw pixel value of the 32-bit image. For a premultiplied format the
// caller must therefore pass a colour that is already premultiplied.
QImage filled(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

// The _data slots supply the rows for the tests of the same name. Each test builds its own images,
// so no state passes from one to the next.
class TestCompositing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blackBackgroundShortcutMatchesThePainter_data();
    void blackBackgroundShortcutMatchesThePainter();
    void blendFollowsTheMasksGreen_data();
    void blendFollowsTheMasksGreen();
    void blendMixesPremultipliedComponents();
    void blendNeedsAllThreeImages();
    void blendOfSmallerMaskShowsTheOverlap();
    void darkeningInLinearLight_data();
    void darkeningInLinearLight();
    void noDarkeningAtOrBelowZero_data();
    void noDarkeningAtOrBelowZero();
    void renderingTakesTheReceiversSize();
    void backgroundUnderTheImage();
    void neutralColourControlsKeepEveryValue();
    void colourControlsChangeColours();
};

void TestCompositing::blendFollowsTheMasksGreen_data()
{
    QTest::addColumn<QRgb>("mask");
    // Worked for a mask green of 128: red is (128 * 200 + 127 * 10) / 255 = 105.4, green (128 *
    // 100 + 127 * 50) / 255 = 75.1 and blue (128 * 40 + 127 * 250) / 255 = 144.6, rounded to 105,
    // 75 and 145.
    QTest::addColumn<QRgb>("expected");
    // Blurred version (200, 100, 40), in-focus version (10, 50, 250).
    QTest::newRow("mask 0: in-focus") << qRgb(0, 0, 0) << qRgb(10, 50, 250);
    QTest::newRow("mask 1: blurred") << qRgb(0, 255, 0) << qRgb(200, 100, 40);
    // (128 * c1 + 127 * c2) / 255
    QTest::newRow("mask 0.5: even mix") << qRgb(0, 128, 0) << qRgb(105, 75, 145);
    // Full red and blue with no green must count as unpainted. A mask read by its brightness or
    // its red channel would let the blurred version through here.
    QTest::newRow("only green counts") << qRgb(255, 0, 255) << qRgb(10, 50, 250);
}

void TestCompositing::blendFollowsTheMasksGreen()
{
    QFETCH(QRgb, mask);
    QFETCH(QRgb, expected);
    // The sides are odd and unequal, so swapped dimensions or a skipped last row or column would
    // show at the far corner (300, 76), which is checked along with the first pixel.
    const QSize size(301, 77);
    const QImage composite =
        FlippedImage::blendWithAlphaMask(filled(size, qRgb(200, 100, 40)), 20.0f,
                                         filled(size, qRgb(10, 50, 250)), filled(size, mask));
    QCOMPARE(composite.size(), size);
    QCOMPARE(composite.pixel(0, 0), expected);
    QCOMPARE(composite.pixel(300, 76), expected);
}

void TestCompositing::blendMixesPremultipliedComponents()
{
    // Half-transparent red is stored premultiplied as red 128, alpha 128. Mixed with opaque blue
    // at mask 128, red becomes 128 * 128 / 255 = 64, blue 127 * 255 / 255 = 127, and alpha (128 *
    // 128 + 127 * 255) / 255 = 191.
    const QRgb front = qPremultiply(qRgba(255, 0, 0, 128));
    const QRgb back = qRgba(0, 0, 255, 255);
    const QImage composite = FlippedImage::blendWithAlphaMask(
        filled({8, 8}, front, QImage::Format_ARGB32_Premultiplied), 20.0f, filled({8, 8}, back),
        filled({8, 8}, qRgb(0, 128, 0)));
    // pixel() returns the stored components of a premultiplied image as they are, so converting to
    // this format first makes them comparable with the premultiplied expectations, whatever format
    // the blend returns.
    const QRgb out = composite.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(3, 3);
    auto mixed = [](int f, int b) { return int(std::lround((128.0 * f + 127.0 * b) / 255.0)); };
    QCOMPARE(qRed(out), mixed(qRed(front), 0));
    QCOMPARE(qBlue(out), mixed(0, 255));
    QCOMPARE(qAlpha(out), mixed(128, 255));
}

void TestCompositing::blendNeedsAllThreeImages()
{
    const QImage image = filled({4, 4}, qRgb(1, 2, 3));
    // Puts the null image in each of the three positions in turn; one missing input is enough to
    // give a null result.
    QVERIFY(FlippedImage::blendWithAlphaMask(QImage(), 20.0f, image, image).isNull());
    QVERIFY(FlippedImage::blendWithAlphaMask(image, 20.0f, QImage(), image).isNull());
    QVERIFY(FlippedImage::blendWithAlphaMask(image, 20.0f, image, QImage()).isNull());
}

void TestCompositing::blendOfSmallerMaskShowsTheOverlap()
{
    const QImage composite = FlippedImage::blendWithAlphaMask(
        filled({10, 10}, qRgb(255, 0, 0)), 20.0f, filled({10, 10}, qRgb(0, 0, 255)),
        filled({5, 5}, qRgb(0, 255, 0)));
    // The result keeps the size of the two layers, not that of the mask. Inside the 5 by 5 mask
    // the first layer shows, and beyond it the area counts as unpainted, so (7, 7) shows the
    // second.
    QCOMPARE(composite.size(), QSize(10, 10));
    QCOMPARE(composite.pixel(2, 2), qRgb(255, 0, 0));
    QCOMPARE(composite.pixel(7, 7), qRgb(0, 0, 255));
}

void TestCompositing::darkeningInLinearLight_data()
{
    QTest::addColumn<float>("amount");
    QTest::newRow("0.05") << 0.05f;
    QTest::newRow("0.1: half the light") << 0.1f;
    QTest::newRow("0.35") << 0.35f;
    QTest::newRow("1.0") << 1.0f;
}

void TestCompositing::darkeningInLinearLight()
{
    QFETCH(float, amount);
    // One row holds every 8-bit value once: red rises from 0 to 255 while green falls from 255 to
    // 0, so both dark and bright inputs are tested in each image.
    QImage image(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        image.setPixel(v, 0, qRgb(v, 255 - v, (v * 7) % 256));
    const QImage dark = FlippedImage::vignetteWithRadius(image, 0.0f, amount, Qt::black);
    QCOMPARE(dark.size(), image.size());
    // The light is multiplied by 2^(-10 * amount). An amount of 0.1 leaves 2^-1, half of it, and
    // 1.0 leaves 2^-10, about a thousandth. The factor applies to linear values, hence the
    // decoding before it and the encoding after it.
    const double factor = std::exp2(-10.0 * amount);
    for (int x = 0; x < 256; ++x) {
        const QRgb in = image.pixel(x, 0);
        const QRgb out = dark.pixel(x, 0);
        const int r = int(std::lround(encoded(linear(qRed(in)) * factor)));
        const int g = int(std::lround(encoded(linear(qGreen(in)) * factor)));
        // A result one stored level away from the rounded floating-point value is still accepted;
        // two levels away fails and names the input value.
        QVERIFY2(std::abs(qRed(out) - r) <= 1 && std::abs(qGreen(out) - g) <= 1,
                 qPrintable(QString("value %1").arg(x)));
    }
    if (qFuzzyCompare(amount, 0.1f))
        QCOMPARE(qRed(dark.pixel(255, 0)), 188); // linear 0.5 is stored 187.5
}

void TestCompositing::noDarkeningAtOrBelowZero_data()
{
    QTest::addColumn<float>("amount");
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("negative") << -0.5f;
    // Comparisons with a NaN are false, so a test such as amount <= 0 does not catch it. This row
    // requires a NaN to leave the image alone just as zero does.
    QTest::newRow("not a number") << std::nanf("");
}

void TestCompositing::noDarkeningAtOrBelowZero()
{
    QFETCH(float, amount);
    const QImage image = randomImage({20, 10}, false, 2);
    const QImage same = FlippedImage::vignetteWithRadius(image, 0.0f, amount, Qt::black);
    // The same cache key means that the image was handed back itself, without a copy being made.
    QCOMPARE(same.cacheKey(), image.cacheKey());
}

void TestCompositing::renderingTakesTheReceiversSize()
{
    const QImage receiver = filled({40, 20}, qRgb(0, 0, 0));
    // The callback renders at twice the receiver's size, and the result must still come out at 40
    // by 20. The picture is one flat colour, so scaling it cannot alter the value checked.
    const QImage rendered =
        FlippedImage::imageFromContext(receiver, RenderContext{}, [](const RenderContext &) {
            return filled({80, 40}, qRgb(9, 9, 9));
        });
    QCOMPARE(rendered.size(), QSize(40, 20));
    QCOMPARE(rendered.pixel(10, 10), qRgb(9, 9, 9));
    // When the callback renders nothing, its null image must come through as null and not as an
    // empty canvas of the receiver's size.
    QVERIFY(FlippedImage::imageFromContext(receiver, RenderContext{}, [](const RenderContext &) {
                return QImage();
            }).isNull());
}

void TestCompositing::backgroundUnderTheImage()
{
    QImage stroke(6, 6, QImage::Format_ARGB32_Premultiplied);
    stroke.fill(Qt::transparent);
    // The three pixels checked cover full, half and no coverage. Over black they become green 255,
    // 128 and 0, so in the flattened image the green channel holds the coverage, which is what the
    // mask blend reads.
    stroke.setPixel(1, 1, qPremultiply(qRgba(0, 255, 0, 255)));
    stroke.setPixel(2, 2, qPremultiply(qRgba(0, 255, 0, 128)));
    const QImage mask = FlippedImage::addBackgroundToImage(stroke, Qt::black);
    QCOMPARE(mask.size(), stroke.size());
    QVERIFY(!mask.hasAlphaChannel());
    QCOMPARE(mask.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(mask.pixel(1, 1), qRgb(0, 255, 0));
    QCOMPARE(mask.pixel(2, 2), qRgb(0, 128, 0));
    QVERIFY(FlippedImage::addBackgroundToImage(QImage(), Qt::black).isNull());
}

void TestCompositing::blackBackgroundShortcutMatchesThePainter_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("canvas read-back (RGBA8888 premultiplied)")
        << int(QImage::Format_RGBA8888_Premultiplied);
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
}

void TestCompositing::blackBackgroundShortcutMatchesThePainter()
{
    QFETCH(int, format);
    // Every coverage and colour a read-back can hold, against a plain painter over black.
    QImage argb(256, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            argb.setPixel(x, y,
                          qPremultiply(qRgba((x * 7) % 256, x, (y * 37) % 256, (x + y * 5) % 256)));
    // The same pixels are tested in two memory layouts, since RGBA8888 and ARGB32 order their
    // channels differently. A shortcut that assumed one order would swap red and blue in the
    // other.
    const QImage source = argb.convertToFormat(QImage::Format(format));
    QImage reference(source.size(), QImage::Format_RGB32);
    reference.fill(Qt::black);
    QPainter painter(&reference);
    // The reference is always painted from ARGB32 premultiplied, so the painter gets the same
    // input for both rows and only the function under test sees the row's own format.
    painter.drawImage(0, 0, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    painter.end();
    const QImage flattened = FlippedImage::addBackgroundToImage(source, Qt::black);
    QCOMPARE(flattened.format(), QImage::Format_RGB32);
    QCOMPARE(flattened, reference);
}

void TestCompositing::neutralColourControlsKeepEveryValue()
{
    // The second row runs the ramp backwards. A neutral call uses 0, 1 and 1 for its three
    // settings and must turn each grey v into exactly (v, v, v).
    QImage grey(256, 2, QImage::Format_Grayscale8);
    for (int x = 0; x < 256; ++x) {
        grey.scanLine(0)[x] = uchar(x);
        grey.scanLine(1)[x] = uchar(255 - x);
    }
    const QImage rgb = ColorControls::colorControls(grey, 0.0f, 1.0f, 1.0f);
    QCOMPARE(rgb.format(), QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        QCOMPARE(rgb.pixel(x, 0), qRgb(x, x, x));

    // Steps of 217 are smaller than one 8-bit level, which spans 257 in 16 bits, so a detour
    // through 8 bits would merge neighbours and fail. The largest value, 299 * 217 = 64883, still
    // fits a quint16.
    QImage deep(300, 1, QImage::Format_Grayscale16);
    auto *line = reinterpret_cast<quint16 *>(deep.scanLine(0));
    for (int x = 0; x < 300; ++x)
        line[x] = quint16(x * 217);
    const QImage deepRgb = ColorControls::colorControls(deep, 0.0f, 1.0f, 1.0f);
    QCOMPARE(deepRgb.format(), QImage::Format_RGBX64);
    for (int x = 0; x < 300; ++x) {
        const QRgba64 px = deepRgb.pixelColor(x, 0).rgba64();
        QCOMPARE(int(px.red()), x * 217);
        QCOMPARE(int(px.blue()), x * 217);
    }

    const QImage colour = randomImage({31, 17}, true, 4);
    QCOMPARE(maxDifference(ColorControls::colorControls(colour, 0.0f, 1.0f, 1.0f), colour), 0);
}

void TestCompositing::colourControlsChangeColours()
{
    const QImage red = filled({2, 2}, qRgb(255, 0, 0));
    const QRgb grey = ColorControls::colorControls(red, 0.0f, 1.0f, 0.0f).pixel(0, 0);
    QCOMPARE(qRed(grey), qGreen(grey));
    // With the last setting at 0 the colour collapses to its weighted grey: pure red gives 0.2125
    // * 255 = 54.2, stored as 54 in each channel.
    QCOMPARE(qRed(grey), int(std::lround(0.2125 * 255)));
    const QRgb brighter = ColorControls::colorControls(red, 0.25f, 1.0f, 1.0f).pixel(0, 0);
    // The first setting is added to each channel: 0.25 * 255 = 63.75 lifts green and blue from 0
    // to 64, while red is already at 255 and stays clamped there.
    QCOMPARE(brighter, qRgb(255, 64, 64));
}

QTEST_GUILESS_MAIN(TestCompositing)
#include "tst_compositing.moc"
