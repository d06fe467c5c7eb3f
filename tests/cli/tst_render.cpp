// The command-line renderer, end to end on files the tests make: arguments, messages, exit
// codes, the five output formats, orientation, mask, darkening and metadata.
#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageLimits.h"
#include "support/HostileFiles.h"
#include "support/RenderRun.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <sys/stat.h>

namespace {

// Reads the camera make back from a written file. A file without the tag, a format that holds no
// Exif data and a file Exiv2 cannot open all give an empty string, so callers can compare with an
// empty string where no metadata is expected.
QString exifMake(const QString &path)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
        return it == image->exifData().end() ? QString()
                                             : QString::fromStdString(it->toString()).trimmed();
    } catch (const std::exception &) {
        return {};
    }
}

// Used to tell whether a file's content changed. A file that cannot be opened gives an empty
// array, which differs from any real hash.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// White (blur) on the left half, black (sharp) on the right, at a size unlike the photo's.
QImage leftHalfMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    // The width is halved as a whole number: a mask 100 wide gets white columns 0 to 49 and black
    // ones from 50 on.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    return mask;
}

// The sampling factors of a JPEG's luma and first chroma component, "2x2 1x1" for 4:2:0, read
// from the frame header.
QString chromaSampling(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Starts behind the two-byte start-of-image marker and hops from segment to segment. The bound
    // on i + 14 keeps the furthest byte read below, the chroma sampling factor, inside the file,
    // so a short or cut file ends the loop and gives an empty string.
    for (qsizetype i = 2; i + 14 < bytes.size();) {
        if (uchar(bytes[i]) != 0xff)
            return {};
        const uchar marker = uchar(bytes[i + 1]);
        const int length = (uchar(bytes[i + 2]) << 8) | uchar(bytes[i + 3]);
        // The frame headers of baseline, extended sequential and progressive JPEGs, which share
        // one layout. Any other segment is stepped over.
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            // Counted from the marker: length at 2, precision at 4, height at 5, width at 7,
            // component count at 9, then three bytes per component, of which the second holds the
            // sampling. That puts luma at 11 and chroma at 14. The high four bits are horizontal
            // and the low four vertical, so 0x22 reads as "2x2".
            const uchar luma = uchar(bytes[i + 11]);
            const uchar chroma = uchar(bytes[i + 14]);
            return QStringLiteral("%1x%2 %3x%4")
                .arg(luma >> 4)
                .arg(luma & 15)
                .arg(chroma >> 4)
                .arg(chroma & 15);
        }
        // The length counts its own two bytes but not the two of the marker. A segment at 2 with
        // length 16 is therefore followed by one at 20.
        i += 2 + length;
    }
    return {};
}

// Smooth colours of every saturation, bright and dark parts, hard block edges and fine ripples:
// something for each effect option to change.
QImage effectScene(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double u = double(x) / size.width(), v = double(y) / size.height();
            // Stays within -20 and 20 and repeats about every nine pixels across, fine enough for
            // a blur to flatten and for sharpening to raise.
            const double ripple = 20 * std::sin(x * 0.7) * std::cos(y * 0.6);
            // Eight blocks across and six down, 50 x 50 pixels each at 400 x 300. Neighbours
            // differ by 140 in green, which gives hard edges all over the picture.
            const bool block = (int(u * 8) + int(v * 6)) % 2 == 0;
            // The clamp is needed: red can reach 130 + 110 + 20 = 260 and blue can fall to 125 -
            // 115 - 20 = -10. qRgb() keeps just the low eight bits, so 260 would wrap round to 4
            // and leave a dark speck in a bright part.
            line[x] =
                qRgb(int(std::clamp(130 + 110 * std::sin(5 * u + v) + ripple, 0.0, 255.0)),
                     int(std::clamp((block ? 60.0 : 200.0) + ripple, 0.0, 255.0)),
                     int(std::clamp(125 + 115 * std::cos(4 * v - 2 * u) + ripple, 0.0, 255.0)));
        }
    }
    return image;
}

// Pixels that differ between two pictures of one size, inside `area`.
int differingPixels(const QImage &a, const QImage &b, QRect area)
{
    int count = 0;
    // bottom() and right() are the last row and column inside the rectangle, hence <=. QRect(0, 0,
    // 150, 300) covers rows 0 to 299. The area must lie within both pictures. A pixel counts once
    // however large the difference, so a result of 0 means exact equality.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Averages Qt's weighted grey, (11 red + 16 green + 5 blue) / 32, over the area, which must not be
// empty. The greys come from the stored values and not from linear light, so halving the light
// does not halve this mean.
double meanLightness(const QImage &image, QRect area)
{
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            total += qGray(image.pixel(x, y));
    return total / (double(area.width()) * area.height());
}

} // namespace

// The tests share one folder and three files made in initTestCase(), and pass them to render(),
// whose result holds the exit code and both output streams. The shared files are read and not
// changed. Tests that add files choose their own names, and those that must leave nothing behind
// compare the folder's listing before and after, so leftovers of earlier tests do not disturb
// them.
class TestRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void help();
    void everyTableOptionTakesItsSlidersRange();
    void eachEffectOptionChangesTheRender_data();
    void eachEffectOptionChangesTheRender();
    void edgeBlurKeepsThePaintedBandHidden_data();
    void edgeBlurKeepsThePaintedBandHidden();
    void vignetteColorAndHaloFreeReachTheSettings_data();
    void vignetteColorAndHaloFreeReachTheSettings();
    void styleOptionsReachTheSettings_data();
    void styleOptionsReachTheSettings();
    void eachStyleHidesOnlyThePaintedRegion_data();
    void eachStyleHidesOnlyThePaintedRegion();
    void badArguments_data();
    void badArguments();
    void unreadableInputOrMask_data();
    void unreadableInputOrMask();
    void failedWriteKeepsTheExistingOutput();
    void fullDiskIsNamed();
    void cutPhotoIsWrittenWithAWarning();
    void photoTooLargeIsRefusedBeforeItsMaskIsRead();
    void rendersEachFormatFromARotatedPhoto_data();
    void rendersEachFormatFromARotatedPhoto();
    void withoutAMaskThePhotoIsReencodedUnchanged();
    void vignetteDarkensOnlyThePaintedRegion();
    void qualityChangesTheJpeg();
    void qualityDecidesTheChromaResolution_data();
    void qualityDecidesTheChromaResolution();
    void stripLeavesOutWhatItNames_data();
    void stripLeavesOutWhatItNames();
    void keepPeopleKeepsTheNames_data();
    void keepPeopleKeepsTheNames();
    void writesOverItsInput();
    void transparentMaskPartsStaySharp();
    void pipelineRendersWithoutWriting();
    void largePhotosReportProgress();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/render-XXXXXX")};
    QString m_photo; // 400 x 300 upright, stored turned (orientation 6), with a camera make
    // 100 x 50 with the left half white. Its shape is 2:1 against the photo's 4:3, so the renderer
    // has to stretch it, and the painted area ends near column 200 of 400.
    QString m_mask;
    QString m_scene; // 400 x 300 PNG of effectScene
};

void TestRender::initTestCase()
{
    // The version text checked in help() is made from these two values.
    QCoreApplication::setApplicationName(QStringLiteral("BrushVeil"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0-test"));
    QVERIFY(m_dir.isValid());
    m_photo = path(QStringLiteral("IMG_0006.JPG"));
    TestPhotos::Metadata metadata;
    // An invented make that exifMake() looks for in the outputs, to show that metadata came along.
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeOrientedJpeg(m_photo, QSize(400, 300), 6, metadata));
    m_mask = path(QStringLiteral("mask.png"));
    QVERIFY(leftHalfMask(QSize(100, 50)).save(m_mask));
    // Stored as PNG, which loses nothing, so rendered pixels can be compared exactly with the
    // scene.
    m_scene = path(QStringLiteral("scene.png"));
    QVERIFY(effectScene(QSize(400, 300)).save(m_scene));
}

void TestRender::help()
{
    const RenderRun run = render({"--help"});
    QCOMPARE(run.code, 0);
    for (const char *part : {"brushveil render INPUT OUTPUT", "--mask", "--blur", "--vignette",
                             "--quality", "default 60", "default 0.9", "Exit codes"})
        QVERIFY2(run.out.contains(QLatin1String(part)), part);
    // Every effect option, each at the start of its own line.
    for (const char *option :
         {"--contrast N", "--highlights N", "--saturation N", "--warmth N", "--edge-blur N",
          "--brightness N", "--sharpness N", "--clarity N", "--vividness N", "--focus-warmth N",
          "--motion N", "--motion-angle N", "--vignette-color C", "--halo-free ", "--style S",
          "--fill-color C", "--cell N"})
        QVERIFY2(run.out.contains(QStringLiteral("\n  ") + QLatin1String(option)), option);
    // Help that was asked for belongs on standard output, so nothing may appear among the errors.
    QVERIFY(run.err.isEmpty());
    QCOMPARE(render({"--version"}).out, QStringLiteral("BrushVeil 0.1.0-test\n"));
}

// Takes names, defaults and limits from the slider table itself, so a new row with an option is
// covered without a change here. For such a row it checks the default, both limits and a value
// just outside each limit.
void TestRender::everyTableOptionTakesItsSlidersRange()
{
    const QString help = render({"--help"}).out;
    int offered = 0;
    for (const SliderTable::Row &row : SliderTable::rows) {
        // Rows without an option name, or not marked as captured, have nothing to try on the
        // command line.
        if (!row.option || !row.captured)
            continue;
        ++offered;
        const QString name = QStringLiteral("--") + QLatin1String(row.option);
        QVERIFY2(help.contains(name + QStringLiteral(" N")), row.option);
        // Parses a command line with the given arguments and picks out this row's value. It gives
        // nullopt when the parser refuses the arguments and also when the row is not among the
        // effects. Rows are matched by address, so the loop has to hold `row` by reference: a copy
        // would match nothing.
        const auto valueOf = [&row](const QStringList &arguments) -> std::optional<float> {
            const auto parsed = RenderOptionsParser::parse(arguments + QStringList{"in", "out"});
            if (!std::holds_alternative<RenderOptions>(parsed))
                return std::nullopt;
            for (const RenderOptions::EffectValue &effect : std::get<RenderOptions>(parsed).effects)
                if (effect.row == &row)
                    return effect.value;
            return std::nullopt;
        };
        // With the option left out, the reset value applies if the row has one, and otherwise the
        // initial value.
        QCOMPARE(valueOf({}), std::optional(row.reset.value_or(row.initial)));
        // The limits themselves are allowed. The maximum is passed as a separate argument and the
        // minimum after an equals sign, which covers both spellings.
        QCOMPARE(valueOf({name, QString::number(row.maximum)}), std::optional(row.maximum));
        QCOMPARE(valueOf({name + QStringLiteral("=") + QString::number(row.minimum)}),
                 std::optional(row.minimum));
        // Values outside are refused, not pulled back to the limit: for a slider from 0 to 100,
        // both 101 and -0.01 have to fail.
        QCOMPARE(valueOf({name, QString::number(row.maximum + 1)}), std::nullopt);
        QCOMPARE(valueOf({name, QString::number(row.minimum - 0.01)}), std::nullopt);
    }
    // Guards against a table in which no row qualifies, where the loop would pass without having
    // tested anything.
    QVERIFY(offered >= 2);
    const auto parsed = RenderOptionsParser::parse({"in", "out", "--blur", "35.5"});
    // The settings hold optional values. -1 lies outside the blur's range of 0 to 100, so a value
    // that was not set cannot pass for the expected one.
    QCOMPARE(std::get<RenderOptions>(parsed).settings()->blurAmount().value_or(-1), 35.5f);
    // Left out: the slider's reset value.
    QCOMPARE(std::get<RenderOptions>(RenderOptionsParser::parse({"in", "out"}))
                 .settings()
                 ->blurAmount()
                 .value_or(-1),
             60.0f);
}

void TestRender::eachEffectOptionChangesTheRender_data()
{
    // The render with `base` against the one with `base` and `option`, and where it may differ:
    // the painted left half (background), the unpainted right half (in focus), or both sides of
    // the mask's edge only.
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QString>("region");
    QTest::newRow("blur") << QStringList{} << QStringList{"--blur", "10"} << "painted";
    QTest::newRow("vignette") << QStringList{} << QStringList{"--vignette", "0.4"} << "painted";
    QTest::newRow("contrast") << QStringList{} << QStringList{"--contrast", "60"} << "painted";
    QTest::newRow("highlights") << QStringList{} << QStringList{"--highlights", "0"} << "painted";
    QTest::newRow("saturation") << QStringList{} << QStringList{"--saturation", "100"} << "painted";
    QTest::newRow("warmth") << QStringList{} << QStringList{"--warmth", "80"} << "painted";
    QTest::newRow("edge blur") << QStringList{} << QStringList{"--edge-blur", "80"} << "edge";
    QTest::newRow("brightness") << QStringList{} << QStringList{"--brightness", "50"}
                                << "unpainted";
    QTest::newRow("sharpness") << QStringList{} << QStringList{"--sharpness", "100"} << "unpainted";
    QTest::newRow("clarity") << QStringList{} << QStringList{"--clarity", "100"} << "unpainted";
    QTest::newRow("vividness") << QStringList{} << QStringList{"--vividness", "100"} << "unpainted";
    QTest::newRow("focus warmth") << QStringList{} << QStringList{"--focus-warmth", "-80"}
                                  << "unpainted";
    QTest::newRow("motion") << QStringList{} << QStringList{"--motion", "60"} << "painted";
    // The angle turns a streak; the colour is where a vignette goes.
    QTest::newRow("motion angle") << QStringList{"--motion", "60"}
                                  << QStringList{"--motion-angle", "90"} << "painted";
    QTest::newRow("vignette colour name") << QStringList{"--vignette", "0.5"}
                                          << QStringList{"--vignette-color", "Orange"} << "painted";
    QTest::newRow("vignette colour #rrggbb")
        << QStringList{"--vignette", "0.5"} << QStringList{"--vignette-color=#20a0ff"} << "painted";
    QTest::newRow("halo-free") << QStringList{} << QStringList{"--halo-free"} << "edge";
    QTest::newRow("halo-free motion")
        << QStringList{"--motion", "60"} << QStringList{"--halo-free"} << "edge";
}

void TestRender::eachEffectOptionChangesTheRender()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, option);
    QFETCH(QString, region);
    const QString plain = path(QStringLiteral("option-base.png"));
    const QString changed = path(QStringLiteral("option-set.png"));
    const QStringList common{m_scene, "--mask", m_mask};
    // The input comes first, then the output, then the mask and the row's base options. Both runs
    // get the same base, so whatever differs between the pictures comes from `option` alone.
    RenderRun run = render(QStringList{common[0], plain} + common.mid(1) + base);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    run = render(QStringList{common[0], changed} + common.mid(1) + base + option);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QImage a = readShown(plain);
    const QImage b = readShown(changed);
    QCOMPARE(b.size(), QSize(400, 300));
    // The mask is scaled from 100 x 50, so its edge at x = 200 is a few pixels soft; the blur
    // and the edge blur reach further into the painted side.
    const QRect painted(0, 0, 150, 300), unpainted(230, 0, 170, 300);
    // The three areas lie side by side without overlap: columns 0 to 149, 150 to 229 and 230 to
    // 399. A pixel is therefore counted in one area at most.
    const QRect edge(150, 0, 80, 300);
    const int inPainted = differingPixels(a, b, painted);
    const int inUnpainted = differingPixels(a, b, unpainted);
    const int atEdge = differingPixels(a, b, edge);
    qInfo("%s: %d painted, %d unpainted, %d at the edge differ", QTest::currentDataTag(), inPainted,
          inUnpainted, atEdge);
    if (region == QLatin1String("painted")) {
        // At least a quarter of the area has to change, 150 * 300 / 4 = 11250 pixels, so a few
        // rounding differences cannot pass for an effect. On the other side of the mask not a
        // single pixel may differ.
        QVERIFY(inPainted > painted.width() * painted.height() / 4);
        QCOMPARE(inUnpainted, 0);
    } else if (region == QLatin1String("unpainted")) {
        QVERIFY(inUnpainted > unpainted.width() * unpainted.height() / 4);
        QCOMPARE(inPainted, 0);
    } else {
        // More than one pixel per row on average. The painted side is left unchecked because these
        // options may reach into it; the part in focus must stay exactly as it was.
        QVERIFY(atEdge > 300);
        QCOMPARE(inUnpainted, 0);
    }
}

void TestRender::edgeBlurKeepsThePaintedBandHidden_data()
{
    QTest::addColumn<QString>("edgeBlur");
    QTest::newRow("50") << QStringLiteral("50");
    QTest::newRow("100") << QStringLiteral("100");
}

void TestRender::edgeBlurKeepsThePaintedBandHidden()
{
    // A band as thin as a line of text, painted at the photo's size: a softened edge reaches only
    // outward, so every pixel of the band is what it is with no edge blur, the rows beside it mix.
    QFETCH(QString, edgeBlur);
    // Rows 130 to 153 over the full width. The mask has the photo's own size, so no scaling
    // softens its edge and the band's limits are exact.
    const QRect band(0, 130, 400, 24);
    QImage mask(400, 300, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    const QString maskPath = path(QStringLiteral("band.png"));
    QVERIFY(mask.save(maskPath));
    const QString hard = path(QStringLiteral("band-hard.png"));
    const QString soft = path(QStringLiteral("band-soft.png"));
    RenderRun run = render({m_scene, hard, "--mask", maskPath, "--blur", "60"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    run = render({m_scene, soft, "--mask", maskPath, "--blur", "60", "--edge-blur", edgeBlur});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    const QImage a = readShown(hard);
    const QImage b = readShown(soft);
    QCOMPARE(differingPixels(a, b, band), 0);
    // The four rows just above the band, 126 to 129, hold 1600 pixels, of which more than 300 must
    // change. Without this check, an edge blur that did nothing would satisfy the one before it.
    QVERIFY(differingPixels(a, b, QRect(0, band.top() - 4, 400, 4)) > 300);
}

void TestRender::vignetteColorAndHaloFreeReachTheSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("haloFree");
    QTest::newRow("left out") << QStringList{} << QColor(0, 0, 0) << false;
    QTest::newRow("a name") << QStringList{"--vignette-color", "navy"} << QColor(0, 0, 128)
                            << false;
    // Colour names are accepted in any case, and both options can be given together.
    QTest::newRow("a name in capitals")
        << QStringList{"--vignette-color", "DarkRed", "--halo-free"} << QColor(139, 0, 0) << true;
    QTest::newRow("#rrggbb") << QStringList{"--vignette-color=#20A0fF"} << QColor(0x20, 0xa0, 0xff)
                             << false;
    QTest::newRow("halo-free alone") << QStringList{"--halo-free"} << QColor(0, 0, 0) << true;
}

void TestRender::vignetteColorAndHaloFreeReachTheSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QColor, color);
    QFETCH(bool, haloFree);
    const auto parsed = RenderOptionsParser::parse(arguments + QStringList{"in.jpg", "out.jpg"});
    QVERIFY(std::holds_alternative<RenderOptions>(parsed));
    const auto settings = std::get<RenderOptions>(parsed).settings();
    // The fallbacks are chosen to fail. An invalid QColor equals none of the expected colours, and
    // a missing halo-free flag is read as the opposite of what the row wants.
    QCOMPARE(settings->colorVignette().value_or(QColor()), color);
    QCOMPARE(settings->isHaloFreeOn().value_or(!haloFree), haloFree);
}

void TestRender::styleOptionsReachTheSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("style");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<float>("cell");
    // The styles are held as numbers: 0 for blur, which also applies when nothing is named, 1 for
    // fill and 2 for pixelate. The rows fix these numbers, so renumbering the styles shows up
    // here.
    QTest::newRow("left out") << QStringList{} << 0 << QColor(0, 0, 0) << 0.0f;
    QTest::newRow("fill in a colour") << QStringList{"--style", "fill", "--fill-color", "#ff8000"}
                                      << 1 << QColor(255, 128, 0) << 0.0f;
    QTest::newRow("pixelate in capitals with a cell")
        << QStringList{"--style=Pixelate", "--cell", "12.5"} << 2 << QColor(0, 0, 0) << 12.5f;
    QTest::newRow("blur named") << QStringList{"--style", "blur"} << 0 << QColor(0, 0, 0) << 0.0f;
}

void TestRender::styleOptionsReachTheSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, style);
    QFETCH(QColor, fill);
    QFETCH(float, cell);
    const auto parsed = RenderOptionsParser::parse(arguments + QStringList{"in.jpg", "out.jpg"});
    QVERIFY(std::holds_alternative<RenderOptions>(parsed));
    const auto settings = std::get<RenderOptions>(parsed).settings();
    QCOMPARE(settings->redactionStyle().value_or(-1), style);
    QCOMPARE(settings->fillColor().value_or(QColor()), fill);
    QCOMPARE(settings->pixelCell().value_or(-1.0f), cell);
}

// Through the command line's own export: the painted left half hidden in each style, the right
// half as the blur leaves it; the fill one colour, two pixelations with different noise.
void TestRender::eachStyleHidesOnlyThePaintedRegion_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("fill") << "fill";
    QTest::newRow("pixelate") << "pixelate";
}

void TestRender::eachStyleHidesOnlyThePaintedRegion()
{
    QFETCH(QString, style);
    const QString blurred = path(QStringLiteral("style-blur.png"));
    const QString first = path(QStringLiteral("style-%1-1.png").arg(style));
    const QString second = path(QStringLiteral("style-%1-2.png").arg(style));
    // The plain blur is rendered as well, to check that its unpainted side equals the scene just
    // as the styled one does.
    QCOMPARE(render({m_scene, blurred, "--mask", m_mask}).code, 0);
    // The fill colour is passed in both rows, so the pixelate row also shows that the option is
    // accepted when another style is in use.
    const QStringList styled{"--mask", m_mask, "--style", style, "--fill-color", "navy"};
    QCOMPARE(render(QStringList{m_scene, first} + styled).code, 0);
    QCOMPARE(render(QStringList{m_scene, second} + styled).code, 0);
    // Converting to RGB32 gives all the pictures the same opaque alpha, so the pixel comparison
    // sees colour differences and not a difference in file format.
    const QImage a = QImage(first).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_RGB32);
    const QImage blur = QImage(blurred).convertToFormat(QImage::Format_RGB32);
    const QImage scene = QImage(m_scene).convertToFormat(QImage::Format_RGB32);
    // The mask's edge at 200 is scaled up soft; a few columns either side mix.
    const QRect painted(0, 0, 190, 300);
    // Columns 0 to 189 and 210 to 399. The twenty columns between them, where the mask is partly
    // white, belong to neither.
    const QRect unpainted(210, 0, 190, 300);
    QCOMPARE(differingPixels(a, scene, unpainted), 0);
    QCOMPARE(differingPixels(blur, scene, unpainted), 0);
    if (style == QLatin1String("fill")) {
        QImage navy(a.size(), QImage::Format_RGB32);
        navy.fill(QColor(0, 0, 128));
        // Exact equality with plain navy: nothing of the scene may shine through where the fill
        // was painted.
        QCOMPARE(differingPixels(a, navy, painted), 0);
        // A fill involves no chance, so two runs give the same picture down to the last pixel.
        QCOMPARE(differingPixels(a, b, a.rect()), 0);
    } else {
        // Pixelation mixes in new noise on each run, so two runs of one command must differ in
        // more than half of the painted area: 190 * 300 / 2 = 28500 pixels.
        QVERIFY(differingPixels(a, b, painted) > painted.width() * painted.height() / 2);
        QCOMPARE(differingPixels(a, b, unpainted), 0);
    }
}

// "PHOTO" stands for the shared photo, whose path is not known until the folder exists;
// badArguments() puts it in. The messages are parts of the expected text, not the whole of it.
void TestRender::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "expected INPUT and OUTPUT";
    QTest::newRow("one file") << QStringList{"in.jpg"} << "expected INPUT and OUTPUT";
    QTest::newRow("three files") << QStringList{"a.jpg", "b.jpg", "c.jpg"} << "got 3";
    QTest::newRow("unknown option")
        << QStringList{"PHOTO", "out.png", "--radius", "3"} << "Unknown option 'radius'";
    QTest::newRow("blur not a number")
        << QStringList{"PHOTO", "out.png", "--blur", "much"} << "--blur needs a number";
    QTest::newRow("blur missing") << QStringList{"PHOTO", "out.png", "--blur"}
                                  << "Missing value after '--blur'";
    // Effect options take the slider's own units and range.
    QTest::newRow("vignette beyond its slider")
        << QStringList{"PHOTO", "out.png", "--vignette", "50"}
        << "--vignette must lie between 0 and 1, not 50";
    // The message repeats the value as it was typed, "1e7", and not as a converted number.
    QTest::newRow("blur far beyond its slider")
        << QStringList{"PHOTO", "out.png", "--blur", "1e7"} << "between 0 and 100, not 1e7";
    QTest::newRow("contrast below its slider")
        << QStringList{"PHOTO", "out.png", "--contrast=-101"} << "between -100 and 100";
    QTest::newRow("motion angle beyond its slider")
        << QStringList{"PHOTO", "out.png", "--motion-angle", "360.5"}
        << "--motion-angle must lie between 0 and 360, not 360.5";
    QTest::newRow("focus warmth beyond its slider")
        << QStringList{"PHOTO", "out.png", "--focus-warmth", "101"} << "between -100 and 100";
    QTest::newRow("edge blur below its slider")
        << QStringList{"PHOTO", "out.png", "--edge-blur", "-1"} << "between 0 and 100";
    QTest::newRow("vignette colour unknown")
        << QStringList{"PHOTO", "out.png", "--vignette-color", "reddish"}
        << "--vignette-color takes a colour name or #rrggbb, not \"reddish\"";
    // QColor itself understands #rgb, #aarrggbb and "transparent". The option is narrower, so this
    // row and the next two make sure that a string is not accepted merely because QColor can read
    // it.
    QTest::newRow("vignette colour #rgb")
        << QStringList{"PHOTO", "out.png", "--vignette-color", "#f00"} << "not \"#f00\"";
    QTest::newRow("vignette colour with alpha")
        << QStringList{"PHOTO", "out.png", "--vignette-color", "#80ff0000"} << "not \"#80ff0000\"";
    QTest::newRow("vignette colour transparent")
        << QStringList{"PHOTO", "out.png", "--vignette-color", "transparent"}
        << "not \"transparent\"";
    QTest::newRow("vignette colour missing") << QStringList{"PHOTO", "out.png", "--vignette-color"}
                                             << "Missing value after '--vignette-color'";
    QTest::newRow("halo-free takes no value") << QStringList{"PHOTO", "out.png", "--halo-free=yes"}
                                              << "Unexpected value after '--halo-free'";
    QTest::newRow("style unknown") << QStringList{"PHOTO", "out.png", "--style", "mosaic"}
                                   << "--style takes blur, fill or pixelate, not \"mosaic\"";
    QTest::newRow("fill colour unknown")
        << QStringList{"PHOTO", "out.png", "--fill-color", "#80ff0000"}
        << "--fill-color takes a colour name or #rrggbb, not \"#80ff0000\"";
    QTest::newRow("cell beyond the width")
        << QStringList{"PHOTO", "out.png", "--cell", "1001"} << "between 0 and 1000, not 1001";
    // Qt's text conversion accepts "inf" and "nan" as floating-point numbers, so they need a
    // refusal of their own. A range check alone would not stop nan, because a comparison with it
    // is false.
    QTest::newRow("cell not a number")
        << QStringList{"PHOTO", "out.png", "--cell", "inf"} << "--cell needs a number";
    QTest::newRow("batch option alone")
        << QStringList{"PHOTO", "out.png", "--suffix", "-x"} << "--suffix needs --output-dir";
    QTest::newRow("mask and mask folder")
        << QStringList{"PHOTO", "--output-dir", "out", "--mask", "m.png", "--mask-dir", "masks"}
        << "exclude each other";
    QTest::newRow("batch without photos")
        << QStringList{"--output-dir", "out"} << "expected one or more photos";
    // A slash in the suffix would let the output name lead out of the chosen folder.
    QTest::newRow("suffix with a folder")
        << QStringList{"PHOTO", "--output-dir", "out", "--suffix", "/../x"} << "cannot hold";
    QTest::newRow("batch format unknown")
        << QStringList{"PHOTO", "--output-dir", "out", "--format", "webp"}
        << "unknown output format \"webp\"";
    QTest::newRow("no jobs") << QStringList{"PHOTO", "--output-dir", "out", "--jobs", "0"}
                             << "--jobs needs a whole number";
    QTest::newRow("quality above 1")
        << QStringList{"PHOTO", "out.jpg", "--quality=1.5"} << "between 0.0 and 1.0";
    QTest::newRow("vignette nan") << QStringList{"PHOTO", "out.jpg", "--vignette", "nan"}
                                  << "--vignette needs a number";
    QTest::newRow("strip unknown") << QStringList{"PHOTO", "out.jpg", "--strip", "location"}
                                   << "--strip takes gps or all, not \"location\"";
    QTest::newRow("unknown format")
        << QStringList{"PHOTO", "out.webp"} << "unknown output format \"webp\"";
    // The output format follows from the file's extension, so a name without one gives nothing to
    // choose by.
    QTest::newRow("no extension") << QStringList{"PHOTO", "out"} << "unknown output format";
}

void TestRender::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    arguments.replaceInStrings(QStringLiteral("PHOTO"), m_photo);
    // Names are listed before the run and compared afterwards: a refused command must add nothing
    // to the folder and remove nothing from it. Files left by earlier tests are in both lists.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    const RenderRun run = render(arguments);
    QCOMPARE(run.code, RenderExit::Usage);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TestRender::unreadableInputOrMask_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing photo") << "missing.jpg"
                                   << "" << RenderExit::InputUnreadable << "cannot read the photo";
    QTest::newRow("text as photo") << "notes.jpg"
                                   << "" << RenderExit::InputUnreadable << "cannot read the photo";
    QTest::newRow("missing mask") << "PHOTO"
                                  << "missing-mask.png" << RenderExit::MaskUnreadable
                                  << "cannot read the mask";
    QTest::newRow("text as mask") << "PHOTO"
                                  << "notes.jpg" << RenderExit::MaskUnreadable
                                  << "cannot read the mask";
    // Not regular files: refused at once with the reason, never waited on.
    QTest::newRow("folder as photo") << "folder.jpg"
                                     << "" << RenderExit::InputUnreadable << "is a folder";
    QTest::newRow("FIFO as photo") << "pipe.jpg"
                                   << "" << RenderExit::InputUnreadable << "named pipe (FIFO)";
    QTest::newRow("FIFO as mask") << "PHOTO"
                                  << "pipe.jpg" << RenderExit::MaskUnreadable
                                  << "named pipe (FIFO)";
}

void TestRender::unreadableInputOrMask()
{
    QFETCH(QString, input);
    QFETCH(QString, mask);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The name says JPEG but the content is plain text, so the refusal has to come from reading
    // the file and not from its extension.
    QFile notes(path(QStringLiteral("notes.jpg")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture at all");
    notes.close();
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder.jpg"))));
    const QByteArray pipe = QFile::encodeName(path(QStringLiteral("pipe.jpg")));
    // This function runs again for every row, and mkfifo() fails on a path that already exists, so
    // an existing pipe is taken as it is. Opening a FIFO for reading normally waits until someone
    // writes to it. Nobody does here, so a renderer that simply opened it would hang the test.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("pipe.jpg"))) ||
            ::mkfifo(pipe.constData(), 0600) == 0);

    const QString output = path(QStringLiteral("unreadable-out.png"));
    // "PHOTO" selects the shared photo; other names are taken inside the test folder, whether they
    // exist or not.
    QStringList arguments{input == u"PHOTO" ? m_photo : path(input), output};
    if (!mask.isEmpty())
        arguments << QStringLiteral("--mask") << path(mask);
    const RenderRun run = render(arguments);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(output));
}

void TestRender::failedWriteKeepsTheExistingOutput()
{
    const RenderRun missingFolder =
        render({m_photo, path(QStringLiteral("no/such/folder/out.jpg"))});
    QCOMPARE(missingFolder.code, RenderExit::WriteFailed);
    QVERIFY2(missingFolder.err.contains(QLatin1String("Cannot write")),
             qPrintable(missingFolder.err));

    // A folder in the way of the output: nothing replaces it, nothing is left beside it.
    const QString blocked = path(QStringLiteral("blocked.png"));
    QVERIFY(QDir().mkpath(blocked));
    // Hidden entries are listed too, so a temporary file with a leading dot that was left behind
    // after the failure would be noticed.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const RenderRun run = render({m_photo, blocked});
    QCOMPARE(run.code, RenderExit::WriteFailed);
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestRender::fullDiskIsNamed()
{
    // A real full disk: a 64 KB memory file system in a private mount namespace, where the
    // renderer writes a 360 KB BMP.
    const QString folder = path(QStringLiteral("full-disk"));
    QVERIFY(QDir().mkpath(folder));
    // The built program is run as a process of its own, because the small file system is visible
    // solely inside the child's mount namespace. It is expected one folder above the tests.
    const QString renderer =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../brushveil");
    QProcess probe;
    // A trial run: -r maps the user to root inside a new user namespace and -m adds a mount
    // namespace. Systems that do not allow this to ordinary users make it fail, and then the test
    // is skipped.
    probe.start(QStringLiteral("unshare"), {"-rm", "true"});
    if (!QFileInfo::exists(renderer) || !probe.waitForFinished() || probe.exitCode() != 0)
        QSKIP("No private mount namespace here (unshare -rm)");
    QProcess child;
    // The "sh" after the script fills $0, so the folder, the renderer and the photo arrive as $1,
    // $2 and $3 and may contain spaces. exec replaces the shell, which makes the renderer's exit
    // code the one seen here. The mount disappears with its namespace, so nothing has to be
    // unmounted.
    child.start(QStringLiteral("unshare"),
                {"-rm", "sh", "-c",
                 "mount -t tmpfs -o size=64k full \"$1\" && exec \"$2\" render \"$3\" "
                 "\"$1/out.bmp\"",
                 "sh", folder, renderer, m_photo});
    QVERIFY(child.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitCode(), RenderExit::WriteFailed);
    QVERIFY2(err.contains(QLatin1String("No space left on device")), qPrintable(err));
}

void TestRender::cutPhotoIsWrittenWithAWarning()
{
    QFile whole(m_photo);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = path(QStringLiteral("cut.jpg"));
    QFile half(cut);
    QVERIFY(half.open(QIODevice::WriteOnly));
    // With two thirds of the bytes, the header and the first part of the picture are intact and
    // the data ends early.
    half.write(bytes.left(bytes.size() * 2 / 3));
    half.close();
    const RenderRun run = render({cut, path(QStringLiteral("cut-out.png")), "--mask", m_mask});
    // A cut photo still counts as a success: the output is written and the warning goes to the
    // error output.
    QCOMPARE(run.code, RenderExit::Success);
    QVERIFY2(run.err.contains(QStringLiteral("warning: “cut.jpg” is cut off after")),
             qPrintable(run.err));
}

void TestRender::photoTooLargeIsRefusedBeforeItsMaskIsRead()
{
    // A JPEG of a few hundred bytes stating 38000 x 38000: its mask, decoded at that size, would
    // take 11 GB before the photo's own budget refused it.
    const QString huge = path(QStringLiteral("huge.jpg"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(HostileFiles::jpegStatingSize({38000, 38000}));
    file.close();
    // The amount of free memory is fixed at 4 GiB, the "4096 MB" expected in the message, so the
    // result does not depend on the machine running the test.
    ImageLimits::setAvailableMemoryForTesting(qint64(4) << 30);
    const RenderRun run = render({huge, path(QStringLiteral("huge-out.jpg")), "--mask", m_mask});
    // Put back before the checks: a failed QCOMPARE returns from the function at once, and the
    // pretended 4 GiB would then apply to all later tests.
    ImageLimits::setAvailableMemoryForTesting(std::nullopt);
    QCOMPARE(run.code, RenderExit::OutOfMemory);
    QVERIFY2(run.err.contains(QLatin1String("states 38000 x 38000 pixels")) &&
                 run.err.contains(QLatin1String("4096 MB are free")),
             qPrintable(run.err));
}

void TestRender::rendersEachFormatFromARotatedPhoto_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sniffed");
    QTest::addColumn<bool>("carriesMetadata");
    // The extension is matched in any case, so "out.JPEG" gives the same format as "out.jpg". BMP
    // and GIF are the two outputs expected to come without a camera make.
    QTest::newRow("jpg") << "out.jpg" << QByteArray("jpeg") << true;
    QTest::newRow("JPEG") << "out.JPEG" << QByteArray("jpeg") << true;
    QTest::newRow("tif") << "out.tif" << QByteArray("tiff") << true;
    QTest::newRow("bmp") << "out.bmp" << QByteArray("bmp") << false;
    QTest::newRow("gif") << "out.gif" << QByteArray("gif") << false;
    QTest::newRow("png") << "out.png" << QByteArray("png") << true;
}

void TestRender::rendersEachFormatFromARotatedPhoto()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sniffed);
    QFETCH(bool, carriesMetadata);
    const QString output = path(name);
    const RenderRun run = render({m_photo, output, "--mask", m_mask, "--blur", "100"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // Progress lines give the size as "(20.8 MP)", as largePhotosReportProgress() shows. This
    // photo has 0.12 megapixels and must stay silent.
    QVERIFY2(!run.err.contains(QLatin1String("MP)")), "no progress for a small photo");
    QCOMPARE(QImageReader::imageFormat(output), sniffed);

    const QImage shown = readShown(output);
    QCOMPARE(shown.size(), QSize(400, 300));
    QString why;
    QVERIFY2(TestPhotos::looksUpright(shown, &why), qPrintable(why));
    // Blur 100 on a 400-pixel-wide photo: radius 8. The left half (painted) mixes red into the
    // blue below the middle line; the right half keeps its edge between green and yellow.
    const QColor blurred = shown.pixelColor(100, 148);
    // Row 148 lies two above the middle line at 150, well within the radius of 8, so a blurred
    // pixel there must have taken on colour from below. Columns 100 and 300 are each 100 pixels
    // from the mask's edge, so its soft transition plays no part.
    const QColor sharp = shown.pixelColor(300, 148);
    QVERIFY2(blurred.blue() > 40 && blurred.red() > 40, qPrintable(blurred.name()));
    QVERIFY2(sharp.green() > 160 && sharp.red() < 60 && sharp.blue() < 60,
             qPrintable(sharp.name()));
    QCOMPARE(exifMake(output), carriesMetadata ? QStringLiteral("Kestrel") : QString());
}

void TestRender::withoutAMaskThePhotoIsReencodedUnchanged()
{
    const QString output = path(QStringLiteral("unchanged.png"));
    const RenderRun run = render({m_photo, output});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QImageReader source(m_photo);
    // QImageReader ignores the orientation tag unless told otherwise. The photo is stored turned,
    // so without this the expected picture would be 300 x 400 and lie on its side.
    source.setAutoTransform(true);
    const QImage expected = source.read().convertToFormat(QImage::Format_RGB32);
    // PNG is lossless and stored upright: exactly the photo as read.
    QCOMPARE(readShown(output), expected);
    QCOMPARE(exifMake(output), QStringLiteral("Kestrel"));
}

void TestRender::vignetteDarkensOnlyThePaintedRegion()
{
    const QString plain = path(QStringLiteral("vignette-0.png"));
    const QString dark = path(QStringLiteral("vignette-0.1.png"));
    // The plain run uses the same mask and the same default blur, so the vignette is the one
    // difference between the two pictures.
    QCOMPARE(render({m_photo, plain, "--mask", m_mask}).code, 0);
    QCOMPARE(render({m_photo, dark, "--mask", m_mask, "--vignette", "0.1"}).code, 0);
    const QImage a = readShown(plain);
    const QImage b = readShown(dark);
    // Both areas keep 30 pixels away from the mask's edge at 200: they cover columns 20 to 169 and
    // 230 to 379.
    const QRect painted(20, 20, 150, 100);
    const QRect unpainted(230, 20, 150, 100);
    // 2^-1 in linear light: clearly darker where painted, unchanged elsewhere.
    QVERIFY(meanLightness(b, painted) < 0.85 * meanLightness(a, painted));
    QCOMPARE(meanLightness(b, unpainted), meanLightness(a, unpainted));
}

void TestRender::qualityChangesTheJpeg()
{
    const QString low = path(QStringLiteral("q0.jpg"));
    const QString high = path(QStringLiteral("q1.jpg"));
    QCOMPARE(render({m_photo, low, "--mask", m_mask, "--quality", "0"}).code, 0);
    QCOMPARE(render({m_photo, high, "--mask", m_mask, "--quality=1.0"}).code, 0);
    // The lowest quality has to give less than half the size of the highest, a gap that small
    // differences between encoders do not close.
    QVERIFY(QFileInfo(low).size() * 2 < QFileInfo(high).size());
}

void TestRender::qualityDecidesTheChromaResolution_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("sampling");
    // Full colour resolution from 0.9 on, as photographers expect of a top-quality export.
    QTest::newRow("1.0") << "1.0"
                         << "1x1 1x1";
    QTest::newRow("0.9") << "0.9"
                         << "1x1 1x1";
    // Just below the limit: the chroma planes drop to half the width and height, which the frame
    // header shows as 2x2 for luma against 1x1 for chroma.
    QTest::newRow("0.89") << "0.89"
                          << "2x2 1x1";
    QTest::newRow("0.5") << "0.5"
                         << "2x2 1x1";
    // An empty quality leaves the option out. The expected full resolution agrees with the default
    // of 0.9 that the help states.
    QTest::newRow("default") << ""
                             << "1x1 1x1";
}

void TestRender::qualityDecidesTheChromaResolution()
{
    QFETCH(QString, quality);
    QFETCH(QString, sampling);
    const QString out = path(QStringLiteral("chroma-%1.jpg").arg(quality));
    QStringList arguments{m_photo, out, "--mask", m_mask};
    if (!quality.isEmpty())
        arguments << "--quality" << quality;
    QCOMPARE(render(arguments).code, 0);
    QCOMPARE(chromaSampling(out), sampling);
}

void TestRender::stripLeavesOutWhatItNames_data()
{
    QTest::addColumn<QString>("strip");
    QTest::addColumn<bool>("hasLocation");
    QTest::addColumn<bool>("hasMake");
    QTest::newRow("kept") << "" << true << true;
    QTest::newRow("gps") << "gps" << false << true;
    QTest::newRow("all") << "all" << false << false;
}

void TestRender::stripLeavesOutWhatItNames()
{
    QFETCH(QString, strip);
    QFETCH(bool, hasLocation);
    QFETCH(bool, hasMake);
    const QString photo = path(QStringLiteral("located.jpg"));
    // The first row makes the photo and the later ones reuse it, which works because the renderer
    // writes to other names.
    if (!QFile::exists(photo)) {
        TestPhotos::Metadata metadata;
        metadata.make = QStringLiteral("Kestrel");
        metadata.latitude = 48.39;
        metadata.longitude = -4.49;
        QVERIFY(TestPhotos::writeOrientedJpeg(photo, QSize(80, 60), 6, metadata));
    }
    // JPEG and PNG carry their metadata in different ways, so the stripping is checked in both.
    for (const char *extension : {"jpg", "png"}) {
        const QString out = path(QStringLiteral("strip-%1.%2").arg(strip, extension));
        QStringList arguments{photo, out};
        if (!strip.isEmpty())
            arguments << "--strip" << strip;
        const RenderRun run = render(arguments);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        // findKey() returns end() for a missing tag, so each comparison tells whether the tag is
        // there and sets that against the row. With "gps" the latitude must be gone while the make
        // stays.
        QCOMPARE(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end(),
                 hasLocation);
        QCOMPARE(!exifMake(out).isEmpty(), hasMake);
        // The orientation that shows the pixels upright is never left out.
        QCOMPARE(readShown(out).size(), QSize(80, 60));
    }
}

void TestRender::keepPeopleKeepsTheNames_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("kept");
    QTest::newRow("painted") << QStringList{"--mask", "MASK"} << false << false;
    QTest::newRow("painted, --keep-people")
        << QStringList{"--mask", "MASK", "--keep-people"} << false << true;
    // Names are dropped for the sake of the people hidden. With nothing painted nobody is hidden,
    // so they stay even without --keep-people.
    QTest::newRow("nothing painted") << QStringList{} << false << true;
    // Masks of the photo's size, decoded beside it: whether anything is painted is known late.
    QTest::newRow("painted, at the photo's size")
        << QStringList{"--mask", "FULLMASK"} << false << false;
    QTest::newRow("a black mask at the photo's size")
        << QStringList{"--mask", "BLACKMASK"} << false << true;
    QTest::newRow("batch, painted") << QStringList{"--mask", "MASK"} << true << false;
    QTest::newRow("batch, painted, --keep-people")
        << QStringList{"--mask", "MASK", "--keep-people"} << true << true;
}

void TestRender::keepPeopleKeepsTheNames()
{
    QFETCH(QStringList, options);
    QFETCH(bool, batch);
    QFETCH(bool, kept);
    const QString photo = path(QStringLiteral("people.jpg"));
    if (!QFile::exists(photo)) {
        TestPhotos::Metadata metadata;
        metadata.make = QStringLiteral("Kestrel");
        metadata.xmp.insert(QStringLiteral("Xmp.iptcExt.PersonInImage"),
                            QStringLiteral("Alice Martin"));
        QVERIFY(TestPhotos::writeJpeg(photo, TestPhotos::pattern(QSize(80, 60)), metadata));
    }
    // Both masks are made whichever one the row uses, and are kept for later rows. They have the
    // photo's own size of 80 x 60, unlike the shared mask, which has to be scaled.
    for (const bool painted : {true, false}) {
        const QString file =
            path(painted ? QStringLiteral("full-mask.png") : QStringLiteral("black-mask.png"));
        QImage mask(80, 60, QImage::Format_RGB32);
        mask.fill(Qt::black);
        // One pixel with a green of 1 is the least that can be painted, and it must still count.
        // Its grey by qGray() is 16 / 32, which rounds down to 0, so a test on that grey would
        // take the mask for black.
        if (painted)
            mask.setPixel(70, 50, qRgb(0, 1, 0));
        QVERIFY(QFile::exists(file) || mask.save(file));
        options.replaceInStrings(painted ? QStringLiteral("FULLMASK") : QStringLiteral("BLACKMASK"),
                                 file);
    }
    // This has to come last. replaceInStrings() also replaces parts of a string, and "MASK" is the
    // end of both "FULLMASK" and "BLACKMASK": done first, it would leave "FULL" followed by the
    // wrong path.
    options.replaceInStrings(QStringLiteral("MASK"), m_mask);
    // The row's name is part of the path, so each row writes to a place of its own and cannot read
    // another's result.
    const QString folder = path(QStringLiteral("people-%1").arg(QTest::currentDataTag()));
    // In a batch the program names the output itself: the photo's base name with "-blurred" added,
    // inside the given folder. For a single photo the test chooses the name.
    const QString out = batch ? QDir(folder).filePath(QStringLiteral("people-blurred.jpg"))
                              : folder + QStringLiteral(".jpg");
    const QStringList arguments =
        (batch ? QStringList{photo, "--output-dir", folder} : QStringList{photo, out}) + options;
    const RenderRun run = render(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
    image->readMetadata();
    const Exiv2::XmpData &xmp = image->xmpData();
    QCOMPARE(xmp.findKey(Exiv2::XmpKey("Xmp.iptcExt.PersonInImage")) != xmp.end(), kept);
    QCOMPARE(exifMake(out), QStringLiteral("Kestrel"));
    // The notice has to appear exactly when the names were left out: a missing notice fails as
    // much as one printed when they were kept. The camera make stays in either case.
    QCOMPARE(run.err.contains(QLatin1String("face regions")), !kept);
}

void TestRender::writesOverItsInput()
{
    const QString photo = path(QStringLiteral("overwrite.jpg"));
    // Works on a copy, because the run replaces its input and the shared photo is needed unchanged
    // by other tests.
    QVERIFY(QFile::copy(m_photo, photo));
    const QByteArray before = fileHash(photo);
    const RenderRun run = render({photo, photo, "--mask", m_mask});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // Shows that the file was really replaced. The checks after it then show that the pixels and
    // the metadata of the old file were both read before it was overwritten.
    QVERIFY(fileHash(photo) != before);
    const QImage shown = readShown(photo);
    QCOMPARE(shown.size(), QSize(400, 300));
    QVERIFY(TestPhotos::looksUpright(shown));
    QCOMPARE(exifMake(photo), QStringLiteral("Kestrel"));
}

void TestRender::transparentMaskPartsStaySharp()
{
    // White but fully transparent: flattened onto black, it weighs nothing.
    QImage clear(50, 50, QImage::Format_ARGB32);
    // The colour under the transparency is white on purpose. A renderer that just dropped the
    // alpha channel would see a fully painted mask and blur the whole photo.
    clear.fill(qRgba(255, 255, 255, 0));
    const QString mask = path(QStringLiteral("clear-mask.png"));
    QVERIFY(clear.save(mask));
    const QString output = path(QStringLiteral("clear.png"));
    const RenderRun run = render({m_photo, output, "--mask", mask, "--blur", "100"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QImageReader source(m_photo);
    source.setAutoTransform(true);
    QCOMPARE(readShown(output), source.read().convertToFormat(QImage::Format_RGB32));
}

void TestRender::pipelineRendersWithoutWriting()
{
    // What sharing asks for: the rendering, and no file.
    auto settings = std::make_shared<CoreFilterObject>();
    // Calls the pipeline without the command line, so the values that the option parser would fill
    // in have to be set here.
    settings->setBlurAmount(100.0f);
    settings->setVignetteAmount(0.0f); // the record's own default is 1
    ExportPipeline::Request request;
    request.imageUrl = m_photo;
    request.maskImage = leftHalfMask(QSize(40, 30));
    request.settings = settings;
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    QList<ExportPipeline::Stage> stages;
    const ExportPipeline::Outcome outcome =
        ExportPipeline::run(request, [&stages](ExportPipeline::Stage stage) { stages << stage; });
    QCOMPARE(outcome.image.size(), QSize(400, 300));
    QVERIFY(!outcome.written);
    // The stages are compared in order. The request names no output file, so the list ends with
    // the blending and holds no stage for writing.
    QCOMPARE(stages, (QList<ExportPipeline::Stage>{ExportPipeline::Stage::Reading,
                                                   ExportPipeline::Stage::Blurring,
                                                   ExportPipeline::Stage::Blending}));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);

    // The same request with a photo that does not exist. The failure comes back in the outcome, as
    // a null image, a reason that can be queried and a message for the user. The stage callback
    // may be left out.
    request.imageUrl = path(QStringLiteral("missing.jpg"));
    const ExportPipeline::Outcome missing = ExportPipeline::run(request);
    QVERIFY(missing.image.isNull());
    QVERIFY(missing.photoUnreadable());
    QVERIFY(!missing.problem.message.isEmpty());
}

void TestRender::largePhotosReportProgress()
{
    // 5200 x 4000 = 20.8 MP, just above the threshold; flat colour keeps it quick.
    const QString photo = path(QStringLiteral("large.jpg"));
    QImage pixels(5200, 4000, QImage::Format_RGB32);
    pixels.fill(qRgb(90, 120, 150));
    QVERIFY(TestPhotos::writeJpeg(photo, pixels, {}, 60));
    // Frees the picture's 5200 * 4000 * 4 bytes, about 83 MB, before the renderer loads its own
    // copy.
    pixels = QImage();
    const QString output = path(QStringLiteral("large-out.jpg"));
    const RenderRun run = render({photo, output, "--quality", "0.5"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("large.jpg (20.8 MP): reading")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("(20.8 MP): writing")), qPrintable(run.err));
    QCOMPARE(QImageReader(output).size(), QSize(5200, 4000));
    // Removes the two large files at once instead of keeping them until the folder goes. If a
    // check above fails, this line is not reached and the temporary folder's own cleanup removes
    // them.
    QFile::remove(photo);
    QFile::remove(output);
}

QTEST_GUILESS_MAIN(TestRender)
#include "tst_render.moc"
