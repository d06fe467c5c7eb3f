/*
 * Checks the disc blur, the cases where the filters must hand a photo back unchanged, the drawing
 * helper and the edge clamp. The filter tests pass a small generated image and a settings record
 * to the shared Utils object, then compare the result with the source, with known pixels or with a
 * measured width. The edge clamp and the disc blur are also called directly, to show that blurring
 * an image equals blurring its extended copy and cutting out the middle. Images and records are
 * built inside each test, so the tests can run in any order.
 */
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/EdgeClamp.h"
#include "effects/Utils.h"
#include "support/ReferenceImages.h"

#include <QTest>

using namespace ReferenceImages;

namespace {

// Sets the blur amount and nothing else, so the other settings keep the defaults of a new
// CoreFilterObject. An empty optional is handed on as it is, which lets a test ask for a record
// whose blur is absent and not merely zero.
std::shared_ptr<const CoreFilterObject> recordWithBlur(std::optional<float> blur)
{
    auto record = std::make_shared<CoreFilterObject>();
    record->setBlurAmount(blur);
    return record;
}

// Width of the lit run through the centre row: 2r + 1 for a single bright pixel.
int litRunWidth(const QImage &image, int row)
{
    // Counts lit pixels over the whole row without checking that they touch, so the result is a
    // run width only where the row holds a single run. Red alone is enough because the images
    // measured here are grey.
    int lit = 0;
    for (int x = 0; x < image.width(); ++x)
        lit += qRed(image.pixel(x, row)) > 0 ? 1 : 0;
    return lit;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table whose rows the slot of the same name then reads with QFETCH.
class TestBlurFilters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void radiusGrowsWithWidth_data();
    void radiusGrowsWithWidth();
    void noBlurKeepsTheLook_data();
    void noBlurKeepsTheLook();
    void flatPhotoKeepsItsBorder();
    void otherSettingsChangeNothing();
    void highDensityImageKeepsItsSizeInPoints();
    void inFocusIsTheVeryImage();
    void emptySourceGivesNoImage();
    void drawsTheRequestedRectangle();
    void edgeClampRepeatsTheBorder();
};

void TestBlurFilters::radiusGrowsWithWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("blur");
    QTest::addColumn<int>("radius");
    // The expected radius is blur / 5 * width / 1000. Blur 50 gives 10 on 1000 points and 40 on
    // 4000, blur 100 on 1400 gives 20 * 1.4 = 28, and 12.5 on 800 gives 2.5 * 0.8 = 2.
    QTest::newRow("blur 50 on 1000 points") << 1000 << 50.0f << 10;
    QTest::newRow("blur 50 on 4000 points") << 4000 << 50.0f << 40;
    QTest::newRow("blur 100 on 1400 points") << 1400 << 100.0f << 28;
    QTest::newRow("blur 12.5 on 800 points") << 800 << 12.5f << 2;
}

void TestBlurFilters::radiusGrowsWithWidth()
{
    QFETCH(int, width);
    QFETCH(float, blur);
    QFETCH(int, radius);
    // Leaves ten dark rows above and below the disc. For radius 10 the height is 41 and the centre
    // row 20, so the disc covers rows 10 to 30 and the row just outside it, 9, still exists to be
    // read.
    const int height = 2 * radius + 21;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(width / 2, height / 2, qRgb(255, 255, 255));
    const QImage blurred =
        Utils::sharedUtils().applyfilterOnBlurImage(image, QString(), recordWithBlur(blur));
    QCOMPARE(blurred.size(), image.size());
    QCOMPARE(litRunWidth(blurred, height / 2), 2 * radius + 1);
    // A disc narrows to one pixel at its topmost row, where a square of the same radius would
    // still be 2r + 1 wide. The row above must be dark, which fixes the radius from both sides.
    QCOMPARE(litRunWidth(blurred, height / 2 - radius), 1);
    QCOMPARE(litRunWidth(blurred, height / 2 - radius - 1), 0);
}

void TestBlurFilters::noBlurKeepsTheLook_data()
{
    QTest::addColumn<std::optional<float>>("blur");
    QTest::addColumn<bool>("hasRecord");
    // Four ways to ask for no blur: a zero, a negative amount, a record without an amount and no
    // record at all. They share one test because the result must be the same for each.
    QTest::newRow("zero") << std::optional<float>(0.0f) << true;
    QTest::newRow("negative") << std::optional<float>(-20.0f) << true;
    QTest::newRow("absent") << std::optional<float>() << true;
    QTest::newRow("no record") << std::optional<float>() << false;
}

void TestBlurFilters::noBlurKeepsTheLook()
{
    QFETCH(std::optional<float>, blur);
    QFETCH(bool, hasRecord);
    const QImage opaque = randomImage(QSize(67, 45), false, 11);
    const QImage withAlpha = randomImage(QSize(30, 21), true, 12);
    // With no record the filter receives an empty shared pointer, which must behave like a record
    // without blur.
    const auto record = hasRecord ? recordWithBlur(blur) : nullptr;
    Utils &utils = Utils::sharedUtils();
    QCOMPARE(maxDifference(utils.applyfilterOnBlurImage(opaque, QString(), record), opaque), 0);
    QCOMPARE(maxDifference(utils.applyfilterOnBlurImage(withAlpha, QString(), record), withAlpha),
             0);
    // An 8-bit grey source may come back in another format, so it is checked by size and by
    // pixel(), which returns a colour whatever the storage is.
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(77);
    const QImage greyOut = utils.applyfilterOnBlurImage(grey, QString(), record);
    QCOMPARE(greyOut.size(), grey.size());
    QCOMPARE(greyOut.pixel(5, 5), qRgb(77, 77, 77));
}

void TestBlurFilters::flatPhotoKeepsItsBorder()
{
    // Blur 100 on a width of 300 is a radius of 6. If the area outside the photo counted as black
    // or transparent, a rim up to 6 pixels wide would change, so exact equality shows that the
    // border is extended.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(qRgb(90, 160, 220));
    const QImage blurred =
        Utils::sharedUtils().applyfilterOnBlurImage(image, QString(), recordWithBlur(100.0f));
    QCOMPARE(maxDifference(blurred, image), 0);
}

void TestBlurFilters::otherSettingsChangeNothing()
{
    const QImage image = randomImage(QSize(120, 80), false, 3);
    auto busy = std::make_shared<CoreFilterObject>();
    // The blur amount has to equal the one in the plain record below. The remaining setters move
    // controls these two filters must ignore, so the blur result matches a record with blur alone
    // and the in-focus result is the photo.
    busy->setBlurAmount(40.0f);
    busy->setContrastAmount(3.0f);
    busy->setHighlightsAmount(0.2f);
    busy->setSaturationAmount(-1.0f);
    busy->setWarmthAmount(9.0f);
    busy->setMotionBlurAmount(30.0f);
    busy->setInFocusBrightness(2000.0f);
    busy->setInFocusSharpness(5.0f);
    busy->setInFocusClarity(5.0f);
    busy->setInFocusVividness(0.0f);
    busy->setInFocusWarmth(5.0f);
    busy->setVignetteAmount(0.8f);
    Utils &utils = Utils::sharedUtils();
    QCOMPARE(utils.applyfilterOnBlurImage(image, QString(), busy),
             utils.applyfilterOnBlurImage(image, QString(), recordWithBlur(40.0f)));
    QCOMPARE(utils.applyfilterOnInFocusImage(image, QString(), busy), image);
}

void TestBlurFilters::highDensityImageKeepsItsSizeInPoints()
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // At a ratio of 2 the 200 by 120 pixels stand for 100 by 60 points. The result must have that
    // size both in points and in pixels, so its own ratio is 1.
    image.setDevicePixelRatio(2.0);
    const QImage blurred =
        Utils::sharedUtils().applyfilterOnBlurImage(image, QString(), recordWithBlur(50.0f));
    QCOMPARE(blurred.deviceIndependentSize(), QSizeF(100, 60));
    QCOMPARE(blurred.size(), QSize(100, 60));
    QCOMPARE(blurred.pixel(0, 0), qRgb(10, 20, 30));
}

void TestBlurFilters::inFocusIsTheVeryImage()
{
    const QImage image = randomImage(QSize(33, 17), true, 5);
    const QImage same =
        Utils::sharedUtils().applyfilterOnInFocusImage(image, QString(), recordWithBlur(80.0f));
    // Equal cache keys and equal data pointers mean that the result shares the source's pixels and
    // is not an equal copy. constBits() is used because bits() would detach the image and give it
    // a new buffer.
    QCOMPARE(same.cacheKey(), image.cacheKey());
    QCOMPARE(same.constBits(), image.constBits());
}

void TestBlurFilters::emptySourceGivesNoImage()
{
    Utils &utils = Utils::sharedUtils();
    // A null photo must stay null both when a blur would run and when the amount is 0 and nothing
    // needs blurring.
    QVERIFY(utils.applyfilterOnBlurImage(QImage(), QString(), recordWithBlur(50.0f)).isNull());
    QVERIFY(utils.applyfilterOnBlurImage(QImage(), QString(), recordWithBlur(0.0f)).isNull());
    QVERIFY(Utils::getCIImageFromNSImage(QImage()).isNull());
    QVERIFY(utils.getDrawedImage(QImage(), QSizeF(4, 4), QPointF(), QRectF(0, 0, 4, 4)).isNull());
}

void TestBlurFilters::drawsTheRequestedRectangle()
{
    QImage image(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(x * 60, y * 60, 0));
    }
    // Asks for a 3 by 3 canvas with the 2 by 2 source rectangle at (2, 2) drawn at (1, 1). Canvas
    // pixel (1, 1) therefore shows source pixel (2, 2), which is (120, 120, 0), and (2, 2) shows
    // (3, 3), which is (180, 180, 0).
    const QImage drawn =
        Utils::sharedUtils().getDrawedImage(image, QSizeF(3, 3), QPointF(1, 1), QRectF(2, 2, 2, 2));
    QCOMPARE(drawn.size(), QSize(3, 3));
    QCOMPARE(drawn.pixel(0, 0), qRgba(0, 0, 0, 0)); // not covered: transparent
    QCOMPARE(drawn.pixel(1, 1), qRgb(120, 120, 0));
    QCOMPARE(drawn.pixel(2, 2), qRgb(180, 180, 0));
}

void TestBlurFilters::edgeClampRepeatsTheBorder()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(1, 0, 0));
    image.setPixel(1, 0, qRgb(2, 0, 0));
    image.setPixel(0, 1, qRgb(3, 0, 0));
    image.setPixel(1, 1, qRgb(4, 0, 0));
    // The rectangle is in image coordinates, so output pixel (0, 0) is image position (-2, -1) and
    // takes the nearest pixel, 1. Output (5, 0) is position (3, -1), clamped to (1, 0), value 2.
    // Output (3, 2) is position (1, 1), inside the image, value 4.
    const QImage clamped = EdgeClamp::affineClamp(image, QRect(-2, -1, 6, 4));
    QCOMPARE(clamped.size(), QSize(6, 4));
    QCOMPARE(qRed(clamped.pixel(0, 0)), 1);
    QCOMPARE(qRed(clamped.pixel(5, 0)), 2);
    QCOMPARE(qRed(clamped.pixel(0, 3)), 3);
    QCOMPARE(qRed(clamped.pixel(5, 3)), 4);
    QCOMPARE(qRed(clamped.pixel(3, 2)), 4);
    // The disc blur sees the same plane: blurring the clamped extension and cutting out the
    // middle gives the blur of the image itself.
    const QImage photo = randomImage(QSize(23, 19), false, 8);
    // The margin of 9 is the radius 8.5 rounded up, giving 23 + 18 = 41 by 19 + 18 = 37. With a
    // smaller margin the disc would reach past the extension, and the cut would also depend on how
    // the blur treats the border of the wide image.
    const QImage wide = EdgeClamp::affineClamp(photo, QRect(-9, -9, 41, 37));
    const QImage cut = DiscBlur::discBlur(wide, 8.5f).copy(9, 9, 23, 19);
    QCOMPARE(maxDifference(cut, DiscBlur::discBlur(photo, 8.5f)), 0);
}

QTEST_GUILESS_MAIN(TestBlurFilters)
#include "tst_blurfilters.moc"
