/*
 * Tests a blur that averages the pixels inside a disc, working in linear light. discForRadius
 * tells which offsets belong to the disc, and discBlur is compared with a directly summed
 * reference over sizes, radii, alpha and thread counts. Further tests use inputs with a known
 * answer: flat colours, a single white pixel, a grey photo and radii too small to blur. The rest
 * make sure that threads leave the result unchanged and that unusable input yields a null image.
 */
#include "effects/DiscBlur.h"
#include "effects/LinearLight.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <cmath>
#include <thread>
#include <vector>

using namespace ReferenceImages;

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
    void concurrentCallsAgree();
    void smallRadiusKeepsEveryValue();
    void greyPhotoStaysGrey();
    void refusesWhatItCannotDo();
};

void TestDiscBlur::discOffsets_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<qint64>("count");
    QTest::newRow("below one") << 0.5f << qint64(1);
    QTest::newRow("one") << 1.0f << qint64(5);
    // An offset counts if dx² + dy² <= r². For 1.5 the limit is 2.25, which adds the four
    // diagonals (sum 2) to the five offsets of radius 1. Radius 2 then adds the four offsets two
    // steps along the axes, making 13.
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
    QTest::newRow("r 1, odd") << QSize(37, 23) << 1.0f << false << 0;
    QTest::newRow("r 1.5") << QSize(31, 29) << 1.5f << false << 0;
    QTest::newRow("r 3.7") << QSize(41, 19) << 3.7f << false << 0;
    QTest::newRow("r 12") << QSize(45, 33) << 12.0f << false << 0;
    QTest::newRow("r 40 over the whole picture") << QSize(53, 47) << 40.0f << false << 0;
    // No two pixels are more than 16 apart, so the disc around any of them covers the whole
    // picture.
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
}

void TestDiscBlur::matchesDirectSum()
{
    QFETCH(QSize, size);
    QFETCH(float, radius);
    QFETCH(bool, alpha);
    QFETCH(int, threads);
    // The last argument depends on the size alone, 4870 for 37 x 23, so a row passes the same
    // value on every run.
    const QImage image = randomImage(size, alpha, quint32(size.width() * 131 + size.height()));
    const QImage blurred = DiscBlur::discBlur(image, radius, threads);
    QCOMPARE(blurred.size(), size);
    QCOMPARE(blurred.hasAlphaChannel(), alpha);
    // One level of difference is allowed for rounding.
    QVERIFY(maxDifference(blurred, referenceDiscBlur(image, radius)) <= 1);
}

void TestDiscBlur::flatStaysFlat_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<float>("radius");
    QTest::newRow("white, r 30") << qRgb(255, 255, 255) << 30.0f;
    QTest::newRow("dark, r 9") << qRgb(3, 1, 2) << 9.0f;
    QTest::newRow("orange, r 64") << qRgb(240, 120, 17) << 64.0f;
    // The image stores premultiplied pixels, so the colour has to be premultiplied as well: 200,
    // 50, 90 at alpha 128 become 100, 25, 45.
    QTest::newRow("half transparent") << qPremultiply(qRgba(200, 50, 90, 128)) << 17.0f;
}

void TestDiscBlur::flatStaysFlat()
{
    QFETCH(QRgb, colour);
    QFETCH(float, radius);
    QImage image(300, 130, QImage::Format_ARGB32_Premultiplied);
    // A QRgb picks the fill overload that writes the raw pixel value, with no conversion to the
    // image's format.
    image.fill(colour);
    const QImage blurred =
        DiscBlur::discBlur(image, radius).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Exactly the same value everywhere, the border included.
    for (int y = 0; y < blurred.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
        for (int x = 0; x < blurred.width(); ++x) {
            // QFAIL leaves the function, so only the first wrong pixel is reported, with its place
            // and value.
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
    // The white pixel has 20 pixels on every side. A lit pixel is at most 10 away from it and its
    // own disc reaches 10 further, so the border cannot influence the lit values.
    QImage image(41, 41, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(20, 20, qRgb(255, 255, 255));
    const QImage blurred = DiscBlur::discBlur(image, radius);
    const auto count = double(DiscBlur::discForRadius(radius).count);
    // The white pixel's light, 1.0, is shared equally by the disc. At radius 3 that is 29 offsets,
    // so each receives 1/29 in linear light, which is then encoded and rounded.
    const int lit = int(std::lround(encoded(1.0 / count)));
    // If the level rounded to 0, a completely black result would pass the loop below.
    QVERIFY(lit > 0);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            const double d2 = double(x - 20) * (x - 20) + double(y - 20) * (y - 20);
            // Uses the same rule as the disc itself. At 6.5 the limit is 42.25: offset (5, 4) with
            // 41 is lit, (6, 3) with 45 stays black.
            const int expected = d2 <= double(radius) * radius ? lit : 0;
            QCOMPARE(qRed(blurred.pixel(x, y)), expected);
        }
    }
}

void TestDiscBlur::sameResultForEveryThreadCount()
{
    const QImage image = randomImage(QSize(777, 301), true, 7);
    // The single-threaded result is the yardstick, and the comparisons are exact.
    const QImage one = DiscBlur::discBlur(image, 23.5f, 1);
    QCOMPARE(DiscBlur::discBlur(image, 23.5f, 5), one);
    QCOMPARE(DiscBlur::discBlur(image, 23.5f, 0), one);
}

void TestDiscBlur::concurrentCallsAgree()
{
    // Preview and export jobs blur at the same time and share the worker threads.
    const QImage image = randomImage(QSize(640, 360), false, 9);
    const QImage expected = DiscBlur::discBlur(image, 14.0f, 1);
    // Sized before the threads start, so the vector does not move while they write. Each job has
    // its own element and takes i by value, because the loop goes on changing it.
    std::vector<QImage> results(6);
    std::vector<std::thread> jobs;
    for (size_t i = 0; i < results.size(); ++i)
        jobs.emplace_back([&, i] { results[i] = DiscBlur::discBlur(image, 14.0f); });
    // Join before comparing: the results are complete only then, and a failing QCOMPARE returns at
    // once, which would destroy running std::thread objects and end the program.
    for (std::thread &job : jobs)
        job.join();
    for (const QImage &result : results)
        QCOMPARE(result, expected);
}

void TestDiscBlur::smallRadiusKeepsEveryValue()
{
    // Decoding to linear light and encoding back is lossless for every stored value.
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        ramp.setPixel(v, 0, qRgb(v, 255 - v, v));
    // Checks the two tables directly: decoding v at full alpha gives the index at which the encode
    // table must hold v again.
    for (int v = 0; v < 256; ++v)
        QCOMPARE(int(LinearLight::encodeTable()[LinearLight::decode(v, 255)]), v);
    // Below radius 1 the disc is just its centre, so the average is the pixel itself. A negative
    // radius also has to return the picture unchanged rather than fail.
    QCOMPARE(DiscBlur::discBlur(ramp, 0.99f), ramp);
    QCOMPARE(DiscBlur::discBlur(ramp, -3.0f), ramp);
}

void TestDiscBlur::greyPhotoStaysGrey()
{
    QImage grey(90, 60, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        // The slope passes 255 and wraps to 0, which puts hard jumps among the smooth ramps.
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x * 7 + y * 3) % 256);
    }
    const QImage blurred = DiscBlur::discBlur(grey, 6.0f);
    QCOMPARE(blurred.size(), grey.size());
    // An 8-bit grey image must give the same result as its RGB32 copy.
    QCOMPARE(blurred, DiscBlur::discBlur(grey.convertToFormat(QImage::Format_RGB32), 6.0f));
    for (int y = 0; y < blurred.height(); ++y) {
        for (int x = 0; x < blurred.width(); ++x) {
            const QRgb px = blurred.pixel(x, y);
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
    // An infinite radius and a finite but enormous one are both answered with a null image, so
    // callers have to check for it.
    QVERIFY(DiscBlur::discBlur(image, std::numeric_limits<float>::infinity()).isNull());
    QVERIFY(DiscBlur::discBlur(image, 1e9f).isNull());
}

QTEST_GUILESS_MAIN(TestDiscBlur)
#include "tst_discblur.moc"
