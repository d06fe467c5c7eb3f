/*
 * Checks the colours of CMYK pictures on the way in and of wide-gamut photos on the way out. The
 * helpers build JPEG and TIFF files from one set of inks, ImageSource or ExportPipeline handles
 * the input, and the result is compared in CIELAB with a reference that LittleCMS computes in
 * double precision. Pictures are compared pixel by pixel in row order, so both sides must have the
 * same size. Files without a profile and files with damaged data are checked by their warnings,
 * problems and a few pixels instead.
 */
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <lcms2.h>
#include <vector>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include <tiffio.h>

namespace {

const char *const kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Inks over a `size` picture: cyan, magenta and yellow ramps across, black down, stored as
// Adobe's writers store them (inverted, with their APP14 marker).
std::vector<uchar> inks(QSize size)
{
    std::vector<uchar> cmyk(size_t(size.width() * size.height() * 4));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            uchar *p = &cmyk[size_t((y * size.width() + x) * 4)];
            // 255 means no ink here. In a picture 90 wide, cyan goes from 255 at x = 0 to 3 at x =
            // 89 and yellow the other way, while magenta starts its ramp again at x = 30 and x =
            // 60. Black falls from 255 to 60 over 40 rows, so its ink stays below 200 of 255 and
            // the other inks still show.
            p[0] = uchar(255 - 255 * x / size.width());
            p[1] = uchar(255 - 255 * ((x * 3) % size.width()) / size.width());
            p[2] = uchar(255 - 255 * (size.width() - 1 - x) / size.width());
            p[3] = uchar(255 - 200 * y / size.height());
        }
    return cmyk;
}

// An empty `icc` leaves the file without a profile. With CMYK input libjpeg stores the four
// components unconverted and writes the Adobe marker by itself.
QByteArray cmykJpeg(QSize size, const QByteArray &icc)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The profile's markers belong between the start of compression and the first row.
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(icc.constData()),
                               unsigned(icc.size()));
    std::vector<uchar> cmyk = inks(size);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &cmyk[size_t(info.next_scanline) * size_t(size.width()) * 4];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// The inks as a decoder gives them back, for the reference.
std::vector<uchar> decodedInks(const QByteArray &jpeg, QSize size)
{
    // Reading the inks back puts the JPEG's own losses into the reference too, so that they do not
    // count as colour errors. The values stay inverted. `size` must be the JPEG's size, as the
    // buffer is made from it.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    std::vector<uchar> cmyk(size_t(size.width() * size.height() * 4));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &cmyk[size_t(info.output_scanline) * size_t(size.width()) * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return cmyk;
}

// How a CMYK TIFF is laid out: its depth, planes, tiles and a fifth sample.
struct TiffLayout
{
    int bits = 8;
    bool planes = false;
    // Tiles of 16 x 16 with deflate; otherwise rows with LZW.
    bool tiles = false;
    uint16_t extra = 0xFFFF; // the fifth sample's kind (EXTRASAMPLE_*), none when 0xFFFF
};

// A fifth sample: opaque at the left, fading to clear at the right.
int fifthSample(int x, int width, int top)
{
    // Runs from `top` to about half of it: at 8 bits and 90 wide, from 255 to 129. Staying well
    // above zero lets premultiplied inks be divided back with little loss.
    return top - top * x / (2 * width);
}

// The same inks as a TIFF stores them (full ink at the top), at 16 bits with low bits of their
// own, with the profile embedded when there is one.
std::vector<quint16> tiffInks(QSize size, int bits)
{
    // Undoes the inversion, so 255 from inks() becomes 0. At 16 bits an ink of 100 becomes 25700
    // plus an amount from 0 to 186 that depends on the index; full ink would pass 65535 and is
    // capped.
    const std::vector<uchar> adobe = inks(size);
    std::vector<quint16> stored(adobe.size());
    for (size_t i = 0; i < adobe.size(); ++i)
        stored[i] = bits == 8 ? quint16(255 - adobe[i])
                              : quint16(std::min(65535, (255 - adobe[i]) * 257 + int(i % 7) * 31));
    return stored;
}

// Lays out the whole picture in `all` first, then cuts it into rows or tiles, with the samples
// together or one plane at a time. libtiff writes to a temporary file, which is read back before
// its folder is removed.
QByteArray cmykTiff(QSize size, const QByteArray &icc, const TiffLayout &layout = {})
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("print.tif")).toLocal8Bit();
    TIFF *tif = TIFFOpen(path.constData(), "w");
    const int samples = layout.extra == 0xFFFF ? 4 : 5;
    const int bytes = layout.bits / 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 layout.tiles ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW);
    if (samples == 5) {
        const uint16_t kind = layout.extra;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    const int top = layout.bits == 8 ? 255 : 65535;
    const std::vector<quint16> four = tiffInks(size, layout.bits);
    // Every sample of the picture, side by side, in the file's depth.
    std::vector<uchar> all(size_t(size.width() * size.height() * samples * bytes));
    // `at` counts samples, not bytes. 16-bit words are stored in the machine's own order, which is
    // what libtiff expects from its caller.
    const auto put = [&](size_t at, int value) {
        if (bytes == 1) {
            all[at] = uchar(value);
        } else {
            const quint16 word = quint16(value);
            std::memcpy(&all[at * 2], &word, 2);
        }
    };
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const size_t pixel = size_t(y * size.width() + x);
            const int fifth = fifthSample(x, size.width(), top);
            for (int c = 0; c < 4; ++c) {
                // Associated alpha means inks already multiplied by the fifth sample, with
                // rounding: ink 200 under 129 of 255 is stored as 101. The product of two 16-bit
                // values can exceed an int, hence qint64.
                int ink = four[pixel * 4 + size_t(c)];
                if (layout.extra == EXTRASAMPLE_ASSOCALPHA)
                    ink = int((qint64(ink) * fifth + top / 2) / top);
                put(pixel * size_t(samples) + size_t(c), ink);
            }
            if (samples == 5)
                put(pixel * size_t(samples) + 4, fifth);
        }
    // One plane's samples or all of them, for the rectangle at (x0, y0) of w x h.
    const auto gather = [&](int x0, int y0, int w, int h, int plane) {
        std::vector<uchar> out;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                for (int s = 0; s < samples; ++s) {
                    if (plane >= 0 && s != plane)
                        continue;
                    // Without this test an x past the right edge would pick up pixels of the next
                    // row. The overhang is filled with zeros, so that a tile has its full number
                    // of bytes.
                    const bool inside = x < size.width() && y < size.height();
                    const size_t at = (size_t(y * size.width() + x) * size_t(samples) + size_t(s)) *
                                      size_t(bytes);
                    for (int b = 0; b < bytes; ++b)
                        out.push_back(inside ? all[at + size_t(b)] : 0);
                }
        return out;
    };
    const int planeCount = layout.planes ? samples : 1;
    if (layout.tiles) {
        // At 90 x 40 this makes 6 x 3 tiles per plane; those starting at x = 80 hold 10 real
        // columns and those at y = 32 hold 8 real rows.
        const int tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        for (int p = 0; p < planeCount; ++p)
            for (int y = 0; y < size.height(); y += tile)
                for (int x = 0; x < size.width(); x += tile) {
                    std::vector<uchar> block = gather(x, y, tile, tile, layout.planes ? p : -1);
                    TIFFWriteTile(tif, block.data(), uint32_t(x), uint32_t(y), 0, uint16_t(p));
                }
    } else {
        // A plane is finished before the next begins, since the rows of a compressed strip have to
        // be written in order.
        for (int p = 0; p < planeCount; ++p)
            for (int y = 0; y < size.height(); ++y) {
                std::vector<uchar> row = gather(0, y, size.width(), 1, layout.planes ? p : -1);
                TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(p));
            }
    }
    // The directory goes to disk here, behind the pixel data; cmykDamagedIsRefused() counts on
    // that order.
    TIFFClose(tif);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CIELAB of every pixel through a double-precision LittleCMS transform from `profile`: `values`
// in its colour space's double form (RGB 0..1, inks 0..100).
std::vector<cmsCIELab> labOf(cmsHPROFILE profile, cmsUInt32Number format,
                             const std::vector<double> &values, size_t channels)
{
    // `format` must fit both `profile` and `channels`: the transform steps through `values` by the
    // format, while the number of pixels is the count of values divided by `channels`, so 14400
    // inks give 3600 colours.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    std::vector<cmsCIELab> result(values.size() / channels);
    if (transform)
        cmsDoTransform(transform, values.data(), result.data(), cmsUInt32Number(result.size()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    return result;
}

// Red, green and blue of every pixel at the image's own depth, alpha left out.
std::vector<double> rgbValues(const QImage &image)
{
    // RGBA64 is not premultiplied, so leaving alpha out does not darken the colours. It holds
    // 8-bit images exactly: 230 becomes 59110, and 59110 / 65535 equals 230 / 255.
    const QImage rgb = image.convertToFormat(QImage::Format_RGBA64);
    std::vector<double> values;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgba64 *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            for (const quint16 v : {line[x].red(), line[x].green(), line[x].blue()})
                values.push_back(v / 65535.0);
    }
    return values;
}

// Takes the pixel numbers as sRGB whatever colour space the image is tagged with. The export test
// uses this to see an Adobe RGB photo as if its profile were ignored.
std::vector<cmsCIELab> labOfSrgb(const QImage &image)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    std::vector<cmsCIELab> lab = labOf(srgb, TYPE_RGB_DBL, rgbValues(image), 3);
    cmsCloseProfile(srgb);
    return lab;
}

// Two points of the sorted differences, the middle and the 95th percentile, so that a few outlying
// pixels do not decide the result.
struct Difference
{
    double median = 0;
    double p95 = 0;
};

// The lists must not be empty and must have the same length, as pixels are matched by index. With
// 3600 pixels the median is d[1800] and p95 is d[3420].
Difference deltaE2000(const std::vector<cmsCIELab> &a, const std::vector<cmsCIELab> &b)
{
    std::vector<double> d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1);
    std::sort(d.begin(), d.end());
    return {d[d.size() / 2], d[d.size() * 95 / 100]};
}

QByteArray adobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// Sixteen patches of strong colours, which an unconverted copy shows far off.
QImage patches()
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The low three bits of the patch number switch red, green and blue to a high value:
            // patch 5 is (230, 55, 200), while patch 8, with none of them set, is (84, 70, 97).
            const int i = (y / 16) * 4 + x / 16;
            image.setPixel(
                x, y,
                qRgb(i & 1 ? 230 : 20 + i * 8, i & 2 ? 210 : 30 + i * 5, i & 4 ? 200 : 25 + i * 9));
        }
    return image;
}

} // namespace

// Qt Test runs a slot once for each row that its _data partner adds, so a new case is a new row
// there.
class TestColour : public QObject
{
    Q_OBJECT

private slots:
    void cmykThroughItsProfile_data();
    void cmykThroughItsProfile();
    void cmykWithoutAProfileWarns_data();
    void cmykWithoutAProfileWarns();
    void cmykDamagedIsRefused_data();
    void cmykDamagedIsRefused();
    void wideGamutIntoFormatsWithoutProfile_data();
    void wideGamutIntoFormatsWithoutProfile();
};

// The last column is the format expected from the decoder: 16-bit files give 64-bit pixels, and a
// fifth sample gives a format with alpha only when it is declared as alpha.
void TestColour::cmykThroughItsProfile_data()
{
    QTest::addColumn<bool>("tiff");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("planes");
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QImage::Format>("format");
    const int none = 0xFFFF;
    QTest::newRow("JPEG") << false << 8 << false << false << none << QImage::Format_RGB32;
    QTest::newRow("TIFF") << true << 8 << false << false << none << QImage::Format_RGB32;
    QTest::newRow("TIFF 16-bit") << true << 16 << false << false << none << QImage::Format_RGBX64;
    QTest::newRow("TIFF in planes") << true << 8 << true << false << none << QImage::Format_RGB32;
    QTest::newRow("TIFF in tiles") << true << 8 << false << true << none << QImage::Format_RGB32;
    QTest::newRow("TIFF 16-bit, planes in tiles")
        << true << 16 << true << true << none << QImage::Format_RGBX64;
    QTest::newRow("TIFF with alpha")
        << true << 8 << false << false << int(EXTRASAMPLE_UNASSALPHA) << QImage::Format_ARGB32;
    QTest::newRow("TIFF 16-bit, premultiplied alpha in planes")
        << true << 16 << true << false << int(EXTRASAMPLE_ASSOCALPHA) << QImage::Format_RGBA64;
    QTest::newRow("TIFF with a fifth ink in tiles")
        << true << 8 << false << true << int(EXTRASAMPLE_UNSPECIFIED) << QImage::Format_RGB32;
}

// Compares the decoded picture with the same inks put through the same profile by LittleCMS. It is
// skipped where that profile is not installed, as the expected colours rest on it.
void TestColour::cmykThroughItsProfile()
{
    QFETCH(bool, tiff);
    QFETCH(int, bits);
    QFETCH(bool, planes);
    QFETCH(bool, tiles);
    QFETCH(int, extra);
    QFETCH(QImage::Format, format);
    const QByteArray icc = readFile(QString::fromLatin1(kCmykProfile));
    if (icc.isEmpty())
        QSKIP("no CMYK profile installed (libgs-common)");
    // Not a multiple of the tiles' 16, so that the last tiles stick out.
    const QSize size(90, 40);
    const TiffLayout layout{bits, planes, tiles, uint16_t(extra)};
    const QByteArray file = tiff ? cmykTiff(size, icc, layout) : cmykJpeg(size, icc);
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("print"), &problem);
    QVERIFY2(source, qPrintable(problem.message));
    // What the budget counted is what comes out.
    QCOMPARE(source->decodedFormat(), format);
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.format(), format);
    // A four-ink profile has no place for a fifth ink, so the decoder has to say that it dropped
    // it; the other layouts must decode without a warning.
    if (extra == EXTRASAMPLE_UNSPECIFIED) {
        QCOMPARE(decoded.warnings.size(), 1);
        QVERIFY2(decoded.warnings.first().contains(QStringLiteral("left out")),
                 qPrintable(decoded.warnings.first()));
    } else {
        QVERIFY2(decoded.warnings.isEmpty(), qPrintable(decoded.warnings.join('\n')));
    }
    // Compared at 8 bits whatever the depth: at x = 45 of 90 the 16-bit sample is 49152, which
    // rounds to an alpha of 191.
    if (extra == EXTRASAMPLE_UNASSALPHA || extra == EXTRASAMPLE_ASSOCALPHA) {
        const QImage deep = decoded.image.convertToFormat(QImage::Format_RGBA64);
        const int top = bits == 8 ? 255 : 65535;
        for (const int x : {0, size.width() / 2, size.width() - 1})
            QCOMPARE(deep.pixelColor(x, size.height() / 2).alpha(),
                     qRound(fifthSample(x, size.width(), top) * 255.0 / top));
    }

    // The inks as stored: what the JPEG's decoder gives back (inverted), the TIFF's own.
    std::vector<double> ink;
    // LittleCMS takes inks as percentages in its double form, so a JPEG value of 3 is about 98.8
    // percent ink. The TIFF reference uses the inks before premultiplication: with associated
    // alpha, the decoder must divide the alpha out again to match.
    if (tiff) {
        for (const quint16 v : tiffInks(size, bits))
            ink.push_back(v * 100.0 / (bits == 8 ? 255 : 65535));
    } else {
        for (const uchar v : decodedInks(file, size))
            ink.push_back((255 - v) * 100.0 / 255);
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    const std::vector<cmsCIELab> reference = labOf(profile, TYPE_CMYK_DBL, ink, 4);
    cmsCloseProfile(profile);
    const Difference d = deltaE2000(labOfSrgb(decoded.image), reference);
    QVERIFY2(d.median <= 1.0 && d.p95 <= 1.0,
             qPrintable(QStringLiteral("median %1, p95 %2").arg(d.median).arg(d.p95)));
}

void TestColour::cmykWithoutAProfileWarns_data()
{
    QTest::addColumn<bool>("tiff");
    QTest::newRow("JPEG") << false;
    QTest::newRow("TIFF 16-bit in tiles") << true;
}

void TestColour::cmykWithoutAProfileWarns()
{
    QFETCH(bool, tiff);
    const QSize size(32, 16);
    const QByteArray file =
        tiff ? cmykTiff(size, {}, TiffLayout{16, false, true}) : cmykJpeg(size, {});
    const auto source = ImageSource::fromBytes(file, QStringLiteral("print"));
    QVERIFY(source);
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY(!decoded.image.isNull());
    QCOMPARE(decoded.warnings.size(), 1);
    QVERIFY2(decoded.warnings.first().contains(QStringLiteral("without a colour profile")),
             qPrintable(decoded.warnings.first()));
    // Only yellow ink at the top left; cyan and black at the bottom right.
    const QColor yellow = decoded.image.pixelColor(0, 0);
    // At (0, 0) yellow ink is 247 of 255 and the other three are zero.
    QVERIFY(yellow.red() > 230 && yellow.green() > 230 && yellow.blue() < 30);
    // At (31, 15) cyan is 247, magenta 231 and black 187 of 255, with no yellow, so what light is
    // left leans to blue.
    const QColor dark = decoded.image.pixelColor(31, 15);
    QVERIFY(dark.red() < 40 && dark.blue() > dark.red());
}

void TestColour::cmykDamagedIsRefused_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("planes");
    QTest::addColumn<bool>("tiles");
    QTest::newRow("strips") << 8 << false << false;
    QTest::newRow("16-bit planes in strips") << 16 << true << false;
    QTest::newRow("tiles") << 8 << false << true;
    QTest::newRow("16-bit planes in tiles") << 16 << true << true;
}

// Compressed data overwritten in the middle: refused with the row or tiles that cannot be
// read, never a picture with made-up colours.
void TestColour::cmykDamagedIsRefused()
{
    QFETCH(int, bits);
    QFETCH(bool, planes);
    QFETCH(bool, tiles);
    // The loop below overwrites the second quarter of the file. With no profile embedded, the test
    // does not depend on one being installed.
    QByteArray file = cmykTiff(QSize(90, 40), {}, TiffLayout{bits, planes, tiles});
    // The pixels come first; the directory at the end stays whole.
    for (qsizetype i = file.size() / 4; i < file.size() / 2; ++i)
        file[i] = char(0xFF ^ (i * 7));
    // Opening has to succeed, because the directory is intact; the damage shows only when decode()
    // reads the pixels.
    const auto source = ImageSource::fromBytes(file, QStringLiteral("print.tif"));
    QVERIFY(source);
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(decoded.image.isNull(), qPrintable(decoded.warnings.join('\n')));
    QCOMPARE(decoded.problem.kind, ImageProblem::Kind::Damaged);
    QVERIFY2(decoded.problem.message.contains(QStringLiteral("cannot be read")),
             qPrintable(decoded.problem.message));
}

void TestColour::wideGamutIntoFormatsWithoutProfile_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("masked");
    QTest::newRow("BMP") << "bmp" << false;
    QTest::newRow("GIF") << "gif" << false;
    QTest::newRow("BMP with a mask") << "bmp" << true;
}

// A file without a profile is read as sRGB: an Adobe RGB photo's colours are converted into
// it rather than written as they are.
void TestColour::wideGamutIntoFormatsWithoutProfile()
{
    QFETCH(QString, extension);
    QFETCH(bool, masked);
    QTemporaryDir dir;
    const QByteArray icc = adobeRgbProfile();
    // Sixteen patches fit easily into a GIF palette of 256, so the palette need not cost any
    // accuracy.
    QImage photo = patches();
    // This only tags the image; the pixel numbers stay as they are. Saving as PNG embeds the
    // profile.
    photo.setColorSpace(QColorSpace::fromIccProfile(icc));
    const QString input = dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(photo.save(input));
    const std::shared_ptr<PhotoFile> file = PhotoFile::initWithFileUrl(input);
    QVERIFY(file);
    ExportPipeline::Request request;
    request.imageUrl = input;
    request.settings = SliderTable::recordAtStart();
    if (masked) {
        // Nothing painted: the composition's road, the photo's colours.
        request.maskImage = QImage(photo.size(), QImage::Format_RGB32);
        request.maskImage.fill(Qt::black);
    }
    request.writing = ExportPipeline::writingContext(*file, {extension}, extension, 1.0f);
    request.outputPath = dir.filePath(QStringLiteral("out.") + extension);
    request.keepRendering = false;
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    const QImage written(request.outputPath);
    QCOMPARE(written.size(), photo.size());

    // What sRGB shows of the photo's colours: converted in double precision, clipped.
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSrgb = cmsCreateTransform(profile, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const std::vector<double> values = rgbValues(photo);
    std::vector<double> shown(values.size());
    // Adobe RGB colours outside sRGB can come out below 0 or above 1 in doubles; the clamp that
    // follows brings them to the edge of what sRGB can hold.
    cmsDoTransform(toSrgb, values.data(), shown.data(), cmsUInt32Number(values.size() / 3));
    for (double &v : shown)
        v = std::clamp(v, 0.0, 1.0);
    cmsDeleteTransform(toSrgb);
    // `srgb` now serves as the source profile, so it is closed only after this call.
    const std::vector<cmsCIELab> reference = labOf(srgb, TYPE_RGB_DBL, shown, 3);
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
    // The photo written as it is would be far off.
    QVERIFY(deltaE2000(labOfSrgb(photo), reference).p95 > 3.0);
    // The check before this one shows that the patches can tell an unconverted copy apart; without
    // it, staying within 1 would prove little.
    const Difference d = deltaE2000(labOfSrgb(written), reference);
    QVERIFY2(d.median <= 1.0 && d.p95 <= 1.0,
             qPrintable(QStringLiteral("median %1, p95 %2").arg(d.median).arg(d.p95)));
}

QTEST_GUILESS_MAIN(TestColour)
#include "tst_colour.moc"
