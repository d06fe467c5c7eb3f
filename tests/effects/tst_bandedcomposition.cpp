// The composition made band by band for the streaming export against the whole-image one it
// must equal bit for bit: the mask held as one grey channel, the blur of bands read from rows
// that come and go, and the adjustments and blend done per band.
#include "effects/BandedComposition.h"
#include "effects/BlurPixels.h"
#include "effects/BlurRadius.h"
#include "effects/CoarseDisc.h"
#include "effects/Composition.h"
#include "effects/CoreFilterObject.h"
#include "effects/MaskFeather.h"
#include "effects/MaskPlane.h"
#include "effects/RedactionStyle.h"
#include "effects/SliderTable.h"
#include "support/ReferenceImages.h"
#include "support/SettingsRecords.h"

#include <QTest>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace ReferenceImages;

namespace {

// The mask as the composition reads it from the whole-image road: RGB32, scaled smoothly.
QImage qtScaledGreen(const QImage &mask, QSize size)
{
    // Converted before scaling, so that grey and 24-bit masks are interpolated as RGB32 like the
    // others; the plane under test has to match that result exactly.
    const QImage scaled = mask.convertToFormat(QImage::Format_RGB32)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QImage grey(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            grey.scanLine(y)[x] = uchar(qGreen(scaled.pixel(x, y)));
    return grey;
}

// Soft strokes: green ramps over black, as the flattened canvas holds them.
QImage strokeMask(QSize size, quint32 seed)
{
    QImage mask = randomImage(size, false, seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // At 70 x 25 the divisor is 35, so the ramp is 0 up to x + y = 27, starts with 4 at 28
            // and reaches 255 at 63. The max avoids dividing by zero for a mask one pixel wide.
            const int ramp =
                std::clamp((x + y) * 255 / std::max(1, size.width() / 2) - 200, 0, 255);
            // Each fifth diagonal keeps its random green, which adds hard jumps to the ramp. Red
            // is left as noise so that code reading the wrong channel gives a different mask.
            line[x] = qRgb(qRed(line[x]) / 4, (x + y) % 5 == 0 ? qGreen(line[x]) : ramp, 0);
        }
    }
    return mask;
}

using SliderTable::Slider;

// The pointers belong to the image: it must outlive them and must not be reallocated. Reading
// through constScanLine avoids a detach that would move the rows.
template <class T> std::vector<const uchar *> rowsOf(const T &image)
{
    std::vector<const uchar *> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.push_back(image.constScanLine(y));
    return rows;
}

// Painted in two blobs and a thin line, the rest of the picture (whole strips and bands)
// untouched, as a few strokes leave it.
QImage sparseMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double a = std::hypot(x - size.width() * 0.3, y - size.height() * 0.4);
            const double b = std::hypot(x - size.width() * 0.8, y - size.height() * 0.85);
            // The first blob is full within about 5.6 pixels of its centre and gone at 12; the
            // second peaks at 240 and is gone at 6. That gives full, partial and zero coverage in
            // one mask.
            const int g = std::clamp(int(std::max(12 - a, 6 - b) * 40), 0, 255);
            // The line is a single row of constant 200 across the whole width, so a narrow painted
            // row occurs even where both blobs are far away.
            mask.setPixel(x, y, qRgb(0, y == size.height() / 2 + 3 ? 200 : g, 0));
        }
    }
    return mask;
}

// The composite made tile by tile, bands of uneven heights taken by several threads, later
// bands first or in order (as the streaming export takes them, a tile going on from the one
// above it).
QImage bandedCompose(const QImage &photo, const QImage &mask,
                     const std::shared_ptr<const CoreFilterObject> &settings, int threads,
                     bool inOrder)
{
    // Converted once up front, because the workers receive bare row pointers and cannot tell a
    // format from them.
    const QImage rows = photo.convertToFormat(
        photo.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Having an alpha channel and having translucent pixels are passed separately, since a photo
    // can carry the channel and still be opaque throughout.
    const BandedComposition composition(photo.size(), photo.width(), settings,
                                        photo.hasAlphaChannel(), !BlurPixels::isOpaque(rows));
    // The null image returned here then fails the caller's format comparison.
    if (!composition.isValid())
        return {};
    // The mask is scaled and feathered whole before any thread starts, so the workers only read
    // finished weights.
    const QImage weights = MaskFeather::featherPlane(MaskPlane::scaledGreen(mask, photo.size()),
                                                     floatValue(settings->edgeBlurAmount()));
    QImage out(photo.size(), composition.resultFormat());
    const std::vector<const uchar *> photoRows = rowsOf(rows);
    const std::vector<const uchar *> maskRows = rowsOf(weights);
    std::vector<uchar *> outRows;
    // The non-const scanLine may detach the image, so the output pointers are all collected here
    // on one thread; afterwards the workers write through them without touching the QImage.
    for (int y = 0; y < out.height(); ++y)
        outRows.push_back(out.scanLine(y));
    // Covers the rows from y0 up to but not including y1 of one vertical strip.
    struct Tile
    {
        int strip, y0, y1;
    };
    std::vector<Tile> tiles;
    for (int y0 = 0, band = 0; y0 < photo.height(); ++band) {
        // Heights run 1, 8, 2, 9, 3 and so on, passing through each value from 1 to 13 once in 13
        // bands, so single-row bands and tall ones both occur. The last band is cut at the
        // picture's end.
        const int y1 = std::min(photo.height(), y0 + 1 + (band * 7) % 13);
        // Strips are listed within a band, so walking the list forward meets the tiles of one
        // strip from top to bottom, while walking it backward meets them from the bottom up.
        for (int strip = 0; strip < composition.strips(); ++strip)
            tiles.push_back({strip, y0, y1});
        y0 = y1;
    }
    // Rows a tile may not read are not there, as in the export's ring before they are decoded.
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Each thread has its own worker and its own table of readable rows, so what a worker
            // carries from one tile to the next is not shared.
            const auto worker = composition.makeWorker();
            std::vector<const uchar *> readable(photoRows.size());
            // The atomic increment hands each index to one thread only. A thread that draws an
            // index past the end stops, so no tile is missed or done twice.
            for (size_t i = next++; i < tiles.size(); i = next++) {
                const Tile &tile = tiles[inOrder ? i : tiles.size() - 1 - i];
                // With a reach of 3, a tile of rows 9 and 10 sees rows 6 to 13 and null elsewhere.
                // A worker that reads further crashes the test instead of quietly getting the
                // right pixel.
                const int reach = composition.reach();
                for (int y = 0; y < int(readable.size()); ++y)
                    readable[size_t(y)] = y >= tile.y0 - reach && y < tile.y1 + reach
                                              ? photoRows[size_t(y)]
                                              : nullptr;
                worker->run(tile.strip, tile.y0, tile.y1, readable.data(), maskRows.data(),
                            outRows.data());
            }
        });
    // The threads refer to local variables of this function, so they must all finish before it
    // returns.
    for (std::thread &thread : pool)
        thread.join();
    return out;
}

} // namespace

class TestBandedComposition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void maskPlaneIsQtsScaledGreen_data();
    void maskPlaneIsQtsScaledGreen();
    void maskPlaneRefusesAlpha();
    void bandsComposeTheWholePicture_data();
    void bandsComposeTheWholePicture();
    void stepsThatReadTheWholePictureAreNotBanded_data();
    void stepsThatReadTheWholePictureAreNotBanded();
};

void TestBandedComposition::maskPlaneIsQtsScaledGreen_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<int>("format");
    QTest::newRow("fitted canvas to photo")
        << QSize(140, 93) << QSize(600, 400) << int(QImage::Format_RGB32);
    QTest::newRow("uneven factors") << QSize(37, 61) << QSize(200, 61) << int(QImage::Format_RGB32);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(13, 7) << int(QImage::Format_RGB32);
    QTest::newRow("same size") << QSize(50, 40) << QSize(50, 40) << int(QImage::Format_RGB32);
    // One direction shrinks (90 to 45) while the other grows (30 to 70), which a scaler handling
    // each direction by itself must get right in the same call.
    QTest::newRow("shrunk one way") << QSize(90, 30) << QSize(45, 70) << int(QImage::Format_RGB32);
    QTest::newRow("shrunk") << QSize(90, 80) << QSize(31, 29) << int(QImage::Format_RGB32);
    QTest::newRow("grey file") << QSize(30, 20) << QSize(95, 64) << int(QImage::Format_Grayscale8);
    QTest::newRow("24-bit file") << QSize(30, 20) << QSize(95, 64) << int(QImage::Format_RGB888);
}

void TestBandedComposition::maskPlaneIsQtsScaledGreen()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(int, format);
    const QImage mask = strokeMask(from, 5).convertToFormat(QImage::Format(format));
    // The result must not depend on how the rows are shared out, so one thread and four are held
    // to the same reference.
    for (int threads : {1, 4}) {
        const QImage plane = MaskPlane::scaledGreen(mask, to, threads);
        QCOMPARE(plane.format(), QImage::Format_Grayscale8);
        QCOMPARE(plane.size(), to);
        QVERIFY(plane == qtScaledGreen(mask, to));
    }
}

void TestBandedComposition::maskPlaneRefusesAlpha()
{
    QVERIFY(!MaskPlane::representable(randomImage(QSize(4, 4), true, 1)));
    // Refusal is a null image, the same answer as for a null mask, so callers have one case to
    // test for.
    QVERIFY(MaskPlane::scaledGreen(randomImage(QSize(4, 4), true, 1), QSize(8, 8)).isNull());
    QVERIFY(MaskPlane::scaledGreen(QImage(), QSize(8, 8)).isNull());
}

void TestBandedComposition::bandsComposeTheWholePicture_data()
{
    QTest::addColumn<float>("blur");
    QTest::addColumn<int>("field");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("style");
    const auto row = [](const char *name, float blur, int field, float value, bool alpha,
                        bool sparse = false, QSize size = QSize(),
                        RedactionStyle::Style style = {}) {
        // A default QSize counts as empty, so rows that give none get a size here. The sparse one,
        // 611 x 190, is almost exactly five times the 122 x 38 mask, but not quite across, so the
        // horizontal scale is uneven.
        if (size.isEmpty())
            size = sparse ? QSize(611, 190) : QSize(173, 61);
        QTest::newRow(name) << blur << field << value << alpha << sparse << size << int(style);
    };
    row("blur alone", 60, kNoSlider, 0, false);
    row("no blur", 0, kNoSlider, 0, false);
    row("radius below one pixel", 2, kNoSlider, 0, false);
    // The photo is only 173 x 61 here, so much of each disc falls outside it and edge handling
    // decides the result.
    row("a radius past the picture", 100, kNoSlider, 0, false);
    row("contrast", 40, int(Slider::Contrast), 70, false);
    row("highlights", 40, int(Slider::Highlights), -60, false);
    row("saturation", 40, int(Slider::Saturation), 80, false);
    row("warmth", 40, int(Slider::Warmth), -50, false);
    row("vignette", 40, int(Slider::Vignette), 0.4f, false);
    row("edge blur", 40, int(Slider::EdgeBlurAmount), 55, false);
    row("in-focus brightness", 40, int(Slider::InFocusBrightness), 45, false);
    row("in-focus warmth", 40, int(Slider::InFocusWarmth), 35, false);
    row("in-focus vividness", 40, int(Slider::InFocusVividness), 90, false);
    row("translucent photo", 40, int(Slider::Saturation), 50, true);
    row("translucent photo, in-focus step", 40, int(Slider::InFocusBrightness), -30, true);
    row("translucent photo, no blur", 0, int(Slider::Contrast), 30, true);
    // Tiles and rows the mask leaves at 0 take the photo without a blur.
    row("sparse mask", 15, kNoSlider, 0, false, true);
    row("sparse mask, large disc", 60, kNoSlider, 0, false, true);
    row("sparse mask, contrast", 15, int(Slider::Contrast), 50, false, true);
    row("sparse mask, in-focus step", 15, int(Slider::InFocusBrightness), 30, false, true);
    row("sparse mask, edge blur", 15, int(Slider::EdgeBlurAmount), 40, false, true);
    row("sparse mask, translucent photo", 15, int(Slider::Saturation), 40, true, true);
    row("sparse mask, no blur", 0, kNoSlider, 0, false, true);
    // Radii the blur works out on a grid of cells.
    row("grid", 100, kNoSlider, 0, false, false, QSize(3200, 100));
    // The photo is this wide because the radius follows from its width; the small height keeps the
    // test quick. Rows named with the prefix "grid" are also checked to really use cells, so keep
    // that prefix.
    row("grid, sparse mask", 100, int(Slider::Contrast), 30, false, true, QSize(4200, 150));
    row("grid, translucent photo", 100, kNoSlider, 0, true, false, QSize(3100, 80));
    // The fill takes no step, and its soft edges are complete from half coverage on.
    row("fill", 40, int(Slider::Contrast), 50, false, false, {}, RedactionStyle::Style::Fill);
    row("fill, edge blur", 40, int(Slider::EdgeBlurAmount), 55, false, false, {},
        RedactionStyle::Style::Fill);
    row("fill, translucent photo", 40, int(Slider::InFocusBrightness), 30, true, false, {},
        RedactionStyle::Style::Fill);
    row("fill, sparse mask", 15, kNoSlider, 0, false, true, {}, RedactionStyle::Style::Fill);
}

void TestBandedComposition::bandsComposeTheWholePicture()
{
    QFETCH(float, blur);
    QFETCH(int, field);
    QFETCH(float, value);
    QFETCH(bool, alpha);
    QFETCH(bool, sparse);
    QFETCH(QSize, size);
    QFETCH(int, style);
    const QImage photo = randomImage(size, alpha, 3);
    // Without this check a change to the radius or to the choice of cells could leave these rows
    // testing the ordinary disc and still passing.
    if (QByteArray(QTest::currentDataTag()).startsWith("grid"))
        QVERIFY(CoarseDisc::cellFor(blurRadius(blur, size.width())) > 0);
    // Painted at the fitted size, enlarged to the photo's.
    const QImage mask = sparse ? sparseMask(QSize(122, 38)) : strokeMask(QSize(70, 25), 9);
    auto settings = recordWith(blur, field, value);
    settings->setColorVignette(QColor(200, 120, 40));
    settings->setRedactionStyle(style);
    settings->setFillColor(QColor(30, 200, 90));
    // States the precondition: settings that cannot be banded belong in the other test, and here
    // they would give a null picture.
    QVERIFY(Composition::worksInBands(settings));
    // The whole-image road gets a mask enlarged by Qt, while bandedCompose is given the small one
    // and scales it through MaskPlane. Equal results therefore cover the scaling as well.
    const QImage scaledMask =
        mask.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage whole = Composition::compose(photo, scaledMask, settings);
    // The whole picture through layers made without the mask: every pixel blurred.
    QVERIFY(Composition::blend(Composition::makeLayers(photo, settings), scaledMask, settings) ==
            whole);
    // Each thread count runs in both orders. Several threads may finish neighbouring tiles in any
    // sequence, and the reversed order makes a tile start without the one above it.
    for (int threads : {1, 3}) {
        for (bool inOrder : {false, true}) {
            const QImage banded = bandedCompose(photo, mask, settings, threads, inOrder);
            QCOMPARE(banded.format(), whole.format());
            // Comes before the exact comparison because its failure message shows how far apart
            // the pictures are, where the next line would only say that they differ.
            QCOMPARE(maxDifference(banded, whole), 0);
            QVERIFY(banded == whole);
        }
    }
}

void TestBandedComposition::stepsThatReadTheWholePictureAreNotBanded_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("haloFree");
    QTest::newRow("motion streak") << int(Slider::MotionBlurAmount) << 30.0f << false;
    QTest::newRow("clarity") << int(Slider::InFocusClarity) << 40.0f << false;
    QTest::newRow("sharpness") << int(Slider::InFocusSharpness) << 40.0f << false;
    QTest::newRow("halo-free edges") << kNoSlider << 0.0f << true;
    // Its cells and their noise are the whole picture's.
    QTest::newRow("pixelate") << kNoSlider << 0.0f << false;
}

void TestBandedComposition::stepsThatReadTheWholePictureAreNotBanded()
{
    QFETCH(int, field);
    QFETCH(float, value);
    QFETCH(bool, haloFree);
    auto settings = recordWith(40, field, value);
    settings->setIsHaloFreeOn(haloFree);
    if (QTest::currentDataTag() == QLatin1String("pixelate"))
        settings->setRedactionStyle(int32_t(RedactionStyle::Style::Pixelate));
    // The two answers have to agree: a caller may ask worksInBands beforehand or test the
    // composition it has built, and both must send these settings to the whole-image road.
    QVERIFY(!Composition::worksInBands(settings));
    QVERIFY(!BandedComposition(QSize(20, 20), 20, settings, false, false).isValid());
}

QTEST_GUILESS_MAIN(TestBandedComposition)
#include "tst_bandedcomposition.moc"
