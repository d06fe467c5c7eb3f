/*
 * Checks the plane blur, mask feather, unsharp mask and clarity filters, mostly against slow
 * reference sums in double precision. The references build on one another: the box pass gives the
 * Gaussian and the local mean and variance, luma feeds both sharpening formulas, and each formula
 * ends as a per-pixel shift that is compared with the filter's output. Other tests need no
 * reference and check properties instead: a ramp that falls outward, the same look at two picture
 * sizes, no rims at a hard step, neutral values handing the image back, and results that don't
 * depend on the thread count.
 */
#include "effects/ClarityAdjust.h"
#include "effects/MaskFeather.h"
#include "effects/PlaneBlur.h"
#include "effects/UnsharpMask.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <cmath>
#include <vector>

using namespace ReferenceImages;

namespace {

using Field = std::vector<double>;

// One box pass over rows then columns, summed tap by tap: taps |k| <= floor(r) weigh 1, the
// next two r - floor(r); edges clamped.
Field referenceBox(const Field &in, int w, int h, double r)
{
    // With r = 2.5, n is 2 and edge 0.5: the seven taps weigh 0.5, 1, 1, 1, 1, 1, 0.5 and add up
    // to 6, which is 2r + 1.
    const int n = int(std::floor(r));
    const double edge = r - n;
    auto pass = [&](const Field &src, bool rows) {
        Field out(src.size());
        const int len = rows ? w : h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                double weight = 0;
                for (int k = -n - 1; k <= n + 1; ++k) {
                    const double f = std::abs(k) <= n ? 1.0 : edge;
                    // A tap past the border reads the border pixel again, so the total weight is
                    // the same at the edge as in the middle.
                    const int i = std::clamp((rows ? x : y) + k, 0, len - 1);
                    sum += f * src[size_t(rows ? y * w + i : i * w + x)];
                    weight += f;
                }
                out[size_t(y * w + x)] = sum / weight;
            }
        }
        return out;
    };
    // The column pass has to read the finished row pass; out is a separate buffer so that no tap
    // sees a value already averaged in the same pass.
    return pass(pass(in, true), false);
}

Field referenceGaussian(Field f, int w, int h, double sigma)
{
    // A box of whole radius r has variance r(r + 1) / 3, so three of them give r(r + 1) = sigma²,
    // solved here for r. Sigma² = 6 gives (5 - 1) / 2 = 2, and three boxes of variance 2 add up to
    // 6. For a fractional r the match is approximate.
    const double r = (std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0;
    for (int p = 0; p < 3; ++p)
        f = referenceBox(f, w, h, r);
    return f;
}

Field lumaOf(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Field f(size_t(rgb.width() * rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb px = rgb.pixel(x, y);
            // The weights add up to 1, so white gives 1.0. They are applied to the stored values,
            // without decoding to linear light first.
            f[size_t(y * rgb.width() + x)] =
                (0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px)) / 255.0;
        }
    }
    return f;
}

// Every component of the image moved by 255 x delta[pixel], clipped, against the result.
int worstShifted(const QImage &image, const Field &delta, const QImage &result)
{
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = result.pixel(x, y);
            const double d = 255.0 * delta[size_t(y * image.width() + x)];
            for (auto [before, after] :
                 {std::pair{qRed(a), qRed(b)}, {qGreen(a), qGreen(b)}, {qBlue(a), qBlue(b)}}) {
                const double want = std::clamp(before + d, 0.0, 255.0);
                // The filter has to round to whole values, so a distance of up to 0.5 counts as 0.
                // A distance of 0.7 gives ceil(0.2) = 1, and a worst of 1 therefore allows up to
                // 1.5.
                worst = std::max(worst, int(std::ceil(std::abs(after - want) - 0.5)));
            }
        }
    }
    return worst;
}

// A hard step in the middle, faint texture a little away from it.
QImage steppedTexture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The texture adds at most 8 either way, so red stays within 32 to 218 and the source
            // itself doesn't clip.
            const int base = x < w / 2 ? 40 : 210;
            const bool textured = std::abs(x - w / 2) > w / 8;
            const int texture =
                textured ? int(std::lround(8.0 * std::sin(x * 0.9) * std::cos(y * 0.7))) : 0;
            // Red carries the full texture, green half of it and blue none, so a filter that
            // treated the channels separately instead of shifting them by one luma delta would
            // show up.
            image.setPixel(x, y, qRgb(base + texture, base + texture / 2, base));
        }
    }
    return image;
}

} // namespace

// Qt Test calls the slot with the _data suffix first and then runs the test of the same name once
// for each row it added.
class TestDetailFilters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void planeBlurMatchesDirectSum_data();
    void planeBlurMatchesDirectSum();
    void featherSoftensTheEdgeOnly();
    void featherScalesWithTheWidth();
    void unsharpMaskMatchesReference_data();
    void unsharpMaskMatchesReference();
    void clarityMatchesReference();
    void clarityRaisesTextureWithoutRims();
    void neutralValuesAreTheVeryImage();
    void sameResultForEveryThreadCount();
};

void TestDetailFilters::planeBlurMatchesDirectSum_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("sigma");
    // Sigma 0.6 gives a box radius of about 0.28, so n is 0 and the neighbours count just by their
    // fractional weight.
    QTest::newRow("sub-pixel") << QSize(37, 21) << 0.6;
    QTest::newRow("sigma 3.3") << QSize(45, 33) << 3.3;
    // Here the box radius is about 24.5 on 13 columns: the row pass reaches past both sides from
    // whichever pixel it starts.
    QTest::newRow("wider than the picture") << QSize(13, 70) << 25.0;
    QTest::newRow("one row") << QSize(90, 1) << 4.0;
    QTest::newRow("past a column block") << QSize(150, 9) << 2.0;
}

void TestDetailFilters::planeBlurMatchesDirectSum()
{
    QFETCH(QSize, size);
    QFETCH(double, sigma);
    const QImage noise = randomImage(size, false, 4);
    PlaneBlur::Plane plane = PlaneBlur::Plane::allocate(size.width(), size.height());
    Field field;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // 257 stretches 8 bits over the full 16-bit range: 255 x 257 = 65535.
            const int v = qRed(noise.pixel(x, y)) * 257;
            plane.row(y)[x] = uint16_t(v);
            field.push_back(v);
        }
    }
    // The blur works in place, so the reference is computed from field, which still holds the
    // unblurred values.
    PlaneBlur::gaussianBlur(plane, sigma);
    const Field expected = referenceGaussian(field, size.width(), size.height(), sigma);
    double worst = 0;
    for (size_t i = 0; i < field.size(); ++i)
        worst = std::max(worst, std::abs(plane.values[i] - expected[i]));
    QVERIFY2(worst <= 16.0, qPrintable(QString::number(worst))); // of 65535
}

void TestDetailFilters::featherSoftensTheEdgeOnly()
{
    QImage mask(400, 60, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < 60; ++y) {
        for (int x = 200; x < 400; ++x)
            mask.setPixel(x, y, qRgb(0, 255, 0));
    }
    const QImage soft = MaskFeather::featherMask(mask, 50.0f); // sigma 4
    QCOMPARE(soft.size(), mask.size());
    // The green value must not fall on the way towards the painted half, so a ripple in the ramp
    // fails here even where the spot checks below would miss it.
    for (int x = 1; x < 400; ++x)
        QVERIFY(qGreen(soft.pixel(x, 30)) >= qGreen(soft.pixel(x - 1, 30)));
    // Outward only: the painted part stays whole, the ramp starts at its edge and is half way
    // down two sigmas out.
    for (int x = 200; x < 400; ++x)
        QCOMPARE(qGreen(soft.pixel(x, 30)), 255);
    QVERIFY(qGreen(soft.pixel(199, 30)) >= 240);
    // Column 192 lies 8 pixels outside the edge at 200, which is two sigmas of 4.
    QVERIFY(std::abs(qGreen(soft.pixel(192, 30)) - 128) <= 16);
    QVERIFY(qGreen(soft.pixel(186, 30)) > 5);
    // Far from the edge nothing changes.
    QCOMPARE(qGreen(soft.pixel(170, 30)), 0);
}

void TestDetailFilters::featherScalesWithTheWidth()
{
    // The fitted preview's mask and the export's four times larger one soften alike.
    QImage small(300, 40, QImage::Format_RGB32);
    small.fill(Qt::black);
    for (int y = 10; y < 30; ++y) {
        for (int x = 100; x < 180; ++x)
            small.setPixel(x, y, qRgb(0, 255, 0));
    }
    const QImage large = small.scaled(1200, 160);
    const QImage softSmall = MaskFeather::featherMask(small, 80.0f);
    const QImage softLarge = MaskFeather::featherMask(large, 80.0f);
    // The columns run from 20 left of the painted block, across it and out on the other side, so
    // both ramps are compared.
    for (int x = 80; x < 200; x += 3) {
        const int a = qGreen(softSmall.pixel(x, 20));
        // Small pixel x covers the large columns 4x to 4x + 3, so 4x + 2 is next to its centre. In
        // the same way row 20 becomes 82.
        const int b = qGreen(softLarge.pixel(4 * x + 2, 82));
        QVERIFY2(std::abs(a - b) <= 6, qPrintable(QString("x %1: %2 vs %3").arg(x).arg(a).arg(b)));
    }
}

void TestDetailFilters::unsharpMaskMatchesReference_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("sharpness");
    QTest::newRow("preview width, 100") << 1400 << 100.0f;
    QTest::newRow("wide, 40") << 4100 << 40.0f;
}

void TestDetailFilters::unsharpMaskMatchesReference()
{
    QFETCH(int, width);
    QFETCH(float, sharpness);
    const QImage image = randomImage(QSize(width, 6), false, 12);
    const QImage out = UnsharpMask::unsharpMask(image, sharpness);
    const Field luma = lumaOf(image);
    // The sigma follows the width: 0.7 at 1400 pixels and 2.05 at 4100.
    const Field blurred = referenceGaussian(luma, width, 6, width / 2000.0);
    Field delta(luma.size());
    for (size_t i = 0; i < luma.size(); ++i)
        delta[i] = 1.5 * sharpness / 100.0 * (luma[i] - blurred[i]);
    QVERIFY(worstShifted(image, delta, out) <= 1);
}

void TestDetailFilters::clarityMatchesReference()
{
    const int w = 360;
    const int h = 50;
    const QImage image = steppedTexture(w, h);
    const double r = w / 40.0;
    // What follows is a guided filter with the luma as its own guide: mean and variance in a box
    // give a local line a * I + b, and the averaged lines give an edge-keeping smooth version of
    // I.
    const Field I = lumaOf(image);
    Field II(I.size());
    for (size_t i = 0; i < I.size(); ++i)
        II[i] = I[i] * I[i];
    const Field mean = referenceBox(I, w, h, r);
    const Field square = referenceBox(II, w, h, r);
    Field a(I.size());
    Field b(I.size());
    for (size_t i = 0; i < I.size(); ++i) {
        // In flat areas the two terms are nearly equal, and rounding could leave a tiny negative
        // difference.
        const double variance = std::max(0.0, square[i] - mean[i] * mean[i]);
        // At the step the variance is about 0.11, so a is about 0.99 and the smooth version
        // follows the edge. The faint texture stays far below 0.001, a is near 0 and the smooth
        // version is close to the mean.
        a[i] = variance / (variance + 0.001);
        b[i] = mean[i] * (1 - a[i]);
    }
    const Field A = referenceBox(a, w, h, r);
    const Field B = referenceBox(b, w, h, r);
    Field delta(I.size());
    // What the smooth version leaves out is added back by 70 / 100, which lifts texture but hardly
    // touches the step.
    for (size_t i = 0; i < I.size(); ++i)
        delta[i] = 0.7 * (I[i] - (A[i] * I[i] + B[i]));
    QVERIFY(worstShifted(image, delta, ClarityAdjust::clarityAdjust(image, 70.0f)) <= 2);
}

void TestDetailFilters::clarityRaisesTextureWithoutRims()
{
    for (int width : {480, 2400}) {
        const QImage image = steppedTexture(width, 80);
        const QImage out = ClarityAdjust::clarityAdjust(image, 100.0f);
        // Texture far from the step: larger swings.
        auto swing = [&](const QImage &picture, int x0) {
            int low = 255;
            int high = 0;
            // The texture repeats about every 7 columns, so 20 columns hold more than two full
            // waves wherever x0 falls.
            for (int x = x0; x < x0 + 20; ++x) {
                low = std::min(low, qRed(picture.pixel(x, 40)));
                high = std::max(high, qRed(picture.pixel(x, 40)));
            }
            return high - low;
        };
        QVERIFY(swing(out, width / 8) > swing(image, width / 8) * 1.3);
        // On both sides of the hard step, no bright or dark rim.
        for (int x = width / 2 - width / 40; x < width / 2 + width / 40; ++x) {
            const int before = qRed(image.pixel(x, 41));
            const int after = qRed(out.pixel(x, 41));
            QVERIFY2(
                std::abs(after - before) <= 3,
                qPrintable(
                    QString("width %1, x %2: %3 -> %4").arg(width).arg(x).arg(before).arg(after)));
        }
    }
}

void TestDetailFilters::neutralValuesAreTheVeryImage()
{
    const QImage image = randomImage(QSize(30, 20), false, 1);
    // Equal cache keys mean shared pixel data. A copy with identical pixels would fail, so the
    // neutral value has to return before any work is done.
    QCOMPARE(UnsharpMask::unsharpMask(image, 0).cacheKey(), image.cacheKey());
    QCOMPARE(ClarityAdjust::clarityAdjust(image, 0).cacheKey(), image.cacheKey());
    QCOMPARE(MaskFeather::featherMask(image, 0).cacheKey(), image.cacheKey());
    QVERIFY(UnsharpMask::unsharpMask(QImage(), 50).isNull());
    QVERIFY(ClarityAdjust::clarityAdjust(QImage(), 50).isNull());
    QVERIFY(MaskFeather::featherMask(QImage(), 50).isNull());
}

void TestDetailFilters::sameResultForEveryThreadCount()
{
    const QImage image = randomImage(QSize(1900, 230), true, 2);
    for (int threads : {4, 0}) {
        QCOMPARE(UnsharpMask::unsharpMask(image, 60, threads),
                 UnsharpMask::unsharpMask(image, 60, 1));
        QCOMPARE(ClarityAdjust::clarityAdjust(image, 60, threads),
                 ClarityAdjust::clarityAdjust(image, 60, 1));
        QCOMPARE(MaskFeather::featherMask(image, 60, threads),
                 MaskFeather::featherMask(image, 60, 1));
    }
}

// QImage works without a GUI application, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestDetailFilters)
#include "tst_detailfilters.moc"
