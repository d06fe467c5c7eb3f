// The 16-bit composition against the 8-bit one it must follow within rounding, and what it
// keeps that the 8-bit one cannot: the unpainted pixels' 16 bits and a smooth blur.
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/DeepComposition.h"
#include "effects/SliderTable.h"
#include "support/SettingsRecords.h"

#include <QColor>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using SliderTable::Slider;

// Smooth 16-bit ramps with grain and a hard edge, so that the blur has detail to average.
QImage deepPhoto(QSize size)
{
    QImage image(size, QImage::Format_RGBX64);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-600, 600);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int edge = x > size.width() / 3 ? 20000 : 0;
            const int values[3] = {x * 65535 / size.width(), y * 65535 / size.height(),
                                   30000 + edge};
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = quint16(std::clamp(values[c] + grain(random), 0, 65535));
            row[x * 4 + 3] = 0xFFFF;
        }
    }
    return image;
}

// A disc painted fully in its middle, with a soft rim, the rest unpainted.
QImage discMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double d = std::hypot(x - size.width() / 2.0, y - size.height() / 2.0);
            const int g = std::clamp(int((size.height() * 0.35 - d) * 20), 0, 255);
            mask.setPixel(x, y, qRgb(0, g, 0));
        }
    return mask;
}

} // namespace

class TestDeepComposition : public QObject
{
    Q_OBJECT

private slots:
    void followsTheEightBitComposition_data();
    void followsTheEightBitComposition();
    void keepsSixteenBits();
    void noRecordIsTheNeutralComposition();
    void leavesOtherSettingsToTheEightBitComposition_data();
    void leavesOtherSettingsToTheEightBitComposition();
};

void TestDeepComposition::followsTheEightBitComposition_data()
{
    QTest::addColumn<float>("blur");
    QTest::addColumn<float>("edgeBlur");
    QTest::addColumn<bool>("everywhere"); // painted up to the picture's edges
    QTest::addColumn<int>("slider");      // one adjustment moved, or kNoSlider
    QTest::addColumn<float>("value");
    QTest::addColumn<QColor>("toward"); // the vignette's colour; invalid: black
    QTest::addColumn<double>("worstAllowed");
    QTest::newRow("no blur, mixed only")
        << 0.0f << 0.0f << false << kNoSlider << 0.0f << QColor() << 1.6;
    QTest::newRow("blur 60") << 60.0f << 0.0f << false << kNoSlider << 0.0f << QColor() << 1.6;
    QTest::newRow("blur 100, soft edge")
        << 100.0f << 40.0f << false << kNoSlider << 0.0f << QColor() << 1.6;
    QTest::newRow("blur 100, painted to the edges")
        << 100.0f << 0.0f << true << kNoSlider << 0.0f << QColor() << 1.6;
    // Each adjustment as the 8-bit steps make it, on the blurred part or the unpainted one.
    const struct
    {
        const char *name;
        Slider slider;
        float value;
        QColor toward;
        double worstAllowed;
    } adjusted[] = {
        {"contrast up", Slider::Contrast, 80, {}, 2.1},
        {"contrast down", Slider::Contrast, -60, {}, 1.6},
        {"highlights", Slider::Highlights, 20, {}, 1.6},
        {"saturation", Slider::Saturation, 90, {}, 13},
        {"warmth", Slider::Warmth, -70, {}, 1.6},
        {"vignette", Slider::Vignette, 0.4f, {}, 1.6},
        {"vignette toward a colour", Slider::Vignette, 0.6f, QColor(200, 40, 20), 1.6},
        {"in-focus brightness up", Slider::InFocusBrightness, 40, {}, 1.6},
        {"in-focus brightness down", Slider::InFocusBrightness, -70, {}, 1.6},
        {"in-focus warmth", Slider::InFocusWarmth, 60, {}, 1.6},
        {"in-focus vividness", Slider::InFocusVividness, 95, {}, 10},
    };
    for (const auto &row : adjusted)
        QTest::newRow(row.name) << 60.0f << 20.0f << false << int(row.slider) << row.value
                                << row.toward << row.worstAllowed;
}

void TestDeepComposition::followsTheEightBitComposition()
{
    QFETCH(float, blur);
    QFETCH(float, edgeBlur);
    QFETCH(bool, everywhere);
    QFETCH(int, slider);
    QFETCH(float, value);
    QFETCH(QColor, toward);
    QFETCH(double, worstAllowed);
    // Wider than a strip of columns composed at a time.
    const QSize size(1100, 90);
    const QImage photo = deepPhoto(size);
    QImage mask = discMask(size);
    if (everywhere)
        mask.fill(Qt::green);
    const auto settings = recordWith(blur, slider, value);
    SliderTable::captureInto(*settings, Slider::EdgeBlurAmount, edgeBlur);
    if (toward.isValid())
        settings->setColorVignette(toward);
    QVERIFY(DeepComposition::takes(photo.format(), settings));
    const QImage deep = DeepComposition::compose(photo, mask, settings);
    const QImage eight =
        Composition::compose(photo.convertToFormat(QImage::Format_RGB32), mask, settings);
    // Whichever thread takes which strip and band, and in any order: the same values.
    QCOMPARE(DeepComposition::compose(photo, mask, settings, 1), deep);
    QCOMPARE(DeepComposition::compose(photo, mask, settings, 3), deep);
    QCOMPARE(deep.format(), QImage::Format_RGBX64);
    QCOMPARE(deep.size(), eight.size());
    std::vector<double> diffs;
    for (int y = 0; y < size.height(); ++y) {
        const auto *d = reinterpret_cast<const quint16 *>(deep.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(eight.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int ours[3] = {d[x * 4], d[x * 4 + 1], d[x * 4 + 2]};
            const int theirs[3] = {qRed(e[x]), qGreen(e[x]), qBlue(e[x])};
            for (int c = 0; c < 3; ++c) {
                const double diff = std::abs(ours[c] / 257.0 - theirs[c]);
                diffs.push_back(diff);
            }
        }
    }
    // The 8-bit road rounds its input, its blur and its mix; each moves a value by half a step.
    // A step that steepens (contrast) or reaches the gamut's edge (saturation, vividness) moves
    // its rounded input further, on a few pixels (more of them where a soft edge mixes).
    const double mean = std::accumulate(diffs.begin(), diffs.end(), 0.0) / double(diffs.size());
    const auto at = diffs.begin() + long(diffs.size() * 99 / 100);
    std::nth_element(diffs.begin(), at, diffs.end());
    const double p99 = *at;
    const double worst = *std::max_element(diffs.begin(), diffs.end());
    QVERIFY2(worst <= worstAllowed, qPrintable(QString::number(worst)));
    QVERIFY2(p99 <= 1.6, qPrintable(QString::number(p99)));
    QVERIFY2(mean < 0.4, qPrintable(QString::number(mean)));
}

void TestDeepComposition::keepsSixteenBits()
{
    const QSize size(200, 120);
    const QImage photo = deepPhoto(size);
    const QImage mask = discMask(size);
    const QImage deep = DeepComposition::compose(photo, mask, recordWith(60));
    QVERIFY(!deep.isNull());
    // Unpainted: the photo's own values. Painted: a blur finer than 8 bits can hold.
    QCOMPARE(deep.copy(0, 0, 10, 10), photo.copy(0, 0, 10, 10));
    QSet<int> levels;
    for (int x = 60; x < 140; ++x)
        levels.insert(reinterpret_cast<const quint16 *>(deep.constScanLine(60))[x * 4]);
    QVERIFY2(levels.size() > 60, qPrintable(QString::number(levels.size())));
    int off8Bit = 0;
    for (const int level : levels)
        off8Bit += level % 257 != 0;
    QVERIFY(off8Bit > 50);
}

void TestDeepComposition::noRecordIsTheNeutralComposition()
{
    // Not every number at 0: saturation or vividness at 0 would turn the picture grey.
    const QSize size(200, 120);
    const QImage photo = deepPhoto(size);
    const QImage mask = discMask(size);
    const QImage deep = DeepComposition::compose(photo, mask, nullptr);
    QVERIFY(!deep.isNull());
    QCOMPARE(deep,
             DeepComposition::compose(photo, mask, recordWith(0, int(Slider::EdgeBlurAmount), 0)));
}

void TestDeepComposition::leavesOtherSettingsToTheEightBitComposition_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("style"); // RedactionStyle::Style
    QTest::newRow("motion") << int(Slider::MotionBlurAmount) << 20.0f << 0;
    QTest::newRow("clarity") << int(Slider::InFocusClarity) << 30.0f << 0;
    QTest::newRow("sharpness") << int(Slider::InFocusSharpness) << 30.0f << 0;
    // Hidden by one colour or by cells, never by the blur this composition makes.
    QTest::newRow("fill") << kNoSlider << 0.0f << 1;
    QTest::newRow("pixelate") << kNoSlider << 0.0f << 2;
}

void TestDeepComposition::leavesOtherSettingsToTheEightBitComposition()
{
    QFETCH(int, field);
    QFETCH(float, value);
    QFETCH(int, style);
    const auto settings = recordWith(60, field, value);
    settings->setRedactionStyle(style);
    QVERIFY(!DeepComposition::takes(QImage::Format_RGBX64, settings));
    QVERIFY(!DeepComposition::takes(QImage::Format_RGB32, recordWith(60)));
    QVERIFY(DeepComposition::compose(deepPhoto({16, 16}), discMask({16, 16}), settings).isNull());
}

QTEST_GUILESS_MAIN(TestDeepComposition)
#include "tst_deepcomposition.moc"
