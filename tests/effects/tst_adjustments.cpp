/*
 * Checks seven colour adjustments, first against slow per-pixel formulas and then by properties
 * that show on small pictures. A table keyed by name joins each operation to its formula and to
 * the value that must change nothing; the data-driven tests carry the name in their rows and look
 * the entry up again. For the formula check, one random picture goes through the operation as a
 * whole and through the formula pixel by pixel, and the two meet as premultiplied bytes. The other
 * tests call the operations directly on ramps, flat colours and random pictures.
 */
#include "effects/ContrastCurve.h"
#include "effects/ExposureAdjust.h"
#include "effects/HighlightsRecovery.h"
#include "effects/SaturationAdjust.h"
#include "effects/VibranceAdjust.h"
#include "effects/VignetteTint.h"
#include "effects/WarmthShift.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <array>
#include <cmath>
#include <functional>

using namespace ReferenceImages;

namespace {

using Rgb = std::array<double, 3>;

// Each colour control, and its direct per-pixel form written from the stated formula:
// straight stored components (0..255) in, unrounded stored components out.
struct Control
{
    // The int is the thread count; the tests pass 0, 1 and 4 and expect the same picture from
    // each.
    std::function<QImage(const QImage &, float, int)> apply;
    std::function<Rgb(Rgb, float)> reference;
    // The value at which apply has to hand back its input, sharing the same pixel data.
    float neutral;
};

// Expects linear components. The weights add up to 1, so the luminance of a grey is its own
// component value.
double luminance(const Rgb &c)
{
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

Rgb toLinear(Rgb c)
{
    for (double &v : c)
        v = linear(v);
    return c;
}

Rgb toStored(Rgb c)
{
    for (double &v : c)
        v = encoded(std::clamp(v, 0.0, 1.0));
    return c;
}

// Each component moved away from the luminance by the factor, but no further than the gamut
// allows (the same factor for all three, so the hue stays).
Rgb aroundLuminance(const Rgb &stored, const std::function<double(const Rgb &)> &factor)
{
    const Rgb c = toLinear(stored);
    const double Y = luminance(c);
    // Saturation passes v / 50 here, so 0 collapses the colour to grey, 50 keeps it and 100
    // doubles its distance from Y.
    double k = factor(c);
    // Each limit is the k at which a component reaches 1 or 0. With Y = 0.4, a component of 0.8
    // allows (1 - 0.4) / 0.4 = 1.5 and one of 0.1 allows 0.4 / 0.3 = 1.33, so 1.33 wins. A
    // component equal to Y sets no limit, which also avoids dividing by zero. For colours inside
    // the gamut the limits are never below 1, so only strengthening is held back.
    for (double v : c) {
        const double d = v - Y;
        if (d > 0)
            k = std::min(k, (1.0 - Y) / d);
        else if (d < 0)
            k = std::min(k, -Y / d);
    }
    return toStored({Y + k * (c[0] - Y), Y + k * (c[1] - Y), Y + k * (c[2] - Y)});
}

const QColor kTint(200, 40, 90);

// Built on the first call and kept until the program ends, so references to its entries stay
// valid. An unknown name makes at() throw.
const std::map<QString, Control> &controls()
{
    static const std::map<QString, Control> table{
        {"contrast",
         {ContrastCurve::contrastCurve,
          [](Rgb c, float v) {
              // The steepness depends on the size of v alone; its sign chooses between the curve
              // and its inverse. v must not be 0 here, as steep would then divide zero by zero.
              const double g = 8.0 * std::abs(v) / 100.0;
              for (double &x : c) {
                  const double s = x / 255.0;
                  // The steep curve, or the x that the steep curve takes to s.
                  double lo = 0.0;
                  double hi = 1.0;
                  // Dividing by tanh(g / 4) pins the ends, so 0, 0.5 and 1 map to themselves for
                  // each g above 0. At g = 8, t = 0.75 gives 0.5 + 0.5 * 0.762 / 0.964, about
                  // 0.895.
                  auto steep = [&](double t) {
                      return 0.5 + 0.5 * std::tanh(g * (t - 0.5) / 2.0) / std::tanh(g / 4.0);
                  };
                  if (v > 0) {
                      x = steep(s) * 255.0;
                      continue;
                  }
                  // Bisection finds the inverse, which works because steep rises over the whole
                  // range. The conditional picks the bound that moves to the midpoint, and sixty
                  // halvings narrow the interval to about the precision of a double.
                  for (int i = 0; i < 60; ++i)
                      (steep((lo + hi) / 2) < s ? lo : hi) = (lo + hi) / 2;
                  x = lo * 255.0;
              }
              return c;
          },
          0.0f}},
        {"highlights",
         {HighlightsRecovery::highlightsRecovery,
          [](Rgb stored, float v) {
              const Rgb c = toLinear(stored);
              const double Y = luminance(c);
              const double L = encoded(Y) / 255.0;
              // The lower half returns its stored values untouched, without a trip through linear
              // light. It also means Y is above zero in the divisions below.
              if (L <= 0.5)
                  return stored;
              // u runs from 0 at mid grey to 1 at white, and t from 0 at the neutral 100 to 1 at
              // value 0. White at value 0 gives 0.5 + 0.5 * (1 - 0.5) = 0.75. The slope 1 - t * u
              // never turns negative, so brighter input stays at least as bright.
              const double u = 2.0 * (L - 0.5);
              const double t = (100.0 - v) / 100.0;
              const double target = linear(255.0 * (0.5 + 0.5 * (u - 0.5 * t * u * u)));
              // One common factor for all three components keeps their linear ratios.
              return toStored({c[0] * target / Y, c[1] * target / Y, c[2] * target / Y});
          },
          100.0f}},
        {"saturation",
         {SaturationAdjust::saturationAdjust,
          [](Rgb c, float v) { return aroundLuminance(c, [v](const Rgb &) { return v / 50.0; }); },
          50.0f}},
        {"vividness",
         {VibranceAdjust::vibranceAdjust,
          [](Rgb c, float v) {
              return aroundLuminance(c, [v](const Rgb &l) {
                  // low / high is near 1 for pale colours and near 0 for strong ones, so the
                  // change fades as saturation grows. At v = 100, linear 0.3, 0.2, 0.15 gives a
                  // factor of 1.5. Black has no ratio and keeps factor 1.
                  const double high = std::max({l[0], l[1], l[2]});
                  const double low = std::min({l[0], l[1], l[2]});
                  return high <= 0 ? 1.0 : 1.0 + (v - 50.0) / 50.0 * (low / high);
              });
          },
          50.0f}},
        {"warmth",
         {WarmthShift::warmthShift,
          [](Rgb stored, float v) {
              const Rgb c = toLinear(stored);
              const double t = v / 100.0;
              // At t = 1 the gains are about 1.49, 1.11 and 0.67 for red, green and blue; a
              // negative t turns each gain into its reciprocal.
              const Rgb s{c[0] * std::exp(0.4 * t), c[1] * std::exp(0.1 * t),
                          c[2] * std::exp(-0.4 * t)};
              const double Y = luminance(c);
              const double Ys = luminance(s);
              // Black has no luminance to restore, and the scaling by Y / Ys would divide by zero.
              if (Y <= 0 || Ys <= 0)
                  return stored;
              return toStored({s[0] * Y / Ys, s[1] * Y / Ys, s[2] * Y / Ys});
          },
          0.0f}},
        {"brightness",
         {ExposureAdjust::brightnessAdjust,
          [](Rgb stored, float v) {
              Rgb c = toLinear(stored);
              // Fifty units are one doubling of linear light: 100 multiplies by 4 and -100 by a
              // quarter. What passes 1 is clipped in toStored.
              for (double &x : c)
                  x *= std::exp2(v / 50.0);
              return toStored(c);
          },
          0.0f}},
        {"vignette",
         {[](const QImage &image, float v, int threads) {
              // The tint is bound here because the table's signature has no room for a colour; the
              // formula below has to use the same kTint.
              return VignetteTint::vignetteTint(image, v, kTint, threads);
          },
          [](Rgb stored, float v) {
              const Rgb c = toLinear(stored);
              // f is the share of the picture that remains: 1 at v = 0, about 0.57 at 0.08 and
              // 1/1024 at 1.
              const double f = std::exp2(-10.0 * v);
              const Rgb tint{linear(kTint.red()), linear(kTint.green()), linear(kTint.blue())};
              return toStored({f * c[0] + (1 - f) * tint[0], f * c[1] + (1 - f) * tint[1],
                               f * c[2] + (1 - f) * tint[2]});
          },
          0.0f}},
    };
    return table;
}

// Largest difference between an operation's output and the reference, on premultiplied
// stored values.
int worstAgainstReference(const QImage &source, const QImage &out, const Control &control,
                          float value)
{
    const QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage got = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            // The formulas want straight components, so alpha is divided out here and multiplied
            // back in before comparing. Fully transparent pixels thus expect zero whatever the
            // formula returns.
            const QRgb px = qUnpremultiply(in.pixel(x, y));
            const int a = qAlpha(px);
            const Rgb expected =
                control.reference({double(qRed(px)), double(qGreen(px)), double(qBlue(px))}, value);
            const QRgb g = got.pixel(x, y);
            const int gotValues[3] = {qRed(g), qGreen(g), qBlue(g)};
            for (int k = 0; k < 3; ++k) {
                const double want = std::clamp(expected[size_t(k)], 0.0, 255.0) * a / 255.0;
                // Counts whole levels beyond correct rounding. If 99.4 is wanted, 99 scores 0,
                // while 98 and 100 both score 1.
                worst = std::max(worst, int(std::ceil(std::abs(gotValues[k] - want) - 0.5)));
            }
            // No adjustment may touch alpha, so a change in it counts like a colour error.
            worst = std::max(worst, std::abs(qAlpha(g) - a));
        }
    }
    return worst;
}

// Column v holds grey v, so reading pixel (v, 0) of a result looks up the output for input v.
QImage greyRamp()
{
    QImage image(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        image.setPixel(v, 0, qRgb(v, v, v));
    return image;
}

} // namespace

class TestAdjustments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void neutralIsTheVeryImage_data();
    void neutralIsTheVeryImage();
    void matchesReference_data();
    void matchesReference();
    void sameResultForEveryThreadCount_data();
    void sameResultForEveryThreadCount();
    void contrastIsAnSCurve();
    void highlightsDarkenOnlyTheBrightEnd();
    void saturationEnds();
    void warmthMovesAlongBlueAmberKeepingLuminance();
    void vividnessFavoursPaleColours();
    void vignetteTowardBlackIsTheExportDarkening();
    void emptyStaysEmpty();
};

void TestAdjustments::neutralIsTheVeryImage_data()
{
    QTest::addColumn<QString>("name");
    for (const auto &[name, control] : controls())
        QTest::newRow(qPrintable(name)) << name;
}

void TestAdjustments::neutralIsTheVeryImage()
{
    QFETCH(QString, name);
    const Control &control = controls().at(name);
    const QImage image = randomImage(QSize(17, 9), false, 3);
    const QImage out = control.apply(image, control.neutral, 0);
    // Equal cache keys mean both images share one pixel buffer; a copy with identical pixels would
    // fail.
    QCOMPARE(out.cacheKey(), image.cacheKey());
}

void TestAdjustments::matchesReference_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("alpha");
    struct Row
    {
        const char *name;
        float value;
    };
    const Row rows[] = {{"contrast", 100},   {"contrast", 35},    {"contrast", -60},
                        {"contrast", -100},  {"highlights", 0},   {"highlights", 70},
                        {"saturation", 0},   {"saturation", 100}, {"saturation", 20},
                        {"vividness", 100},  {"vividness", 0},    {"warmth", 100},
                        {"warmth", -45},     {"brightness", 60},  {"brightness", -100},
                        {"vignette", 0.08f}, {"vignette", 1.0f}};
    for (const Row &row : rows) {
        // Every row runs on an opaque and a translucent picture, with names such as "contrast 35
        // alpha".
        for (bool alpha : {false, true})
            QTest::addRow("%s %g%s", row.name, double(row.value), alpha ? " alpha" : "")
                << QString::fromLatin1(row.name) << row.value << alpha;
    }
}

void TestAdjustments::matchesReference()
{
    QFETCH(QString, name);
    QFETCH(float, value);
    QFETCH(bool, alpha);
    const Control &control = controls().at(name);
    const QImage image = randomImage(QSize(61, 47), alpha, 11);
    const QImage out = control.apply(image, value, 0);
    QCOMPARE(out.size(), image.size());
    // An operation may neither add an alpha channel to an opaque picture nor drop an existing one.
    QCOMPARE(out.hasAlphaChannel(), alpha);
    // Straight values of faint pixels are coarse, so translucent rows allow one level more.
    QVERIFY2(worstAgainstReference(image, out, control, value) <= (alpha ? 2 : 1),
             qPrintable(QString::number(worstAgainstReference(image, out, control, value))));
}

void TestAdjustments::sameResultForEveryThreadCount_data()
{
    neutralIsTheVeryImage_data();
}

void TestAdjustments::sameResultForEveryThreadCount()
{
    QFETCH(QString, name);
    const Control &control = controls().at(name);
    const QImage image = randomImage(QSize(301, 203), true, 5);
    // The value must differ from neutral, or the input would come straight back and no threads
    // would be compared. Half a unit also suits the vignette, whose amounts elsewhere here stay
    // within 0 to 1; highlights starts at 100 and goes down to 30.
    const float value = control.neutral == 100.0f ? 30.0f : control.neutral + 0.5f;
    const QImage one = control.apply(image, value, 1);
    // Equality is exact: how the rows are shared out may not alter even a rounding.
    QCOMPARE(control.apply(image, value, 4), one);
    QCOMPARE(control.apply(image, value, 0), one);
}

void TestAdjustments::contrastIsAnSCurve()
{
    const QImage ramp = greyRamp();
    const QImage more = ContrastCurve::contrastCurve(ramp, 80);
    const QImage less = ContrastCurve::contrastCurve(ramp, -80);
    for (int v = 1; v < 256; ++v) {
        QVERIFY(qRed(more.pixel(v, 0)) >= qRed(more.pixel(v - 1, 0)));
        QVERIFY(qRed(less.pixel(v, 0)) >= qRed(less.pixel(v - 1, 0)));
    }
    // 128 lies just above the true middle of 127.5, so the fixed points are allowed one level.
    for (int v : {0, 128, 255})
        QVERIFY(std::abs(qRed(more.pixel(v, 0)) - v) <= 1);
    // Darker below mid grey and brighter above it; the other way round for negative values.
    QVERIFY(qRed(more.pixel(64, 0)) < 64 - 10 && qRed(more.pixel(192, 0)) > 192 + 10);
    QVERIFY(qRed(less.pixel(64, 0)) > 64 + 10 && qRed(less.pixel(192, 0)) < 192 - 10);
    // -c undoes c within rounding.
    const QImage back = ContrastCurve::contrastCurve(ContrastCurve::contrastCurve(ramp, 40), -40);
    QVERIFY(maxDifference(back, ramp) <= 2);
}

void TestAdjustments::highlightsDarkenOnlyTheBrightEnd()
{
    const QImage ramp = greyRamp();
    const QImage out = HighlightsRecovery::highlightsRecovery(ramp, 0);
    for (int v = 0; v < 256; ++v) {
        const int got = qRed(out.pixel(v, 0));
        // 128 is already slightly above one half, but the formula lowers it by only about a
        // thousandth of a level, which rounding removes.
        if (v <= 128)
            QCOMPARE(got, v);
        else
            QVERIFY(got <= v);
        if (v > 0)
            QVERIFY(got >= qRed(out.pixel(v - 1, 0)));
    }
    QCOMPARE(qRed(out.pixel(255, 0)), 191); // white to 0.75
}

void TestAdjustments::saturationEnds()
{
    const QImage image = randomImage(QSize(40, 30), false, 21);
    const QImage grey = SaturationAdjust::saturationAdjust(image, 0);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb px = grey.pixel(x, y);
            QVERIFY(qRed(px) == qGreen(px) && qGreen(px) == qBlue(px));
        }
    }
    // Twice the chroma of a pale colour, and its luminance kept.
    QImage pale(1, 1, QImage::Format_RGB32);
    // Pale enough that doubling stays inside the gamut: by the formula the nearest limit, set by
    // blue, is a factor of about 3.9.
    pale.fill(qRgb(150, 120, 110));
    const QRgb doubled = SaturationAdjust::saturationAdjust(pale, 100).pixel(0, 0);
    const Rgb before = toLinear({150, 120, 110});
    const Rgb after =
        toLinear({double(qRed(doubled)), double(qGreen(doubled)), double(qBlue(doubled))});
    // Both margins leave room for the result having been rounded to whole stored levels.
    QVERIFY(std::abs(luminance(after) - luminance(before)) < 0.004);
    QVERIFY(std::abs((after[0] - after[2]) / (before[0] - before[2]) - 2.0) < 0.05);
}

void TestAdjustments::warmthMovesAlongBlueAmberKeepingLuminance()
{
    QImage grey(1, 1, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    const QRgb warm = WarmthShift::warmthShift(grey, 60).pixel(0, 0);
    const QRgb cool = WarmthShift::warmthShift(grey, -60).pixel(0, 0);
    QVERIFY(qRed(warm) > qGreen(warm) && qGreen(warm) > qBlue(warm));
    QVERIFY(qBlue(cool) > qGreen(cool) && qGreen(cool) > qRed(cool));
    for (QRgb px : {warm, cool}) {
        const Rgb c = toLinear({double(qRed(px)), double(qGreen(px)), double(qBlue(px))});
        // For a grey the luminance equals its linear component, so linear(128) is the value to
        // keep.
        QVERIFY(std::abs(luminance(c) - linear(128)) < 0.004);
    }
}

void TestAdjustments::vividnessFavoursPaleColours()
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(140, 120, 110)); // pale
    image.setPixel(1, 0, qRgb(230, 40, 20));   // saturated
    const QImage out = VibranceAdjust::vibranceAdjust(image, 100);
    // Red minus blue in stored levels, 30 for the pale pixel and 210 for the strong one. By the
    // formula their linear factors are about 1.59 and 1.01, which the two bounds below tell apart.
    auto spread = [](QRgb px) { return qRed(px) - qBlue(px); };
    const double paleGain = double(spread(out.pixel(0, 0))) / spread(image.pixel(0, 0));
    const double saturatedGain = double(spread(out.pixel(1, 0))) / spread(image.pixel(1, 0));
    QVERIFY(paleGain > 1.5);
    QVERIFY(saturatedGain < 1.1);
}

void TestAdjustments::vignetteTowardBlackIsTheExportDarkening()
{
    const QImage image = randomImage(QSize(50, 40), true, 8);
    // With a black tint the mix leaves only the picture times 2^(-10 * amount), which is an
    // exposure change of -10 * amount, so the two operations must agree exactly.
    for (float amount : {0.05f, 0.3f, 1.0f}) {
        QCOMPARE(VignetteTint::vignetteTint(image, amount, Qt::black),
                 ExposureAdjust::exposureAdjust(image, amount * -10.0f));
    }
    // Full amount reaches the colour.
    QImage grey(3, 3, QImage::Format_RGB32);
    grey.fill(qRgb(90, 200, 30));
    // At full amount 1/1024 of the original remains. It lifts green, going from 200 down to 40, by
    // a little over half a level, hence the wider margin for that component.
    const QRgb px = VignetteTint::vignetteTint(grey, 1.0f, kTint).pixel(1, 1);
    QVERIFY(std::abs(qRed(px) - kTint.red()) <= 1 && std::abs(qGreen(px) - kTint.green()) <= 2 &&
            std::abs(qBlue(px) - kTint.blue()) <= 1);
}

void TestAdjustments::emptyStaysEmpty()
{
    // The values are off neutral, so a null result does not come merely from handing back an
    // unchanged input.
    for (const auto &[name, control] : controls())
        QVERIFY2(control.apply(QImage(), control.neutral == 0 ? 0.5f : 10.0f, 0).isNull(),
                 qPrintable(name));
}

// QImage work needs no window system, so a main without the GUI application is enough.
QTEST_GUILESS_MAIN(TestAdjustments)
#include "tst_adjustments.moc"
