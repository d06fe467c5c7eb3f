/*
 * Checks the disc blur, which averages the pixels under a disc in linear light. Small cases are
 * compared with a direct reference sum, and large radii, which go through a coarse grid, with the
 * exact blur. Further tests use inputs whose answer is known beforehand, such as a flat colour, a
 * single white pixel or a radius below one. The rest hold the results equal across thread counts,
 * simultaneous calls and calls limited to spans of the rows, where the full blur on the same input
 * serves as the reference.
 */
#include "effects/CoarseDisc.h"
#include "effects/DiscBlur.h"
#include "effects/LinearLight.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <cmath>
#include <thread>
#include <vector>

using namespace ReferenceImages;

// The tests share no state: each builds its image from a fixed size and seed or formula, so one
// can be run alone and a failure repeats.
class TestDiscBlur : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void discOffsets_data();
    void discOffsets();
    void matchesDirectSum_data();
    void matchesDirectSum();
    void flatStaysFlat_data();
    void flatStaysFlat();
    void brightPixelSpreadsIntoDisc_data();
    void brightPixelSpreadsIntoDisc();
    void sameResultForEveryThreadCount();
    void onlyTheNeededSpans_data();
    void onlyTheNeededSpans();
    void concurrentCallsAgree();
    void smallRadiusKeepsEveryValue();
    void greyPhotoStaysGrey();
    void refusesWhatItCannotDo();
    void gridStaysCloseToTheExactSums_data();
    void gridStaysCloseToTheExactSums();
};

void TestDiscBlur::discOffsets_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<qint64>("count");
    // The count is the number of whole offsets with x² + y² <= r². Below radius 1 that is the
    // centre alone.
    QTest::newRow("below one") << 0.5f << qint64(1);
    QTest::newRow("one") << 1.0f << qint64(5);
    // 1.5² = 2.25 takes in the diagonal neighbours at distance² 2 but not the offsets at 4, hence
    // 9.
    QTest::newRow("one and a half") << 1.5f << qint64(9);
    QTest::newRow("two") << 2.0f << qint64(13);
    // 5² = 3² + 4²: the offsets on the circle itself belong to the disc.
    QTest::newRow("five") << 5.0f << qint64(81);
    QTest::newRow("ten") << 10.0f << qint64(317);
}

void TestDiscBlur::discOffsets()
{
    QFETCH(float, radius);
    QFETCH(qint64, count);
    QCOMPARE(DiscBlur::discForRadius(radius).count, count);
}

void TestDiscBlur::matchesDirectSum_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("threads");
    // The rows cover discs smaller than the picture, discs that reach past all its sides, and
    // pictures one pixel wide or high, where most offsets fall outside.
    QTest::newRow("r 1, odd") << QSize(37, 23) << 1.0f << false << 0;
    QTest::newRow("r 1.5") << QSize(31, 29) << 1.5f << false << 0;
    QTest::newRow("r 3.7") << QSize(41, 19) << 3.7f << false << 0;
    QTest::newRow("r 12") << QSize(45, 33) << 12.0f << false << 0;
    QTest::newRow("r 40 over the whole picture") << QSize(53, 47) << 40.0f << false << 0;
    QTest::newRow("r 200, picture inside the disc") << QSize(13, 11) << 200.0f << false << 0;
    QTest::newRow("one pixel") << QSize(1, 1) << 7.0f << false << 0;
    QTest::newRow("one row") << QSize(29, 1) << 5.0f << false << 0;
    QTest::newRow("one column") << QSize(1, 31) << 5.0f << false << 0;
    QTest::newRow("across tile seams") << QSize(533, 9) << 6.5f << false << 3;
    QTest::newRow("many bands, one thread") << QSize(300, 71) << 2.0f << false << 1;
    QTest::newRow("alpha, r 2.5") << QSize(35, 27) << 2.5f << true << 0;
    QTest::newRow("alpha, r 19") << QSize(43, 37) << 19.0f << true << 0;
    QTest::newRow("alpha, r 150, tiny") << QSize(5, 7) << 150.0f << true << 0;
    QTest::newRow("alpha across seams") << QSize(519, 5) << 4.0f << true << 2;
    // A disc whose total passes 31 bits: 64-bit sums.
    QTest::newRow("r 230, 64-bit sums") << QSize(9, 7) << 230.0f << false << 0;
    QTest::newRow("alpha, r 215, 64-bit sums") << QSize(6, 5) << 215.0f << true << 2;
}

void TestDiscBlur::matchesDirectSum()
{
    QFETCH(QSize, size);
    QFETCH(float, radius);
    QFETCH(bool, alpha);
    QFETCH(int, threads);
    // The seed comes from the size, so a row gets the same noise on each run: 37 x 23 gives 37 *
    // 131 + 23 = 4870.
    const QImage image = randomImage(size, alpha, quint32(size.width() * 131 + size.height()));
    const QImage blurred = DiscBlur::discBlur(image, radius, threads);
    QCOMPARE(blurred.size(), size);
    QCOMPARE(blurred.hasAlphaChannel(), alpha);
    // One step of tolerance leaves room for the two computations to round differently.
    QVERIFY(maxDifference(blurred, referenceDiscBlur(image, radius)) <= 1);
}

void TestDiscBlur::flatStaysFlat_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<float>("radius");
    QTest::newRow("white, r 30") << qRgb(255, 255, 255) << 30.0f;
    QTest::newRow("dark, r 9") << qRgb(3, 1, 2) << 9.0f;
    QTest::newRow("orange, r 64") << qRgb(240, 120, 17) << 64.0f;
    // The colour must be premultiplied beforehand, because filling with a QRgb stores the raw
    // value in a premultiplied image.
    QTest::newRow("half transparent") << qPremultiply(qRgba(200, 50, 90, 128)) << 17.0f;
    QTest::newRow("grey, on the grid") << qRgb(118, 119, 121) << 170.0f;
    QTest::newRow("half transparent, on the grid")
        << qPremultiply(qRgba(20, 150, 90, 77)) << 120.0f;
}

void TestDiscBlur::flatStaysFlat()
{
    QFETCH(QRgb, colour);
    QFETCH(float, radius);
    // At 300 x 130 the larger radii reach past the top and bottom at once, so the rule for the
    // border takes part in many of the sums.
    QImage image(300, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    const QImage blurred =
        DiscBlur::discBlur(image, radius).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Exactly the same value everywhere, the border included.
    for (int y = 0; y < blurred.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
        for (int x = 0; x < blurred.width(); ++x) {
            // No tolerance here: an average of equal values has to be that value, and a divisor
            // that is slightly off would show as a difference of one. QFAIL also leaves the test
            // at the first bad pixel.
            if (line[x] != colour)
                QFAIL(qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(line[x], 8, 16)));
        }
    }
}

void TestDiscBlur::brightPixelSpreadsIntoDisc_data()
{
    QTest::addColumn<float>("radius");
    QTest::newRow("r 3") << 3.0f;
    QTest::newRow("r 6.5") << 6.5f;
    QTest::newRow("r 10") << 10.0f;
}

void TestDiscBlur::brightPixelSpreadsIntoDisc()
{
    QFETCH(float, radius);
    // The white pixel sits 20 from the sides and the largest radius is 10, so the border has no
    // influence on the disc.
    QImage image(41, 41, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(20, 20, qRgb(255, 255, 255));
    const QImage blurred = DiscBlur::discBlur(image, radius);
    const auto count = double(DiscBlur::discForRadius(radius).count);
    // One white pixel among count samples averages 1 / count in linear light, for example 1 / 29
    // at radius 3, and is encoded afterwards. Averaging the stored values instead would give a
    // different level.
    const int lit = int(std::lround(encoded(1.0 / count)));
    // If the level rounded to 0, the inside and outside of the disc would look alike and the loop
    // would prove nothing.
    QVERIFY(lit > 0);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            const double d2 = double(x - 20) * (x - 20) + double(y - 20) * (y - 20);
            // For radius 6.5 the limit is 42.25: the offset (6, 2) with 40 is lit, (6, 3) with 45
            // is black.
            const int expected = d2 <= double(radius) * radius ? lit : 0;
            QCOMPARE(qRed(blurred.pixel(x, y)), expected);
        }
    }
}

void TestDiscBlur::sameResultForEveryThreadCount()
{
    const QImage image = randomImage(QSize(777, 301), true, 7);
    // 23.5 is smaller than the radii used in the grid tests and 140 lies among them, so both ways
    // of summing are compared.
    for (float radius : {23.5f, 140.0f}) {
        const QImage one = DiscBlur::discBlur(image, radius, 1);
        QCOMPARE(DiscBlur::discBlur(image, radius, 5), one);
        QCOMPARE(DiscBlur::discBlur(image, radius, 0), one);
    }
}

void TestDiscBlur::onlyTheNeededSpans_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("weighted");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("threads");
    // 0: a blob, whole strips and bands need nothing; 1: rows with short and long gaps between
    // them (a run slides over the short ones, starts again after the long ones); 2: spans past
    // the picture's sides and fewer spans than rows; 3: no span at all.
    QTest::newRow("blob") << 7.0f << false << false << 0 << 0;
    QTest::newRow("blob, one thread") << 7.0f << false << false << 0 << 1;
    QTest::newRow("gaps") << 5.0f << false << false << 1 << 3;
    QTest::newRow("gaps, large disc") << 31.0f << false << false << 1 << 2;
    QTest::newRow("past the sides") << 4.5f << false << false << 2 << 0;
    QTest::newRow("nothing needed") << 6.0f << false << false << 3 << 0;
    QTest::newRow("alpha, blob") << 7.0f << true << false << 0 << 0;
    QTest::newRow("alpha, gaps") << 5.0f << true << false << 1 << 3;
    QTest::newRow("weighted, blob") << 7.0f << false << true << 0 << 4;
    QTest::newRow("weighted alpha, gaps") << 5.0f << true << true << 1 << 1;
    QTest::newRow("on the grid, blob") << 110.0f << false << false << 0 << 3;
    QTest::newRow("on the grid, alpha, gaps") << 130.0f << true << false << 1 << 2;
}

void TestDiscBlur::onlyTheNeededSpans()
{
    QFETCH(float, radius);
    QFETCH(bool, alpha);
    QFETCH(bool, weighted);
    QFETCH(int, pattern);
    QFETCH(int, threads);
    const QSize size(700, 190);
    const QImage image = randomImage(size, alpha, 21);
    const QImage weights = randomImage(size, false, 22);
    // Rows that the branches below don't fill keep the default Span. Pattern 2 makes just 150
    // spans for 190 rows, so the blur must cope with a list that ends early.
    PixelRows::Spans needed(size_t(pattern == 2 ? size.height() - 40 : size.height()));
    for (int y = 0; y < int(needed.size()); ++y) {
        PixelRows::Span &span = needed[size_t(y)];
        // Spans are half open and their ends shift from row to row: row 75 asks for columns 305 to
        // 419.
        if (pattern == 0 && y >= 70 && y < 120)
            span = {300 + (y % 7), 420 - (y % 5)};
        else if (pattern == 1 && (y % 23 < 2 || y % 61 == 30))
            span = {(y * 37) % 500, (y * 37) % 500 + 1 + y % 190};
        else if (pattern == 2)
            span = {y % 3 == 0 ? -20 : 650, y % 3 == 0 ? 40 : 900};
    }
    // Both calls differ in the spans alone, so the one with nullptr gives the pixels that the
    // limited one has to reproduce.
    const auto blurOf = [&](const PixelRows::Spans *spans) {
        return weighted ? DiscBlur::weightedDiscBlur(image, weights, radius, threads, spans)
                        : DiscBlur::discBlur(image, radius, threads, spans);
    };
    const QImage whole = blurOf(nullptr);
    const QImage part = blurOf(&needed);
    QCOMPARE(part.format(), whole.format());
    QCOMPARE(part.size(), size);
    // Inside the spans the very pixels of the whole blur; elsewhere those or black, never
    // what the buffer held or the photo. Far from every span, black.
    const QRgb fill = part.hasAlphaChannel() ? 0u : 0xff000000u;
    for (int y = 0; y < size.height(); ++y) {
        const auto *got = reinterpret_cast<const QRgb *>(part.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
        // Rows past the end of the list take a default Span, which keeps the index within needed.
        const PixelRows::Span span = y < int(needed.size()) ? needed[size_t(y)] : PixelRows::Span{};
        for (int x = 0; x < size.width(); ++x) {
            const bool inside = x >= span.begin && x < span.end;
            // Outside the spans a finished blur pixel is accepted too, since the blur may do more
            // than it was asked for. Inside, even the fill colour is wrong unless the full blur
            // has it as well.
            if (got[x] != want[x] && (inside || got[x] != fill))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got[x], 8, 16)
                                     .arg(want[x], 8, 16)));
        }
    }
    // The loop above would also pass if the spans were ignored and the whole picture blurred.
    // These two pixels lie at least 60 rows from the blob and must hold the fill, which shows that
    // work was really left out.
    if (pattern == 0 || pattern == 3) {
        QCOMPARE(reinterpret_cast<const QRgb *>(part.constScanLine(10))[10], fill);
        QCOMPARE(reinterpret_cast<const QRgb *>(part.constScanLine(185))[690], fill);
    }
}

void TestDiscBlur::concurrentCallsAgree()
{
    // Preview and export jobs blur at the same time and share the worker threads.
    const QImage image = randomImage(QSize(640, 360), false, 9);
    const QImage expected = DiscBlur::discBlur(image, 14.0f, 1);
    // The vector gets its full size before the threads start, so each job writes its own element
    // without a lock and no element moves.
    std::vector<QImage> results(6);
    std::vector<std::thread> jobs;
    for (size_t i = 0; i < results.size(); ++i)
        jobs.emplace_back([&, i] { results[i] = DiscBlur::discBlur(image, 14.0f); });
    // All jobs are joined before the first comparison: a failing QCOMPARE returns at once, and
    // destroying a thread that is still joinable ends the process.
    for (std::thread &job : jobs)
        job.join();
    for (const QImage &result : results)
        QCOMPARE(result, expected);
}

void TestDiscBlur::smallRadiusKeepsEveryValue()
{
    // Decoding to linear light and encoding back is lossless for every stored value.
    QImage ramp(256, 1, QImage::Format_RGB32);
    // Green runs against red and blue, so all three channels pass through the 256 values.
    for (int v = 0; v < 256; ++v)
        ramp.setPixel(v, 0, qRgb(v, 255 - v, v));
    // The decoded value serves as the index into the encode table, so this checks the round trip
    // alone, before any blur is involved.
    for (int v = 0; v < 256; ++v)
        QCOMPARE(int(LinearLight::encodeTable()[LinearLight::decode(v, 255)]), v);
    // At 0.99 even the nearest neighbour, at distance 1, is outside the disc. The image must come
    // back unchanged, as it must for a negative radius.
    QCOMPARE(DiscBlur::discBlur(ramp, 0.99f), ramp);
    QCOMPARE(DiscBlur::discBlur(ramp, -3.0f), ramp);
}

void TestDiscBlur::greyPhotoStaysGrey()
{
    QImage grey(90, 60, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
    }
    const QImage blurred = DiscBlur::discBlur(grey, 6.0f);
    QCOMPARE(blurred.size(), grey.size());
    // The grey format must give the same picture as its RGB32 conversion, so the input format has
    // no say in the result.
    QCOMPARE(blurred, DiscBlur::discBlur(grey.convertToFormat(QImage::Format_RGB32), 6.0f));
    for (int y = 0; y < blurred.height(); ++y) {
        for (int x = 0; x < blurred.width(); ++x) {
            const QRgb px = blurred.pixel(x, y);
            // The three channels start equal, so any difference would be a colour cast brought in
            // by the blur.
            QVERIFY(qRed(px) == qGreen(px) && qGreen(px) == qBlue(px));
        }
    }
    QVERIFY(maxDifference(blurred, referenceDiscBlur(grey, 6.0)) <= 1);
}

void TestDiscBlur::refusesWhatItCannotDo()
{
    QVERIFY(DiscBlur::discBlur(QImage(), 5.0f).isNull());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // An infinite or huge radius gives a null image instead of being cut down to a usable one, so
    // callers have to check the result.
    QVERIFY(DiscBlur::discBlur(image, std::numeric_limits<float>::infinity()).isNull());
    QVERIFY(DiscBlur::discBlur(image, 1e9f).isNull());
}

void TestDiscBlur::gridStaysCloseToTheExactSums_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("alpha");
    // From the smallest radius the grid takes to far past the picture's height.
    QTest::newRow("r 60, smallest cells") << QSize(1300, 900) << 60.0f << false;
    QTest::newRow("r 72, blur 60 at 24 MP") << QSize(1300, 900) << 72.0f << false;
    QTest::newRow("r 120, blur 100 at 24 MP") << QSize(1300, 900) << 120.0f << false;
    QTest::newRow("r 245, blur 100 at 100 MP") << QSize(1300, 900) << 245.0f << false;
    QTest::newRow("r 700, past the picture") << QSize(1100, 500) << 700.0f << false;
    QTest::newRow("r 180, translucent") << QSize(800, 600) << 180.0f << true;
}

void TestDiscBlur::gridStaysCloseToTheExactSums()
{
    QFETCH(QSize, size);
    QFETCH(float, radius);
    QFETCH(bool, alpha);
    // A radius without a cell size would not put the grid to the test, and the comparison with the
    // exact sums would then pass without saying anything about it.
    QVERIFY(CoarseDisc::cellFor(radius) > 0);
    QImage image = detailedPhoto(size, 5);
    if (alpha) {
        // Transparent holes and soft alpha over the detail.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // Blocks of 97 x 61 pixels take turns, and one in three is fully transparent.
                // Elsewhere alpha runs from 80 to 255: at (100, 0) it is 80 + 700 % 176 = 252.
                const int a = (x / 97 + y / 61) % 3 == 0 ? 0 : 80 + (x * 7 + y * 3) % 176;
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
            }
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QImage grid = DiscBlur::discBlur(image, radius);
    // This call sums without the grid at the same radius, so what differs is the error of the
    // grid.
    const QImage exact = DiscBlur::exactDiscBlur(image, radius);
    QCOMPARE(grid.format(), exact.format());
    const Differences d = differences(grid, exact, 0.999);
    qInfo("radius %.0f: mean %.3f, 99.9th percentile %d", double(radius), d.mean, d.quantile);
    QVERIFY2(d.mean <= 0.5, qPrintable(QString::number(d.mean)));
    // The mean alone could hide a few bad spots, so the 99.9th percentile is bounded too; the last
    // thousandth may differ by more than 2.
    QVERIFY2(d.quantile <= 2, qPrintable(QString::number(d.quantile)));
}

QTEST_GUILESS_MAIN(TestDiscBlur)
#include "tst_discblur.moc"
