/*
 * Checks the motion and disc blurs against slow direct sums that are simple enough to verify by
 * eye. The two reference functions turn stored pixels into linear premultiplied doubles with
 * linearPremultiplied, add them up under the tap weights, and go back to 8 bits through
 * storedPremultiplied, so rounding happens at the very end. The remaining tests look at properties
 * a comparison would not explain: where a single bright pixel lands, equal output for different
 * thread counts, a masked subject that must not glow, and the answers to unusable input. The test
 * object holds no data, so the slots can run in whatever order.
 */
#include "effects/DiscBlur.h"
#include "effects/MotionBlur.h"
#include "support/ReferenceImages.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <vector>

using namespace ReferenceImages;

namespace {

// Linear premultiplied components and alpha of a pixel, each in [0, 1].
std::array<double, 4> linearPremultiplied(QRgb px)
{
    // For the premultiplied format QImage::pixel() returns the stored components, so colour has to
    // be divided by alpha before the transfer curve is applied. A stored 100 at alpha 200 is a
    // straight 127.5; its linear value is then scaled by 200/255. Capping colour at alpha keeps
    // the straight value within 255, and alpha 0 skips the division.
    const int a = qAlpha(px);
    std::array<double, 4> p{};
    const int c[3] = {qRed(px), qGreen(px), qBlue(px)};
    for (int k = 0; k < 3; ++k)
        p[size_t(k)] = a == 0 ? 0.0 : linear(255.0 * std::min(c[k], a) / a) * a / 255.0;
    p[3] = a / 255.0;
    return p;
}

// Turns a weighted sum back into a stored pixel: divide by the weight, divide colour by alpha,
// encode, then multiply by the alpha that is really stored. Using the rounded a8 in the last step
// keeps colour from exceeding alpha. An alpha sum of 1.0 over weight 2 gives 0.5, stored as 128.
QRgb storedPremultiplied(const std::array<double, 4> &sum, double weight)
{
    // With a mask, the taps under a pixel can all weigh 0; the result is then transparent black
    // instead of a division by zero.
    if (weight <= 0)
        return 0;
    const double a = sum[3] / weight;
    const int a8 = int(std::lround(a * 255.0));
    // Also covers a == 0, which the colour loop below would divide by.
    if (a8 == 0)
        return 0;
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = int(std::lround(encoded(sum[size_t(k)] / weight / a) * a8 / 255.0));
    return qRgba(c[0], c[1], c[2], a8);
}

// The streak summed tap by tap: along the main axis u, tap k weighs the part of
// [k - 1/2, k + 1/2] inside the streak; it sits at v + round((u + k) t) - round(u t) across.
QImage referenceMotionBlur(const QImage &image, double length, double degrees,
                           const QImage &weights = QImage())
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double angle = degrees * M_PI / 180.0;
    const double dx = std::cos(angle);
    // Image rows grow downward while angles turn counter-clockwise, hence the minus: 90 degrees
    // gives (0, -1), straight up.
    const double dy = -std::sin(angle);
    // The main axis is the one the streak covers more of, so the slope t stays within -1 and 1 and
    // one tap per step leaves no gaps.
    const bool vertical = std::abs(dy) > std::abs(dx);
    const double t = vertical ? dx / dy : dy / dx;
    const double half = length / 2.0 * std::max(std::abs(dx), std::abs(dy));
    // Tap k covers [k - 1/2, k + 1/2]: the weight is its overlap with [-half, half].
    const double full = std::max(0.0, half - 0.5);
    // n is the number of whole taps on either side of the centre. Length 12.6 at 30 degrees gives
    // half = 5.456 and full = 4.956, so n = 4 and edge = 0.956; the weights add up to 9 + 2 x
    // 0.956 = 10.912, twice half. Below half = 0.5 just the centre tap is left.
    const int n = int(std::floor(full));
    const double edge = full - n;
    const int U = vertical ? src.height() : src.width();
    const int V = vertical ? src.width() : src.height();
    // Rounds halves upward on both sides of zero, where lround would go away from zero: -2.5
    // becomes -2, not -3. This matters because u + k is negative near the first pixels.
    auto shift = [t](int u) { return int(std::floor(u * t + 0.5)); };
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    for (int u = 0; u < U; ++u) {
        for (int v = 0; v < V; ++v) {
            std::array<double, 4> sum{};
            double total = 0;
            for (int k = -n - 1; k <= n + 1; ++k) {
                double f = std::abs(k) <= n ? 1.0 : edge;
                // Taps beyond the border repeat the border pixel. The shift in the next line still
                // uses the unclamped u + k, so the streak keeps its slope outside the picture.
                const int uu = std::clamp(u + k, 0, U - 1);
                const int vv = std::clamp(v + shift(u + k) - shift(u), 0, V - 1);
                const int x = vertical ? vv : uu;
                const int y = vertical ? uu : vv;
                if (!weights.isNull())
                    f *= qGreen(weights.pixel(x, y)) / 255.0;
                const auto p = linearPremultiplied(src.pixel(x, y));
                for (int c = 0; c < 4; ++c)
                    sum[size_t(c)] += f * p[size_t(c)];
                total += f;
            }
            out.setPixel(vertical ? v : u, vertical ? u : v, storedPremultiplied(sum, total));
        }
    }
    return out;
}

// Sums whole pixels whose centres lie within the radius, with no soft rim. At radius 6.5 the limit
// is 42.25: offset (6, 2) with 40 counts, (6, 3) with 45 does not. Border pixels repeat as in the
// streak.
QImage referenceWeightedDisc(const QImage &image, const QImage &weights, double radius)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reach = int(std::floor(radius));
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            std::array<double, 4> sum{};
            double total = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    if (double(dx) * dx + double(dy) * dy > radius * radius)
                        continue;
                    const int sx = std::clamp(x + dx, 0, src.width() - 1);
                    const int sy = std::clamp(y + dy, 0, src.height() - 1);
                    const double w = qGreen(weights.pixel(sx, sy)) / 255.0;
                    const auto p = linearPremultiplied(src.pixel(sx, sy));
                    for (int c = 0; c < 4; ++c)
                        sum[size_t(c)] += w * p[size_t(c)];
                    total += w;
                }
            }
            out.setPixel(x, y, storedPremultiplied(sum, total));
        }
    }
    return out;
}

// Weights 0 or at least 100: a weighted average over a few faint pixels is coarse in
// 8 bits, and the painted masks are mostly 0 or 255 anyway.
QImage randomWeights(QSize size, quint32 start)
{
    QRandomGenerator random(start);
    QImage mask(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // One pixel in three gets weight 0 on average; the others fall in 100 to 255, since
            // bounded(156) stops at 155. The weight goes into green, the channel both references
            // read.
            const int g = random.bounded(3) == 0 ? 0 : 100 + int(random.bounded(156));
            mask.setPixel(x, y, qRgb(0, g, 0));
        }
    }
    return mask;
}

// A bright sharp subject on a dark background that is painted everywhere but the subject.
struct HaloScene
{
    QImage photo;
    QImage mask;
};

// Photo and mask use the same inclusive radius, so the pixel at c + discRadius still belongs to
// the subject and the background starts one pixel further right. The background grey of 20 is
// repeated in spread() and has to change with it.
HaloScene haloScene(int size, int discRadius)
{
    HaloScene scene{QImage(size, size, QImage::Format_RGB32),
                    QImage(size, size, QImage::Format_RGB32)};
    scene.photo.fill(qRgb(20, 20, 20));
    scene.mask.fill(qRgb(0, 255, 0));
    const int c = size / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if ((x - c) * (x - c) + (y - c) * (y - c) <= discRadius * discRadius) {
                scene.photo.setPixel(x, y, qRgb(250, 250, 250));
                scene.mask.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    return scene;
}

// How far right of the subject's rim the row through its centre stays brighter than the
// background by more than `levels`.
int spread(const QImage &blurred, int discRadius, int levels)
{
    // Keeps the farthest bright pixel, not the first dark one, so a gap in the light does not end
    // the search. With the centre at 100 and radius 30, a last bright pixel at x = 152 gives 22.
    const int c = blurred.width() / 2;
    int reach = 0;
    for (int x = c + discRadius + 1; x < blurred.width(); ++x) {
        if (qRed(blurred.pixel(x, c)) > 20 + levels)
            reach = x - (c + discRadius);
    }
    return reach;
}

} // namespace

class TestMotionBlur : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchesDirectSum_data();
    void matchesDirectSum();
    void streakHasItsLengthAndAngle_data();
    void streakHasItsLengthAndAngle();
    void sameResultForEveryThreadCount();
    void weightedMatchesDirectSum_data();
    void weightedMatchesDirectSum();
    void weightedBlurKeepsTheSubjectOutOfTheBackground();
    void refusesWhatItCannotDo();
};

void TestMotionBlur::matchesDirectSum_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("horizontal") << QSize(41, 17) << 9.0 << 0.0 << false;
    QTest::newRow("fractional length, 30 degrees") << QSize(33, 29) << 12.6 << 30.0 << false;
    QTest::newRow("steep, 70 degrees") << QSize(27, 39) << 15.0 << 70.0 << false;
    QTest::newRow("vertical") << QSize(19, 31) << 7.3 << 90.0 << false;
    QTest::newRow("falling, 135 degrees") << QSize(35, 23) << 20.0 << 135.0 << false;
    QTest::newRow("318 degrees") << QSize(30, 30) << 11.0 << 318.0 << false;
    // Half of this streak is about 42 pixels along a 13-pixel row, so repeated border pixels make
    // up the larger part of the sum.
    QTest::newRow("longer than the picture") << QSize(13, 11) << 90.0 << 20.0 << false;
    // With a single row the sideways shift is clamped to 0, whatever the slope.
    QTest::newRow("one row") << QSize(40, 1) << 6.0 << 10.0 << false;
    QTest::newRow("alpha") << QSize(37, 25) << 10.5 << 200.0 << true;
    QTest::newRow("alpha, steep") << QSize(21, 33) << 8.0 << 250.0 << true;
}

void TestMotionBlur::matchesDirectSum()
{
    QFETCH(QSize, size);
    QFETCH(double, length);
    QFETCH(double, angle);
    QFETCH(bool, alpha);
    const QImage image = randomImage(size, alpha, quint32(size.width() * 7 + size.height()));
    const QImage blurred = MotionBlur::motionBlur(image, length, float(angle));
    QCOMPARE(blurred.size(), size);
    // The alpha channel must follow the input: an opaque picture may not gain one, a transparent
    // one may not lose it.
    QCOMPARE(blurred.hasAlphaChannel(), alpha);
    QVERIFY(maxDifference(blurred, referenceMotionBlur(image, length, angle)) <= 1);
}

void TestMotionBlur::streakHasItsLengthAndAngle_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPoint>("step"); // one pixel along the streak, image rows downward
    QTest::newRow("0") << 0.0 << QPoint(1, 0);
    QTest::newRow("90") << 90.0 << QPoint(0, -1);
    QTest::newRow("45") << 45.0 << QPoint(1, -1);
    QTest::newRow("135") << 135.0 << QPoint(-1, -1);
}

void TestMotionBlur::streakHasItsLengthAndAngle()
{
    QFETCH(double, angle);
    QFETCH(QPoint, step);
    QImage image(61, 61, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(30, 30, qRgb(255, 255, 255));
    // 21 taps along the main axis: 21 pixels long straight, 21 x sqrt 2 on a diagonal.
    const bool diagonal = step.x() != 0 && step.y() != 0;
    // On a diagonal the length shrinks by sqrt 2 when projected on the main axis: 10.5 on either
    // side, which is ten whole taps and the centre. The added 1e-9 absorbs rounding in the square
    // root, and that excess is far too faint to light another pixel.
    const double length = diagonal ? 21.0 * std::sqrt(2.0) + 1e-9 : 21.0;
    const QImage streak = MotionBlur::motionBlur(image, length, float(angle));
    int lit = 0;
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 61; ++x)
            lit += qRed(streak.pixel(x, y)) > 0 ? 1 : 0;
    }
    QCOMPARE(lit, 21);
    // Exactly 21 pixels are lit, so finding these 21 positions lit also proves that nothing off
    // the line is.
    for (int k = -10; k <= 10; ++k)
        QVERIFY(qRed(streak.pixel(30 + k * step.x(), 30 + k * step.y())) > 0);
}

void TestMotionBlur::sameResultForEveryThreadCount()
{
    // Neither 523 nor 301 divides by 5, so five threads cannot get equal shares of columns or
    // rows.
    const QImage image = randomImage(QSize(523, 301), true, 3);
    const QImage weights = randomWeights(image.size(), 4);
    // One flat and one steep angle, so both choices of main axis are split among threads. The
    // comparisons are exact, with no tolerance.
    for (float angle : {12.0f, 100.0f}) {
        const QImage one = MotionBlur::motionBlur(image, 40.0, angle, 1);
        QCOMPARE(MotionBlur::motionBlur(image, 40.0, angle, 5), one);
        QCOMPARE(MotionBlur::motionBlur(image, 40.0, angle, 0), one);
        const QImage weighted = MotionBlur::weightedMotionBlur(image, weights, 40.0, angle, 1);
        QCOMPARE(MotionBlur::weightedMotionBlur(image, weights, 40.0, angle, 0), weighted);
    }
    const QImage disc = DiscBlur::weightedDiscBlur(image, weights, 17.0f, 1);
    QCOMPARE(DiscBlur::weightedDiscBlur(image, weights, 17.0f, 0), disc);
}

void TestMotionBlur::weightedMatchesDirectSum_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("alpha");
    for (const char *shape : {"disc", "motion"}) {
        for (bool alpha : {false, true})
            QTest::addRow("%s%s", shape, alpha ? ", alpha" : "") << QString(shape) << alpha;
    }
}

void TestMotionBlur::weightedMatchesDirectSum()
{
    QFETCH(QString, shape);
    QFETCH(bool, alpha);
    const QImage image = randomImage(QSize(43, 31), alpha, 17);
    const QImage weights = randomWeights(image.size(), 18);
    const bool disc = shape == "disc";
    const QImage blurred = disc ? DiscBlur::weightedDiscBlur(image, weights, 6.5f)
                                : MotionBlur::weightedMotionBlur(image, weights, 13.0, 160.0f);
    const QImage expected = disc ? referenceWeightedDisc(image, weights, 6.5)
                                 : referenceMotionBlur(image, 13.0, 160.0, weights);
    // Transparent pictures get one level more, as their colour is scaled by an alpha that has
    // itself been rounded.
    QVERIFY(maxDifference(blurred, expected) <= (alpha ? 2 : 1));
}

void TestMotionBlur::weightedBlurKeepsTheSubjectOutOfTheBackground()
{
    const int discRadius = 30;
    const float blurRadius = 24.0f;
    const HaloScene scene = haloScene(200, discRadius);
    const QImage plain = DiscBlur::discBlur(scene.photo, blurRadius);
    const QImage weighted = DiscBlur::weightedDiscBlur(scene.photo, scene.mask, blurRadius);
    // The plain blur spreads the light about the blur radius outward; painted pixels only
    // keep the background within a few levels of its own value right up to the rim.
    QVERIFY(spread(plain, discRadius, 3) >= int(blurRadius) - 2);
    // Zero means that not even the first pixel outside the rim rises above 23, the background's 20
    // plus 3 levels.
    QCOMPARE(spread(weighted, discRadius, 3), 0);
    const QImage streak = MotionBlur::weightedMotionBlur(scene.photo, scene.mask, 60.0, 0.0f);
    QCOMPARE(spread(streak, discRadius, 3), 0);
    // By the reference's weights a length of 60 gives 29 whole taps and a half one on either side,
    // so light can reach 30 pixels past the rim; 28 leaves room for the faint end.
    QVERIFY(spread(MotionBlur::motionBlur(scene.photo, 60.0, 0.0f), discRadius, 3) >= 28);
}

void TestMotionBlur::refusesWhatItCannotDo()
{
    const QImage image = randomImage(QSize(8, 8), false, 1);
    // Unusable input is answered with a null image: no picture, an absurd length, a mask of
    // another size or no mask. A length of 0.5 is valid and returns the picture unchanged.
    QVERIFY(MotionBlur::motionBlur(QImage(), 10.0, 0.0f).isNull());
    QVERIFY(MotionBlur::motionBlur(image, 1e9, 0.0f).isNull());
    QCOMPARE(MotionBlur::motionBlur(image, 0.5, 0.0f), image);
    QVERIFY(MotionBlur::weightedMotionBlur(image, QImage(3, 3, QImage::Format_RGB32), 5.0, 0.0f)
                .isNull());
    QVERIFY(DiscBlur::weightedDiscBlur(image, QImage(), 5.0f).isNull());
    // A setting of 100 gives a tenth of 1400, and 250 gives no more than that.
    QCOMPARE(MotionBlur::lengthFor(100.0f, 1400), 140.0);
    QCOMPARE(MotionBlur::lengthFor(250.0f, 1400), 140.0);
}

// QImage works without a window system, so no GUI application is started.
QTEST_GUILESS_MAIN(TestMotionBlur)
#include "tst_motionblur.moc"
