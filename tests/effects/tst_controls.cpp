// Every control of the settings panel through the one composition: at its reset value the
// picture is the blur-and-blend composite bit for bit; moved, it changes that composite in
// its own region only, in the direction it names, exactly as its operation on that layer.
#include "effects/ClarityAdjust.h"
#include "effects/Composition.h"
#include "effects/ContrastCurve.h"
#include "effects/CoreFilterObject.h"
#include "effects/DiscBlur.h"
#include "effects/ExposureAdjust.h"
#include "effects/FlippedImage.h"
#include "effects/HighlightsRecovery.h"
#include "effects/MaskFeather.h"
#include "effects/MotionBlur.h"
#include "effects/RegionComposition.h"
#include "effects/SaturationAdjust.h"
#include "effects/SliderTable.h"
#include "effects/UnsharpMask.h"
#include "effects/Utils.h"
#include "effects/VibranceAdjust.h"
#include "effects/VignetteTint.h"
#include "effects/WarmthShift.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

using Record = std::shared_ptr<CoreFilterObject>;

// Smooth colour, a few hard edges and fine texture, at any size (the same picture).
QImage scene(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both run from 0 to just under 1, so the pattern depends on the place in the picture
            // and not on the pixel count: previewAndExportAgree needs the 300 and the 1200 pixel
            // wide scene to show the same thing.
            const double u = double(x) / w;
            const double v = double(y) / h;
            const double texture = 18.0 * std::sin(u * 90.0) * std::cos(v * 70.0);
            // A checkerboard of six by four cells. At 300 by 160 a cell is 50 by 40 pixels: row 39
            // gives int(v * 4) = 0 and row 40 gives 1, so every column changes its green level
            // there.
            const bool block = (int(u * 6) + int(v * 4)) % 2 == 0;
            const int r = int(std::clamp(130 + 100 * std::sin(5 * u + v) + texture, 0.0, 255.0));
            const int g = int(std::clamp((block ? 70 : 190) + texture, 0.0, 255.0));
            // Blue can really leave the range, 120 - 110 - 18 being -8. Without the clamp qRgb
            // would keep the low eight bits and make such a pixel bright.
            const int b =
                int(std::clamp(120 + 110 * std::cos(4 * v - 2 * u) + texture, 0.0, 255.0));
            image.setPixel(x, y, qRgb(r, g, b));
        }
    }
    return image;
}

// The left part painted (x < split), the rest not.
QImage leftMask(QSize size, int split)
{
    QImage mask(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the unpainted part has to be filled explicitly. The
    // green channel carries the coverage, from 0 for unpainted to 255 for fully painted.
    mask.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < split; ++x)
            mask.setPixel(x, y, qRgb(0, 255, 0));
    }
    return mask;
}

// The tests change the record they get here, and movedValueActsInItsRegionOnly holds a moved and
// an unmoved one side by side, so the two must not be the same object.
Record startRecord()
{
    Record record = SliderTable::recordAtStart();
    // With a real blur the two layers differ, which the region checks need. The halo-free row in
    // moves() repeats this 50 in its radius, so both have to change together.
    record->setBlurAmount(50.0f);
    return record;
}

// Today's composite: the background blur, the photo, the blend.
QImage blurAndBlend(const QImage &photo, const QImage &mask, const Record &record,
                    const QImage &background = QImage(), const QImage &inFocus = QImage())
{
    // A null image means "not replaced": the usual blur is then made from the photo. A caller that
    // tests an operation on one layer passes just that layer and leaves the other at its default.
    const QImage blurred =
        background.isNull() ? Utils::sharedUtils().applyfilterOnBlurImage(photo, QString(), record)
                            : background;
    return FlippedImage::blendWithAlphaMask(blurred, 20.0f, inFocus.isNull() ? photo : inFocus,
                                            mask);
}

// The weights add up to 1, so a grey pixel has its own level as its luma. They are applied to the
// stored channel values directly, with no conversion to linear light.
double luma(QRgb px)
{
    return 0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px);
}

// Measures of a region of a picture, for the direction a control names.
using Measure = std::function<double(const QImage &, const QRect &)>;

// The region must not be empty, since the sum is divided by its area, and it must lie inside the
// image. QRect's bottom and right are the last row and column inside it, hence the inclusive
// loops.
double mean(const QImage &image, const QRect &region, const std::function<double(QRgb)> &f)
{
    double sum = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x)
            sum += f(image.pixel(x, y));
    }
    return sum / (double(region.width()) * region.height());
}

// Keyed by the names that Move::measure uses; a name missing here makes at() throw in the test.
// The table is built at the first call and lives on, so references into it stay valid.
const std::map<QString, Measure> &measures()
{
    static const std::map<QString, Measure> table{
        {"lightness", [](const QImage &i, const QRect &r) { return mean(i, r, luma); }},
        {"spread",
         [](const QImage &i, const QRect &r) {
             // The standard deviation of luma, in two passes: first the mean, then the mean
             // squared distance from it.
             const double m = mean(i, r, luma);
             return std::sqrt(mean(i, r, [m](QRgb px) { return (luma(px) - m) * (luma(px) - m); }));
         }},
        {"bright end",
         [](const QImage &i, const QRect &r) {
             // Just the part of the luma above 150 counts: 180 adds 30, while 150 and anything
             // darker add 0. A change in the shadows or middle tones therefore doesn't show here.
             return mean(i, r, [](QRgb px) { return std::max(0.0, luma(px) - 150.0); });
         }},
        {"chroma",
         [](const QImage &i, const QRect &r) {
             // The distance between a pixel's largest and smallest channel: 0 for any grey, 120
             // for (200, 120, 80).
             return mean(i, r, [](QRgb px) {
                 return double(std::max({qRed(px), qGreen(px), qBlue(px)}) -
                               std::min({qRed(px), qGreen(px), qBlue(px)}));
             });
         }},
        {"amber",
         [](const QImage &i, const QRect &r) {
             return mean(i, r, [](QRgb px) { return double(qRed(px) - qBlue(px)); });
         }},
        {"blue",
         [](const QImage &i, const QRect &r) {
             return mean(i, r, [](QRgb px) { return double(qBlue(px) - qRed(px) - qGreen(px)); });
         }},
        {"fine detail",
         [](const QImage &i, const QRect &r) {
             // Adds up the luma steps between neighbours along each row. The columns start one
             // past the left edge so that no pixel outside the region is read. The sum isn't
             // divided by the area, so it compares only regions of equal size.
             double sum = 0;
             for (int y = r.top(); y <= r.bottom(); ++y) {
                 for (int x = r.left() + 1; x <= r.right(); ++x)
                     sum += std::abs(luma(i.pixel(x, y)) - luma(i.pixel(x - 1, y)));
             }
             return sum;
         }},
        {"step across the rows",
         [](const QImage &i, const QRect &r) {
             // The scene's blocks change between rows 39 and 40 (h / 4): a streak along the
             // rows keeps that step, a disc softens it.
             const int y = i.height() / 4;
             // Only the region's columns are used here; the two rows follow from the image's
             // height, whatever rows the region covers.
             double sum = 0;
             for (int x = r.left(); x <= r.right(); ++x)
                 sum += std::abs(luma(i.pixel(x, y)) - luma(i.pixel(x, y - 1)));
             return sum;
         }},
    };
    return table;
}

// One control moved: how to set it, its operation on the layer it acts on, where it acts.
struct Move
{
    // Moves the control on a record that is otherwise at its start. The value given here is
    // repeated as a literal in expected, and the two must stay equal.
    std::function<void(CoreFilterObject &)> set;
    // Receives the unmoved record, so that the blur inside it is today's and the control's effect
    // comes from the explicit operation alone.
    std::function<QImage(const QImage &photo, const QImage &mask, const Record &)> expected;
    bool painted; // acts on the painted region (else the unpainted one)
    // A key of measures(), or empty when the direction isn't checked; rises then has no effect.
    QString measure;
    bool rises;
};

// The same call that blurAndBlend makes by default, taken out so that an operation can be put
// between the blur and the blend.
QImage blurred(const QImage &photo, const Record &record)
{
    return Utils::sharedUtils().applyfilterOnBlurImage(photo, QString(), record);
}

const QColor kBlue(20, 60, 230);

// Rows for the painted region hand blurAndBlend a replaced background; rows for the unpainted one
// pass {} there, which keeps the usual blur, and replace the in-focus photo. previewAndExportAgree
// also applies these rows to one record and looks up "motion" by name, so renaming that row breaks
// it.
const std::map<QString, Move> &moves()
{
    static const std::map<QString, Move> table{
        {"contrast",
         {[](CoreFilterObject &r) { r.setContrastAmount(70); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, ContrastCurve::contrastCurve(blurred(p, r), 70));
          },
          true, "spread", true}},
        {"highlights",
         {[](CoreFilterObject &r) { r.setHighlightsAmount(20); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r,
                                  HighlightsRecovery::highlightsRecovery(blurred(p, r), 20));
          },
          true, "bright end", false}},
        {"saturation",
         {[](CoreFilterObject &r) { r.setSaturationAmount(90); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, SaturationAdjust::saturationAdjust(blurred(p, r), 90));
          },
          true, "chroma", true}},
        {"warmth",
         {[](CoreFilterObject &r) { r.setWarmthAmount(60); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, WarmthShift::warmthShift(blurred(p, r), 60));
          },
          true, "amber", true}},
        {"vignette toward its colour",
         {[](CoreFilterObject &r) {
              // Both setters are needed: resetValueKeepsTodaysPixels shows that a colour without a
              // moved amount leaves the picture as it was.
              r.setVignetteAmount(0.15f);
              r.setColorVignette(kBlue);
          },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, VignetteTint::vignetteTint(blurred(p, r), 0.15f, kBlue));
          },
          true, "blue", true}},
        {"motion",
         {[](CoreFilterObject &r) {
              // The angle is set too, because the measure for this row looks for streaks that run
              // along the rows.
              r.setMotionBlurAmount(80);
              r.setMotionLinearAngle(0);
          },
          [](const QImage &p, const QImage &m, const Record &r) {
              // The streak is made from the photo itself and takes the place of the usual blur; it
              // isn't added on top of blurred(). Its length is derived from the picture's width.
              return blurAndBlend(
                  p, m, r, MotionBlur::motionBlur(p, MotionBlur::lengthFor(80, p.width()), 0.0f));
          },
          true, "step across the rows", true}},
        {"halo-free",
         {[](CoreFilterObject &r) { r.setIsHaloFreeOn(true); },
          [](const QImage &p, const QImage &m, const Record &r) {
              // A fifth of the blur amount per thousand pixels of width: 50 / 5 * 300 / 1000 is a
              // radius of 3 here, and 12 on a picture four times as wide.
              const auto radius = float(50.0f / 5.0f * p.width() / 1000.0);
              // This blur takes the mask as well as the photo, so its result belongs to one mask.
              // That is why layersFollowTheMaskOnlyWhenHaloFree treats such layers apart.
              return blurAndBlend(p, m, r, DiscBlur::weightedDiscBlur(p, m, radius));
          },
          // Its direction (no light of the unpainted region in the painted one) has a test of
          // its own.
          true, QString(), true}},
        {"brightness",
         {[](CoreFilterObject &r) { r.setInFocusBrightness(50); },
          [](const QImage &p, const QImage &m, const Record &r) {
              // The {} is a null background, so the painted part keeps the ordinary blur and only
              // the photo shown outside it is adjusted.
              return blurAndBlend(p, m, r, {}, ExposureAdjust::brightnessAdjust(p, 50));
          },
          false, "lightness", true}},
        {"sharpness",
         {[](CoreFilterObject &r) { r.setInFocusSharpness(80); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, {}, UnsharpMask::unsharpMask(p, 80));
          },
          false, "fine detail", true}},
        {"clarity",
         {[](CoreFilterObject &r) { r.setInFocusClarity(80); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, {}, ClarityAdjust::clarityAdjust(p, 80));
          },
          false, "fine detail", true}},
        {"vividness",
         {[](CoreFilterObject &r) { r.setInFocusVividness(90); },
          [](const QImage &p, const QImage &m, const Record &r) {
              return blurAndBlend(p, m, r, {}, VibranceAdjust::vibranceAdjust(p, 90));
          },
          false, "chroma", true}},
        {"focus warmth",
         {[](CoreFilterObject &r) { r.setInFocusWarmth(-70); },
          [](const QImage &p, const QImage &m, const Record &r) {
              // The one row with a negative value: cooling the photo has to lower the "amber"
              // measure, hence rises is false.
              return blurAndBlend(p, m, r, {}, WarmthShift::warmthShift(p, -70));
          },
          false, "amber", false}},
    };
    return table;
}

// The sizes fit the scene's cells: 160 / 4 puts a cell border exactly at row 40, and the split at
// 150 gives both regions the same area.
constexpr int kWidth = 300;
constexpr int kHeight = 160;
constexpr int kSplit = 150;

} // namespace

// The class has no fields: each test builds its own pictures and records, so the tests don't
// depend on their order. Qt Test calls a slot ending in _data first and then runs its partner once
// for each row added there.
class TestControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resetValueKeepsTodaysPixels_data();
    void resetValueKeepsTodaysPixels();
    void movedValueActsInItsRegionOnly_data();
    void movedValueActsInItsRegionOnly();
    void edgeBlurSoftensTheMaskEdgeOnly();
    void edgeBlurKeepsThePaintedBandHidden_data();
    void edgeBlurKeepsThePaintedBandHidden();
    void layersFollowTheMaskOnlyWhenHaloFree();
    void previewAndExportAgree();
    void haloFreeKeepsTheSubjectsLightOut();
};

void TestControls::resetValueKeepsTodaysPixels_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(SliderTable::rows.size()); ++i) {
        // The index travels as the test data and is looked up again in the test. The blur amount
        // is left out because it feeds the blur that blurAndBlend itself makes, not a step added
        // to it.
        const SliderTable::Row &row = SliderTable::rows[size_t(i)];
        if (row.captured && row.id != SliderTable::Slider::BlurAmount)
            QTest::newRow(row.slider) << i;
    }
}

void TestControls::resetValueKeepsTodaysPixels()
{
    QFETCH(int, row);
    const SliderTable::Row &slider = SliderTable::rows[size_t(row)];
    const QImage photo = scene(kWidth, kHeight);
    const QImage mask = leftMask(photo.size(), kSplit);
    Record record = startRecord();
    // The value a reset gives it (the vignette has no reset: its starting value), set on its
    // own, with a vignette colour chosen and halo-free edges explicitly off.
    SliderTable::captureInto(*record, slider.id, slider.reset.value_or(slider.initial));
    record->setColorVignette(kBlue);
    record->setIsHaloFreeOn(false);
    // Both sides get the same record, and the comparison is exact: a control that does even one
    // level of work at its reset value fails here.
    QCOMPARE(Composition::compose(photo, mask, record), blurAndBlend(photo, mask, record));
}

void TestControls::movedValueActsInItsRegionOnly_data()
{
    QTest::addColumn<QString>("name");
    for (const auto &[name, move] : moves())
        QTest::newRow(qPrintable(name)) << name;
}

void TestControls::movedValueActsInItsRegionOnly()
{
    QFETCH(QString, name);
    const Move &move = moves().at(name);
    const QImage photo = scene(kWidth, kHeight);
    const QImage mask = leftMask(photo.size(), kSplit);
    // Stays unmoved and serves twice, for the picture before and for the expected one. Only
    // compose sees the moved record.
    const Record today = startRecord();
    Record moved = startRecord();
    move.set(*moved);
    const QImage before = blurAndBlend(photo, mask, today);
    const QImage after = Composition::compose(photo, mask, moved);
    // Exactly the control's own operation on its layer.
    QCOMPARE(after, move.expected(photo, mask, today));
    // The other region keeps today's pixels; its own region changes in the named direction.
    const QRect painted(0, 0, kSplit, kHeight);
    // The two rectangles meet at the split without sharing a column, 0 to 149 and 150 to 299, and
    // together cover the whole picture.
    const QRect unpainted(kSplit, 0, kWidth - kSplit, kHeight);
    const QRect own = move.painted ? painted : unpainted;
    const QRect other = move.painted ? unpainted : painted;
    // Exact again: an operation that leaks over the split by a single pixel or level fails, even
    // if its own region is right.
    QCOMPARE(after.copy(other), before.copy(other));
    if (move.measure.isEmpty())
        return;
    const Measure &measure = measures().at(move.measure);
    const double was = measure(before, own);
    const double is = measure(after, own);
    QVERIFY2(move.rises ? is > was * 1.05 : is < was * 0.95,
             qPrintable(QString("%1: %2 -> %3").arg(move.measure).arg(was).arg(is)));
}

void TestControls::edgeBlurSoftensTheMaskEdgeOnly()
{
    const QImage photo = scene(kWidth, kHeight);
    const QImage mask = leftMask(photo.size(), kSplit);
    Record record = startRecord();
    record->setEdgeBlurAmount(60);
    const QImage after = Composition::compose(photo, mask, record);
    // blurAndBlend uses the mask just as it is given, so the feathering is done here by hand. The
    // later comparison with the hard mask can use the same record for that reason.
    QCOMPARE(after, blurAndBlend(photo, MaskFeather::featherMask(mask, 60), record));
    // The painted part keeps today's pixels; beyond the edge's reach outside, too; in between,
    // a mix of both versions.
    const QImage before = blurAndBlend(photo, mask, record);
    // How far the soft edge extends beyond the painted part, in pixels at this width. Columns from
    // kSplit + reach onward must be untouched.
    const int reach = MaskFeather::reachFor(60, kWidth);
    QCOMPARE(after.copy(0, 0, kSplit, kHeight), before.copy(0, 0, kSplit, kHeight));
    QCOMPARE(after.copy(kSplit + reach, 0, kWidth - kSplit - reach, kHeight),
             before.copy(kSplit + reach, 0, kWidth - kSplit - reach, kHeight));
    const QImage soft = Composition::blendMask(mask, record);
    // Column 149 is the last painted one and has to stay fully covered: the edge softens outward
    // only. From column 150 the cover starts above 200 and is still over 5 halfway through the
    // reach. Any row would do, as the mask is the same in all of them.
    QCOMPARE(qGreen(soft.pixel(kSplit - 1, 5)), 255);
    QVERIFY(qGreen(soft.pixel(kSplit, 5)) > 200 && qGreen(soft.pixel(kSplit + reach / 2, 5)) > 5);
}

void TestControls::edgeBlurKeepsThePaintedBandHidden_data()
{
    QTest::addColumn<float>("edgeBlur");
    QTest::addColumn<int>("ramp");    // the brush's soft edge, in pixels each side of the band
    QTest::addColumn<bool>("region"); // the magnified view's road instead of the whole picture
    for (const float edge : {10.0f, 50.0f, 100.0f}) {
        QTest::addRow("%g, hard", double(edge)) << edge << 0 << false;
        QTest::addRow("%g, soft brush", double(edge)) << edge << 6 << false;
        QTest::addRow("%g, hard, region", double(edge)) << edge << 0 << true;
    }
}

void TestControls::edgeBlurKeepsThePaintedBandHidden()
{
    QFETCH(float, edgeBlur);
    QFETCH(int, ramp);
    QFETCH(bool, region);
    // A band of fine dark strokes like a line of text, painted over: fully covered pixels stay
    // as they are with no edge blur.
    QImage photo = scene(kWidth, kHeight);
    // Every third column gets a stroke from row 72 down to between rows 79 and 83, its length
    // varying with x. All of them end inside the covered rows 70 to 85, so a thinned cover would
    // let them show.
    for (int x = 10; x < kWidth - 10; x += 3)
        for (int y = 72; y < 84 - (x / 3) % 5; ++y)
            photo.setPixel(x, y, qRgb(10, 10, 10));
    const int top = 70, bottom = 86; // the covered rows [top, bottom)
    QImage mask(photo.size(), QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        // Negative inside the band and counting from 0 outside it: rows 70 and 85 give -1, rows 69
        // and 86 give 0.
        const int out = std::max(top - 1 - y, y - bottom);
        // With a ramp of 6 the first row outside gets 255 - 255 * 1 / 7 = 219, the sixth 37 and
        // the seventh 0. With a ramp of 0 the cover drops straight to 0, and the division is never
        // reached.
        const int g = out < 0    ? 255
                      : ramp > 0 ? std::max(0, 255 - 255 * (out + 1) / (ramp + 1))
                                 : 0;
        for (int x = 0; x < kWidth; ++x)
            mask.setPixel(x, y, qRgb(0, g, 0));
    }
    Record record = startRecord();
    // Writes the edge blur into the shared record before each composition, so a call doesn't
    // depend on the one before it.
    const auto composite = [&](float edge) {
        record->setEdgeBlurAmount(edge);
        // Starts at row 40, so picture row y is row y - 40 of the result; the checks below
        // subtract 40 for this. The part leaves 30 rows above the band, enough to look at rows
        // beyond the brush's ramp.
        const QRect part(20, 40, 200, 80);
        // One road composes just the part, the other composes everything and cuts the same part
        // out, so the checks below fit both.
        return region ? RegionComposition::compose(photo, mask, part, record)
                      : Composition::compose(photo, mask, record).copy(part);
    };
    const QImage sharp = composite(0);
    const QImage soft = composite(edgeBlur);
    QCOMPARE(soft.size(), sharp.size());
    // The 16 covered rows have to match exactly, with no tolerance: any softening inside them
    // would mix the strokes back in.
    QCOMPARE(soft.copy(0, top - 40, soft.width(), bottom - top),
             sharp.copy(0, top - 40, sharp.width(), bottom - top));
    // Outside the band the edge blur does reach.
    QVERIFY(soft.copy(0, top - 40 - ramp - 3, soft.width(), 2) !=
            sharp.copy(0, top - 40 - ramp - 3, sharp.width(), 2));
}

void TestControls::layersFollowTheMaskOnlyWhenHaloFree()
{
    const QImage photo = scene(kWidth, kHeight);
    const QImage left = leftMask(photo.size(), kSplit);
    // Also painted from the left, but only over 40 columns, so the two masks disagree in columns
    // 40 to 149.
    const QImage right = leftMask(photo.size(), 40);
    Record record = startRecord();
    QVERIFY(!Composition::layersFollowMask(record));
    // Without halo-free edges, layers made for one mask blend any other one correctly.
    const Composition::Layers layers = Composition::makeLayers(photo, record, left);
    // The layers were made with the other mask. If they depended on it, columns 40 to 149 would
    // differ from a composition made from scratch.
    QCOMPARE(Composition::blend(layers, right, record), Composition::compose(photo, right, record));
    record->setIsHaloFreeOn(true);
    QVERIFY(Composition::layersFollowMask(record));
    // With halo-free edges on, the layers have to be made with the very mask they are blended
    // with; after a change of mask they must be made again.
    QCOMPARE(Composition::blend(Composition::makeLayers(photo, record, right), right, record),
             Composition::compose(photo, right, record));
}

void TestControls::previewAndExportAgree()
{
    // Every control moved at once; the preview composes the fitted photo, the export the
    // four times larger one, which is then fitted the same way.
    Record record = startRecord();
    // Motion waits for the second pass because it replaces the background blur; the first pass
    // thereby covers the halo-free blur with all the other controls.
    for (const auto &[name, move] : moves()) {
        if (name != "motion")
            move.set(*record);
    }
    // Edge blur has no row in moves(), so it is set separately.
    record->setEdgeBlurAmount(40);
    // The order matters: motion is set on the shared record and never taken back, so the pass
    // without it has to come first.
    for (bool motion : {false, true}) {
        if (motion)
            moves().at("motion").set(*record);
        const QImage large = scene(4 * kWidth, 4 * kHeight);
        const QImage small =
            large.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The split is at 150 of 300 pixels here and at 600 of 1200 in the export. The two can
        // agree only if blur radii and reaches grow with the width, as the halo-free radius does
        // from 3 to 12.
        const QImage preview = Composition::compose(small, leftMask(small.size(), kSplit), record);
        const QImage exported =
            Composition::compose(large, leftMask(large.size(), 4 * kSplit), record)
                .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::vector<int> differences;
        double sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb a = preview.pixel(x, y);
                const QRgb b = exported.pixel(x, y);
                // Each channel counts on its own, which gives 300 * 160 * 3 = 144000 differences.
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    differences.push_back(std::abs(d));
                    sum += std::abs(d);
                }
            }
        }
        std::sort(differences.begin(), differences.end());
        const double average = sum / double(differences.size());
        // The list must be sorted by now. The index is 142560, so at most 1439 channel values may
        // be above the limit of 5; this leaves room for hard edges, which resampling treats
        // differently at the two sizes.
        const int p99 = differences[differences.size() * 99 / 100];
        qInfo("preview against export, motion %d: mean %.2f, 99th percentile %d", int(motion),
              average, p99);
        QVERIFY2(average <= 1.0 && p99 <= 5,
                 qPrintable(QString("motion %1: mean %2, 99th percentile %3")
                                .arg(motion)
                                .arg(average)
                                .arg(p99)));
    }
}

void TestControls::haloFreeKeepsTheSubjectsLightOut()
{
    // A bright sharp disc on a dark background, the background painted; blur 100 on 1000
    // pixels is a radius of 20.
    const int size = 1000;
    const int radius = 120;
    QImage photo(size, 400, QImage::Format_RGB32);
    photo.fill(qRgb(25, 25, 25));
    QImage mask(photo.size(), QImage::Format_RGB32);
    mask.fill(qRgb(0, 255, 0));
    const QPoint centre(500, 200);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < size; ++x) {
            // Squared distances avoid a root. Photo and mask change in the same test, so the rim
            // of the bright disc and the border of the mask coincide to the pixel, and the last
            // bright column in the middle row is 620.
            const QPoint d = QPoint(x, y) - centre;
            if (d.x() * d.x() + d.y() * d.y() <= radius * radius) {
                photo.setPixel(x, y, qRgb(245, 245, 245));
                mask.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    Record record = startRecord();
    record->setBlurAmount(100);
    // Walks from the first pixel right of the rim to the picture's edge and keeps the farthest lit
    // one, so a gap in between doesn't end the count. Pixel 621 counts as 1; no lit pixel gives 0.
    auto spread = [&](const QImage &out) {
        int width = 0;
        for (int x = centre.x() + radius + 1; x < size; ++x) {
            // The background is 25, and three levels are allowed for rounding. Red alone is
            // enough, as the whole picture is grey.
            if (qRed(out.pixel(x, centre.y())) > 25 + 3)
                width = x - (centre.x() + radius);
        }
        return width;
    };
    const int off = spread(Composition::compose(photo, mask, record));
    record->setIsHaloFreeOn(true);
    const int on = spread(Composition::compose(photo, mask, record));
    qInfo("light beyond the subject's rim: %d pixels with halo-free edges off, %d with them on "
          "(blur radius 20)",
          off, on);
    // A disc of radius 20 can't reach the subject from farther than 20 pixels, which sets the
    // upper limit. The lower one allows for the last few pixels, where the disc barely touches the
    // rim and the added light may stay under the threshold.
    QVERIFY(off >= 17 && off <= 20);
    QCOMPARE(on, 0);
}

// Runs with a QCoreApplication and so needs no display; QImage and QColor work without a GUI
// application, but something like QPixmap would not.
QTEST_GUILESS_MAIN(TestControls)
#include "tst_controls.moc"
