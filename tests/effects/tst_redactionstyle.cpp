// The styles that hide a painted region beside the blur: the fill carries nothing of the content,
// the pixelation's cells carry fresh noise, and no photo is too small for any style to change.
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/MaskFeather.h"
#include "effects/Pixelation.h"
#include "effects/RedactionStyle.h"
#include "effects/SliderTable.h"
#include "support/ReferenceImages.h"

#include <QTest>
#include <cmath>

using namespace ReferenceImages;
using RedactionStyle::Style;

namespace {

// The default blur of 60 is part of what the tests expect: it makes the disc's radius 12
// thousandths of the width, 7.68 pixels at 640 wide.
std::shared_ptr<CoreFilterObject> styled(Style style, float blur = 60)
{
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(blur);
    settings->setRedactionStyle(int32_t(style));
    return settings;
}

// Coverage rising from 0 to 255 across the picture.
QImage rampMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    // Only green carries the coverage. At 160 wide, column 79 gets 79 * 255 / 159 = 126 and column
    // 80 gets 128, so half the columns reach the 128 that the fill test counts as covered. The
    // std::max keeps a picture one pixel wide from dividing by zero.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            mask.setPixel(x, y, qRgb(0, x * 255 / std::max(1, size.width() - 1), 0));
    return mask;
}

QImage painted(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    return mask;
}

// Two colours in a checker, neither of them the fill's black.
QImage checker(QSize size)
{
    // Every pixel differs from its direct neighbours in all three channels, so averaging even two
    // of them moves both away from their own values.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(200, 40, 40) : qRgb(40, 200, 200));
    return image;
}

QRgb at(const QImage &image, int x, int y)
{
    // One common format lets pixels of an RGB32 photo and of a composed result be compared
    // directly. Unless the image is in that format already, each call converts all of it, which
    // suits small pictures only.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}

} // namespace

class TestRedactionStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillIsOneColourWhereCoveredAtLeastHalf_data();
    void fillIsOneColourWhereCoveredAtLeastHalf();
    void cellSideFollowsTheWidth_data();
    void cellSideFollowsTheWidth();
    void cellMeansAreThePixelsMeans();
    void pixelationCellsCarryFreshNoise();
    void noPhotoTooSmallToHide_data();
    void noPhotoTooSmallToHide();
    void blurStyleIsTheBlur();
};

void TestRedactionStyle::fillIsOneColourWhereCoveredAtLeastHalf_data()
{
    QTest::addColumn<float>("edgeBlur");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("hard ramp") << 0.0f << false;
    QTest::newRow("softened edge") << 45.0f << false;
    QTest::newRow("translucent photo") << 0.0f << true;
}

void TestRedactionStyle::fillIsOneColourWhereCoveredAtLeastHalf()
{
    QFETCH(float, edgeBlur);
    QFETCH(bool, alpha);
    const QSize size(160, 40);
    auto settings = styled(Style::Fill);
    settings->setEdgeBlurAmount(edgeBlur);
    settings->setFillColor(QColor(20, 90, 250, 100)); // its alpha is not used
    // Two unrelated photos: where the fill is complete their results are the same.
    const QImage first = randomImage(size, alpha, 1);
    const QImage second = randomImage(size, alpha, 2);
    const QImage mask = rampMask(size);
    const QImage a = Composition::compose(first, mask, settings);
    const QImage b = Composition::compose(second, mask, settings);
    // The test feathers the mask by itself with the same amount, so each pixel is judged by its
    // weight after softening, not by the painted ramp.
    const QImage softened = MaskFeather::featherMask(mask, edgeBlur);
    int complete = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int weight = qGreen(softened.pixel(x, y));
            if (weight >= 128) {
                // qRgb sets alpha to 255, so this also asks for an opaque result over a
                // translucent photo and with a fill colour whose alpha is 100.
                QCOMPARE(at(a, x, y), qRgb(20, 90, 250));
                QCOMPARE(at(b, x, y), qRgb(20, 90, 250));
                ++complete;
            } else if (weight == 0) {
                QCOMPARE(at(a, x, y), at(first, x, y));
            } else {
                // Below half the edge still mixes by coverage.
                QVERIFY(at(a, x, y) != qRgb(20, 90, 250));
            }
        }
    }
    // Keeps the test from passing with hardly any covered pixel: the hard ramp has 80 complete
    // columns of 40 rows, 3200 pixels, against a limit of 6400 / 3 = 2133.
    QVERIFY(complete > size.width() * size.height() / 3);
}

void TestRedactionStyle::cellSideFollowsTheWidth_data()
{
    QTest::addColumn<float>("cell");
    QTest::addColumn<float>("blur");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("side");
    // Without a cell of its own, twice the disc's radius (blur / 5 thousandths of the width).
    QTest::newRow("blur 60, 2,000 wide") << 0.0f << 60.0f << 2000.0 << 48;
    QTest::newRow("blur 60, 6,000 wide") << 0.0f << 60.0f << 6000.0 << 144;
    // The cell is in thousandths of the width and wins over the blur: 12.5 * 2000 / 1000 = 25.
    QTest::newRow("a cell of its own") << 12.5f << 60.0f << 2000.0 << 25;
    // A radius of zero would give a cell without pixels, and a cell of one pixel would average
    // nothing, so 2 is the least.
    QTest::newRow("no blur: the smallest cell") << 0.0f << 0.0f << 2000.0 << 2;
    QTest::newRow("a narrow photo: still 2") << 0.0f << 60.0f << 40.0 << 2;
    // A side worked out from 1e30 does not fit an int, so it has to be limited before it becomes
    // one; the limit is 1000000.
    QTest::newRow("a cell beyond any picture") << 1e30f << 60.0f << 2000.0 << 1000000;
    QTest::newRow("not a number: the blur's") << std::nanf("") << 60.0f << 2000.0 << 48;
}

void TestRedactionStyle::cellSideFollowsTheWidth()
{
    QFETCH(float, cell);
    QFETCH(float, blur);
    QFETCH(double, width);
    QFETCH(int, side);
    auto settings = styled(Style::Pixelate, blur);
    settings->setPixelCell(cell);
    QCOMPARE(Pixelation::cellSide(settings, width), side);
}

void TestRedactionStyle::cellMeansAreThePixelsMeans()
{
    // Cells that do not divide the picture: the last row and column hold part cells.
    const QImage image = randomImage(QSize(37, 23), false, 5);
    // 37 = 7 * 5 + 2 and 23 = 4 * 5 + 3, so the last column of cells is 2 wide, the last row 3
    // high and the corner cell holds 6 pixels.
    const int side = 5;
    const QImage cells = Pixelation::cellMeans(image, side);
    QCOMPARE(cells.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The integer division finds the cell's origin: x = 36 gives 36 / 5 * 5 = 35, and the
            // intersection cuts that cell to columns 35 and 36.
            const QRect cell =
                QRect(x / side * side, y / side * side, side, side).intersected(image.rect());
            double sum[3] = {0, 0, 0};
            for (int v = cell.top(); v <= cell.bottom(); ++v)
                for (int u = cell.left(); u <= cell.right(); ++u) {
                    const QRgb p = image.pixel(u, v);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            // Divides by the pixels really in the cell; side * side would make the expected means
            // of the part cells too dark.
            const double n = double(cell.width()) * cell.height();
            const QRgb got = cells.pixel(x, y);
            // Half a level is the most that rounding to the nearest can be off; cutting the
            // fraction away would fail here.
            QVERIFY(std::abs(qRed(got) - sum[0] / n) <= 0.5);
            QVERIFY(std::abs(qGreen(got) - sum[1] / n) <= 0.5);
            QVERIFY(std::abs(qBlue(got) - sum[2] / n) <= 0.5);
        }
    }
}

void TestRedactionStyle::pixelationCellsCarryFreshNoise()
{
    // Mid grey, so the levels' range clips the noise little.
    const QSize size(640, 480);
    QImage grey(size, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    const auto settings = styled(Style::Pixelate);
    const int side = Pixelation::cellSide(settings, size.width());
    QCOMPARE(side, 15); // twice the disc's radius of 7.68
    const QImage a = Composition::compose(grey, painted(size), settings);
    const QImage b = Composition::compose(grey, painted(size), settings);
    int cells = 0;
    int differing = 0;
    double sum = 0;
    double squares = 0;
    // Only whole cells are looked at: 640 / 15 = 42 across and 480 / 15 = 32 down make 1344, and
    // the strip of 10 columns at the right is left out.
    for (int y0 = 0; y0 + side <= size.height(); y0 += side) {
        for (int x0 = 0; x0 + side <= size.width(); x0 += side) {
            const QRgb value = a.pixel(x0, y0);
            for (int y = y0; y < y0 + side; ++y)
                for (int x = x0; x < x0 + side; ++x)
                    if (a.pixel(x, y) != value)
                        QFAIL("a cell holds more than one value");
            ++cells;
            differing += b.pixel(x0, y0) != value;
            const double offset = qGreen(value) - 128.0;
            sum += offset;
            squares += offset * offset;
        }
    }
    // Fresh on every call, centred on the cell's value and as strong as it is meant to be.
    QVERIFY(differing > cells * 95 / 100);
    // The mean of n independent draws scatters by sigma / sqrt(n). With 1344 cells that is about
    // 0.027 sigma, so the limit of four times that is about 0.11 sigma.
    const double mean = sum / cells;
    const double spread = std::sqrt(squares / cells - mean * mean);
    QVERIFY2(std::abs(mean) < 4.0 * Pixelation::kNoiseSigma / std::sqrt(double(cells)),
             qPrintable(QString::number(mean)));
    QVERIFY2(spread > 0.7 * Pixelation::kNoiseSigma, qPrintable(QString::number(spread)));
}

// At blur 60 the radius is 0.012 of the width: 83 pixels give 0.996 and 84 give 1.008. The 240x7
// photo is small in the other direction, with a radius of 2.88 but only 7 rows.
void TestRedactionStyle::noPhotoTooSmallToHide_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<float>("motion");
    // At blur 60 a photo under 84 pixels wide had a radius below one pixel.
    for (const QSize size :
         {QSize(1, 1), QSize(2, 1), QSize(3, 2), QSize(20, 15), QSize(83, 60), QSize(240, 7)}) {
        const QByteArray name =
            QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        // A single pixel's disc or streak is the pixel itself, edges clamped.
        if (size.width() > 1) {
            QTest::newRow(name + " disc") << size << int(Style::Blur) << 0.0f;
            QTest::newRow(name + " streak") << size << int(Style::Blur) << 20.0f;
        }
        QTest::newRow(name + " fill") << size << int(Style::Fill) << 0.0f;
        // For the 1x1 photo a cell's mean is the pixel itself, so there only the noise can make
        // the change.
        QTest::newRow(name + " pixelate") << size << int(Style::Pixelate) << 0.0f;
    }
}

void TestRedactionStyle::noPhotoTooSmallToHide()
{
    QFETCH(QSize, size);
    QFETCH(int, style);
    QFETCH(float, motion);
    auto settings = styled(Style(style));
    settings->setMotionBlurAmount(motion);
    const QImage photo = checker(size);
    const QImage result = Composition::compose(photo, painted(size), settings);
    QCOMPARE(result.size(), size);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (at(result, x, y) == at(photo, x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 left as it was").arg(x).arg(y)));
}

void TestRedactionStyle::blurStyleIsTheBlur()
{
    // Named, absent or unknown, the style is today's blur.
    const QImage photo = randomImage(QSize(300, 200), false, 8);
    const QImage mask = rampMask(photo.size());
    auto absent = SliderTable::recordAtStart();
    absent->setBlurAmount(60);
    absent->setRedactionStyle(std::nullopt);
    const QImage expected = Composition::compose(photo, mask, absent);
    for (const int value : {0, 7}) {
        auto settings = styled(Style::Blur);
        settings->setRedactionStyle(value);
        // Exact equality can be asked for because the blur, unlike the pixelation, brings no
        // noise: the same input gives the same pixels.
        QVERIFY(Composition::compose(photo, mask, settings) == expected);
    }
}

QTEST_GUILESS_MAIN(TestRedactionStyle)
#include "tst_redactionstyle.moc"
