// The five encoders checked against Qt's decoders: lossless formats give back the exact pixels
// (16-bit ones included), every format gives the same bytes on any number of threads, and the
// format-specific promises hold (one zlib stream, the TIFF predictor, GIF's palette and
// transparency, JPEG's chroma resolution, 8-bit rounding).
#include "imagefiles/BmpEncoder.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/ImageOrientation.h"
#include "imagefiles/JpegEncoder.h"
#include "imagefiles/PixelRowSource.h"
#include "imagefiles/PngEncoder.h"
#include "imagefiles/TiffEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QRgba64>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <libimagequant.h>
#include <thread>
#include <tiffio.h>
#include <zlib.h>

namespace {

// Encodes synthetic pictures and checks the bytes by decoding them with Qt, by reading their
// structure with zlib, libtiff and libjpeg, or by comparing two ways of making the same file. The
// helpers up here make repeatable content, measure the error and stand in for a file written at
// offsets. The tests of strips and bands share one pattern: the one-call encoder gives the
// reference, then a store or stream is fed the same rows in pieces, out of order or from several
// threads, and has to end with identical bytes.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // No format is named, so the reader recognises it from the content, and it opens the buffer
    // itself. Bytes it can't read give a null image, which callers have to check.
    QImageReader reader(&buffer);
    return reader.read();
}

// Photo-like content: gradients, grain and a few hard edges, with a 16-bit or alpha variant.
QImage photo(QSize size, QImage::Format format, quint32 seed = 7)
{
    // Drawn at 16 bits whatever the format asked for, and converted once at the end, so that
    // pictures of one size and seed show the same scene at different depths.
    QImage image(size, QImage::Format_RGBA64);
    const bool alpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step that wraps at 32 bits. The same seed gives the same
            // picture on each run, which the byte comparisons between separately made files rely
            // on.
            state = state * 1664525u + 1013904223u;
            // The top ten bits, 0 to 1023, become -512 to 511; times 8 below, the grain moves a
            // sample by -4096 to 4088, about 16 levels of 8 bits either way. One grain serves the
            // three colours, so it is grey.
            const int grain = int(state >> 22) - 512;
            const auto channel = [&](int base) {
                return quint16(std::clamp(base + grain * 8, 0, 65535));
            };
            // The divisor is held at 1 or more for pictures one pixel wide or high. 65535 * x has
            // to fit an int, which bounds the sides to 32769 pixels.
            const int r = 65535 * x / std::max(1, size.width() - 1);
            const int g = 65535 * y / std::max(1, size.height() - 1);
            // Cells of 7 by 5 pixels, one bright cell in three along a row, give the hard edges: x
            // = 0 on the top row gives 52000, x = 7 gives 9000.
            const int b = (x / 7 + y / 5) % 3 == 0 ? 52000 : 9000;
            const quint16 a = alpha ? quint16((state >> 8) & 0xffff) : 65535;
            line[x] = QRgba64::fromRgba64(channel(r), channel(g), channel(b), a);
        }
    }
    // Already in the format asked for; the conversion below is for the others, and it is there
    // that premultiplied formats get their multiplied samples.
    if (format == QImage::Format_RGBA64)
        return image;
    return image.convertToFormat(format);
}

// Peak signal-to-noise ratio in decibels, over the three colours at 8 bits with alpha left out.
// The loops run over the first picture's size, so the second must be at least as large; callers
// compare the sizes or pass results of the same size.
double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    // Identical pictures would divide by zero, so they get a fixed 99. An error of one level in
    // each sample gives a mean square of 1 and 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A failure is logged with the encoder's message and comes back as empty bytes, so the caller's
// own check on the bytes or the decoded image is what fails the test. The quality is fixed at 0.9,
// which for JPEG lies on the full-chroma side.
QByteArray encodeWith(ImageFileFormat format, const QImage &image, int threads)
{
    QString error;
    const QByteArray bytes = ImageEncoder::encode(image, format, 0.9f, &error, threads);
    if (bytes.isEmpty())
        qWarning("%s", qPrintable(error));
    return bytes;
}

// The pixels a lossless 8-bit format must give back: straight alpha, or none.
QImage expected8(const QImage &source)
{
    // Converting both sides of a comparison through here removes differences of storage, such as
    // an indexed or grey source against an RGB file, and leaves the pixel values to be compared.
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB32);
}

// The 64-bit integer layouts count as deep. Grayscale16 and the floating-point layouts don't, so a
// source of those kinds would take the 8-bit branch of the lossless test.
bool deepFormat(QImage::Format format)
{
    return format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
           format == QImage::Format_RGBA64_Premultiplied;
}

// Sampling factors of the first two components. Zeros mean that the header could not be read, and
// the chroma pair also stays zero for a picture of one component.
struct JpegHeader
{
    int components = 0;
    int lumaH = 0, lumaV = 0, chromaH = 0, chromaV = 0;
};

// What libjpeg's error handler needs in order to leave the library by a jump. The library knows
// just the address of base, so base has to stay the first member for the cast back to the whole
// struct to hold.
struct JpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Reads the header without decoding pixels. An error inside libjpeg ends in the default
// JpegHeader, whose zeros fail the comparisons in the test.
JpegHeader readJpegHeader(const QByteArray &bytes)
{
    JpegHeader header;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    // The library's own error_exit ends the process, which would take the whole test run with it.
    // A handler must not return either, hence the jump.
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors *>(common->err)->jump, 1);
    };
    // Set before the first call that may raise an error, since the handler jumps to this point.
    // The second arrival, with a non-zero value, frees the decoder and gives up.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return header;
    }
    jpeg_create_decompress(&info);
    // The decoder reads straight from the array's memory, so bytes has to stay alive and unchanged
    // until the decoder is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // TRUE asks for an image: a stream that holds tables alone is an error and takes the jump
    // above.
    jpeg_read_header(&info, TRUE);
    header.components = info.num_components;
    header.lumaH = info.comp_info[0].h_samp_factor;
    header.lumaV = info.comp_info[0].v_samp_factor;
    if (info.num_components > 1) {
        header.chromaH = info.comp_info[1].h_samp_factor;
        header.chromaV = info.comp_info[1].v_samp_factor;
    }
    jpeg_destroy_decompress(&info);
    return header;
}

// The concatenated IDAT data of a PNG.
QByteArray pngImageData(const QByteArray &png)
{
    QByteArray data;
    // Skips the eight-byte signature; from here on the position always stands at the start of a
    // chunk.
    qsizetype at = 8;
    // A chunk takes at least 12 bytes: length, type and checksum of four each. A shorter remainder
    // ends the walk.
    while (at + 12 <= png.size()) {
        // The length is big-endian and counts the data alone, so the step to the next chunk adds
        // the 12 bytes around it: a chunk of 100 bytes of data moves the position by 112. The
        // checksums are not verified here.
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, length);
        at += 12 + length;
    }
    return data;
}

// The image through libimagequant alone: palette from every pixel, its own dithered remap.
QImage fullQuantiserRemap(const QImage &image)
{
    // RGBA8888 has its bytes in the order the quantiser reads on any machine. The quantiser keeps
    // a pointer to these pixels instead of copying them, so this image must outlive input.
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    liq_attr *attr = liq_attr_create();
    liq_image *input = liq_image_create_rgba(attr, rgba.bits(), rgba.width(), rgba.height(), 0);
    liq_result *result = nullptr;
    QImage out;
    // A failed quantisation leaves out null; the two objects made before it are freed on either
    // path.
    if (liq_image_quantize(input, attr, &result) == LIQ_OK) {
        liq_set_dithering_level(result, 1.0f);
        QImage indexed(rgba.size(), QImage::Format_Indexed8);
        // The quantiser writes rows without gaps, while the scan lines of an Indexed8 image are
        // padded to four bytes. At a width of 5 a row is 5 bytes here and 8 in the image, so the
        // rows are copied over one by one further down.
        std::vector<uchar> pixels(size_t(rgba.width()) * size_t(rgba.height()));
        liq_write_remapped_image(result, input, pixels.data(), pixels.size());
        // Fetched after the remapping, because libimagequant may still refine the palette while it
        // remaps; a table taken earlier might not match the indices.
        const liq_palette *palette = liq_get_palette(result);
        QList<QRgb> table;
        for (unsigned i = 0; i < palette->count; ++i)
            table << qRgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b);
        indexed.setColorTable(table);
        for (int y = 0; y < indexed.height(); ++y)
            std::memcpy(indexed.scanLine(y), pixels.data() + size_t(y) * size_t(indexed.width()),
                        size_t(indexed.width()));
        out = indexed;
        liq_result_destroy(result);
    }
    liq_image_destroy(input);
    liq_attr_destroy(attr);
    return out;
}

// A file written at offsets, as a staged file is.
struct StreamedFile
{
    // The file so far. Bytes that no write has reached yet are zero.
    QByteArray bytes;
    // The longest single write seen, which the tests use as the measure of one strip when they
    // bound what a store may hold back.
    size_t largestWrite = 0;

    // The function returned points at this object, so the object has to stay where it is for as
    // long as a stream may write through it.
    std::function<bool(qint64, const void *, size_t)> writeAt()
    {
        return [this](qint64 at, const void *data, size_t size) {
            // The file grows to the end of the write and never shrinks, so a piece may come before
            // those in front of it, and a write at a low offset can fill in a header afterwards.
            // On an empty file, 10 bytes at offset 100 give 110 bytes, the first 100 of them zero.
            if (at + qint64(size) > bytes.size())
                bytes.resize(at + qint64(size), '\0');
            std::memcpy(bytes.data() + at, data, size);
            largestWrite = std::max(largestWrite, size);
            return true;
        };
    }
};

// 1, 0, 3, 2, ...: each strip but the last of an odd count made after the one behind it.
std::vector<int> pairsSwapped(int strips)
{
    std::vector<int> order;
    // Two strips a step: five strips give 1, 0, 3, 2, 4. With an odd count the last has no partner
    // and comes in its own place, and a single strip gives just 0.
    for (int strip = 0; strip < strips; strip += 2) {
        if (strip + 1 < strips)
            order.push_back(strip + 1);
        order.push_back(strip);
    }
    return order;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot whose name ends in _data first
// fills the table of rows for the slot it is named after. A QVERIFY or QCOMPARE that fails returns
// from the function it stands in, so resources are released before the checks where that matters.
class TestEncoders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void losslessFormatsGiveBackTheExactPixels_data();
    void losslessFormatsGiveBackTheExactPixels();
    void sameBytesWhateverTheThreadCount_data();
    void sameBytesWhateverTheThreadCount();

    void pngStripsFormOneValidZlibStream();
    void pngLevelsTradeSizeForTime();
    void tiffUsesLzwWithTheHorizontalPredictor();
    void tiffStripsMadeAheadAreTheSameFile_data();
    void tiffStripsMadeAheadAreTheSameFile();
    void pngStripsMadeAheadAreTheSameFile_data();
    void pngStripsMadeAheadAreTheSameFile();
    void iccProfileIsEmbedded_data();
    void iccProfileIsEmbedded();

    void turnedRowsAreThoseOfTheTurnedPicture_data();
    void turnedRowsAreThoseOfTheTurnedPicture();
    void threeBytePixelsReadAsTheirRgb32();
    void gifWithFewColoursIsExact_data();
    void gifWithFewColoursIsExact();
    void gifOfAPhotoIsAsCloseAsTheQuantisersOwnRemap_data();
    void gifOfAPhotoIsAsCloseAsTheQuantisersOwnRemap();
    void gifKeepsTransparency();

    void jpegChromaResolutionFollowsQuality_data();
    void jpegChromaResolutionFollowsQuality();
    void jpegWrittenInBandsIsTheSameFile_data();
    void jpegWrittenInBandsIsTheSameFile();
    void jpegPreparedOnOtherThreadsIsTheSameFile_data();
    void jpegPreparedOnOtherThreadsIsTheSameFile();
    void jpegStreamRefusesRowsItCannotPlace();
    void jpegOfEveryLayoutIsClose_data();
    void jpegOfEveryLayoutIsClose();
    void deepPicturesAreRoundedToEightBits_data();
    void deepPicturesAreRoundedToEightBits();
    void exportOfADeepPictureKeepsItsDepth_data();
    void exportOfADeepPictureKeepsItsDepth();
};

void TestEncoders::losslessFormatsGiveBackTheExactPixels_data()
{
    QTest::addColumn<ImageFileFormat>("format");
    QTest::addColumn<QImage>("source");
    QTest::addColumn<bool>("keepsDeep");

    // The layouts an encoder may be handed, followed by extreme shapes: a single pixel, a single
    // column and two very long rows. The twelve sources are crossed with the three formats below,
    // 36 rows in all.
    const struct
    {
        const char *name;
        QImage image;
    } sources[] = {
        {"RGB32", photo(QSize(301, 211), QImage::Format_RGB32)},
        {"ARGB32", photo(QSize(97, 64), QImage::Format_ARGB32)},
        {"ARGB32 premultiplied", photo(QSize(97, 64), QImage::Format_ARGB32_Premultiplied)},
        {"RGBX64", photo(QSize(123, 77), QImage::Format_RGBX64)},
        {"RGBA64", photo(QSize(123, 77), QImage::Format_RGBA64)},
        {"RGBA64 premultiplied", photo(QSize(64, 40), QImage::Format_RGBA64_Premultiplied)},
        {"grey", photo(QSize(80, 60), QImage::Format_Grayscale8)},
        {"indexed", photo(QSize(80, 60), QImage::Format_RGB32)
                        .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
        {"RGB888", photo(QSize(50, 31), QImage::Format_RGB888)},
        {"1 x 1", photo(QSize(1, 1), QImage::Format_RGB32)},
        {"1 x 500", photo(QSize(1, 500), QImage::Format_RGB32)},
        {"3000 x 2", photo(QSize(3000, 2), QImage::Format_ARGB32)},
    };
    // keepsDeep says whether a 16-bit source is expected back with 16 bits; BMP is written with 8.
    const struct
    {
        const char *name;
        ImageFileFormat format;
        bool keepsDeep;
    } formats[] = {{"PNG", ImageFileFormat::PNG, true},
                   {"TIFF", ImageFileFormat::TIFF, true},
                   {"BMP", ImageFileFormat::BMP, false}};
    for (const auto &f : formats)
        for (const auto &s : sources)
            QTest::addRow("%s %s", f.name, s.name) << f.format << s.image << f.keepsDeep;
}

void TestEncoders::losslessFormatsGiveBackTheExactPixels()
{
    QFETCH(ImageFileFormat, format);
    QFETCH(QImage, source);
    QFETCH(bool, keepsDeep);

    // A failed encoding arrives here as a null image, so one check covers the encoder and the
    // decoder.
    const QImage back = decode(encodeWith(format, source, 0));
    QVERIFY(!back.isNull());
    QCOMPARE(back.size(), source.size());
    // Three cases: 16 bits kept, which compares the full samples; an 8-bit source, which compares
    // 8-bit pixels; and a 16-bit source in an 8-bit file, where just the depth is looked at here
    // and the rounding is left to a test of its own.
    if (keepsDeep && deepFormat(source.format())) {
        QVERIFY2(deepFormat(back.format()), "16 bits per sample were not kept");
        const QImage::Format straight =
            source.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        // Both sides go to straight alpha first, since the reader may choose another 64-bit layout
        // than the source has. For a premultiplied source this also means comparing with the
        // straight values that conversion gives.
        QCOMPARE(back.convertToFormat(straight), source.convertToFormat(straight));
    } else if (!deepFormat(source.format())) {
        QCOMPARE(back.hasAlphaChannel(), source.hasAlphaChannel());
        if (back.format() == QImage::Format_ARGB32_Premultiplied) {
            // Qt's TIFF reader hands out premultiplied pixels, whatever the file holds.
            QCOMPARE(back, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        } else {
            QCOMPARE(expected8(back), expected8(source));
        }
        // Dividing by alpha and multiplying again has to arrive at the samples it started from, so
        // a premultiplied picture loses nothing by being stored with straight alpha.
        if (source.format() == QImage::Format_ARGB32_Premultiplied)
            QCOMPARE(back.convertToFormat(source.format()), source);
    } else {
        // 16-bit into an 8-bit format: each sample the nearest 8-bit level.
        QCOMPARE(back.depth(), 32);
    }
}

void TestEncoders::sameBytesWhateverTheThreadCount_data()
{
    // JPEG has no row here; its bands and threads are compared in tests of their own further down.
    QTest::addColumn<ImageFileFormat>("format");
    QTest::addColumn<QImage>("source");
    // Large enough for many strips, bands and a PNG dictionary carried across strips.
    const QImage rgb = photo(QSize(1500, 1200), QImage::Format_RGB32);
    // Eight bytes a pixel with alpha, to send the wide samples through the strips as well.
    const QImage deep = photo(QSize(700, 900), QImage::Format_RGBA64);
    QTest::newRow("PNG") << ImageFileFormat::PNG << rgb;
    QTest::newRow("PNG 16-bit") << ImageFileFormat::PNG << deep;
    QTest::newRow("TIFF") << ImageFileFormat::TIFF
                          << photo(QSize(2500, 2000), QImage::Format_RGB32);
    QTest::newRow("TIFF 16-bit") << ImageFileFormat::TIFF << deep;
    QTest::newRow("GIF") << ImageFileFormat::GIF << rgb;
    QTest::newRow("BMP") << ImageFileFormat::BMP << rgb;
}

void TestEncoders::sameBytesWhateverTheThreadCount()
{
    QFETCH(ImageFileFormat, format);
    QFETCH(QImage, source);
    // The file made on one thread is the reference. Where a strip begins and what it is compressed
    // against must not depend on the thread count, or these comparisons break.
    const QByteArray one = encodeWith(format, source, 1);
    QVERIFY(!one.isEmpty());
    QCOMPARE(encodeWith(format, source, 3), one);
    QCOMPARE(encodeWith(format, source, 0), one);
}

void TestEncoders::pngStripsFormOneValidZlibStream()
{
    const QImage source = photo(QSize(1200, 1000), QImage::Format_RGB32);
    const QByteArray png = PngEncoder::encode(source);
    const QByteArray stream = pngImageData(png);
    QVERIFY(stream.size() > 2);
    // The two header bytes of a zlib stream, read as one big-endian number, are a multiple of 31:
    // 0x789C is 30876, or 31 * 996.
    QCOMPARE(((uchar(stream[0]) << 8) | uchar(stream[1])) % 31, 0);

    // zlib checks the Adler-32 of the whole stream at its end.
    z_stream z{};
    QCOMPARE(inflateInit(&z), Z_OK);
    // One filter byte and three samples a pixel: 3601 bytes at this width of 1200.
    const qsizetype rowBytes = 1 + 3 * qsizetype(source.width());
    // One byte more than the picture needs, so that a stream with too much data shows up as a
    // wrong count instead of being cut at the right length.
    QByteArray raw(rowBytes * source.height() + 1, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(raw.data());
    z.avail_out = uInt(raw.size());
    // Input and output are both complete, so one call has to do it. Z_STREAM_END comes back only
    // if the last block is marked as last and the checksum agrees; a strip that ended the stream
    // early would leave input over or too few bytes.
    const int result = inflate(&z, Z_FINISH);
    // The count is taken and the state freed before the checks, as a failing check leaves the
    // function at once.
    const uLong produced = z.total_out;
    inflateEnd(&z);
    QCOMPARE(result, Z_STREAM_END);
    QCOMPARE(qsizetype(produced), rowBytes * source.height());
    // No input may be left: the image data ends where the zlib stream does.
    QCOMPARE(z.avail_in, 0u);

    // Each row carries its own filter; a photo uses more than one.
    QSet<int> filters;
    // The filter is the first byte of a row, so the rows are visited at steps of rowBytes.
    for (int y = 0; y < source.height(); ++y)
        filters.insert(uchar(raw[y * rowBytes]));
    QVERIFY(filters.size() > 1);
    // PNG defines the filter types 0 to 4, and a decoder rejects others.
    for (int filter : filters)
        QVERIFY(filter >= 0 && filter <= 4);
}

void TestEncoders::pngLevelsTradeSizeForTime()
{
    // The smooth enlargement by three makes neighbouring pixels resemble each other, which gives
    // the higher level repetition to find; raw grain would compress poorly at any level.
    const QImage source = photo(QSize(300, 200), QImage::Format_RGB32)
                              .scaled(900, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray fast = PngEncoder::encode(source, 0, nullptr, 1);
    const QByteArray small = PngEncoder::encode(source, 0, nullptr, 9);
    QVERIFY2(small.size() < fast.size(),
             qPrintable(QStringLiteral("%1 %2").arg(small.size()).arg(fast.size())));
    // The level may change the size of the file but not a single pixel.
    QCOMPARE(decode(fast), decode(small));
}

void TestEncoders::tiffUsesLzwWithTheHorizontalPredictor()
{
    // On smooth photo content the predictor is what brings LZW well under the raw size.
    const QImage smooth = photo(QSize(640, 480), QImage::Format_RGB32)
                              .scaled(1280, 960, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray small = TiffEncoder::encode(smooth);
    // Half of the raw 1280 * 960 * 3 = 3686400 bytes is the limit, so the file has to stay below
    // 1843200.
    QVERIFY2(small.size() * 2 < qsizetype(smooth.width()) * smooth.height() * 3,
             qPrintable(QString::number(small.size())));

    // The second half reads the tags themselves, from a 16-bit picture with alpha that is large
    // enough to need several strips.
    const QImage source = photo(QSize(1200, 1000), QImage::Format_RGBA64);
    const QByteArray bytes = TiffEncoder::encode(source);
    QVERIFY(!bytes.isEmpty());

    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(bytes);
    // Closing flushes what was written, so that libtiff, which opens the file by name, sees it
    // whole. The file itself stays until the QTemporaryFile goes out of scope.
    file.close();
    TIFF *tiff = TIFFOpen(file.fileName().toLocal8Bit().constData(), "r");
    QVERIFY(tiff);
    // A tag that is absent leaves its variable at 0, which none of the comparisons below accepts.
    uint16_t compression = 0, predictor = 0, bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    // Closed before the comparisons, because a failing one would return with the handle still
    // open.
    TIFFClose(tiff);
    QCOMPARE(compression, uint16_t(COMPRESSION_LZW));
    QCOMPARE(predictor, uint16_t(PREDICTOR_HORIZONTAL));
    QCOMPARE(bits, uint16_t(16));
    QCOMPARE(samples, uint16_t(4));
    QVERIFY(strips > 1);
}

void TestEncoders::tiffStripsMadeAheadAreTheSameFile_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<bool>("withMetadata");
    // A profile and a resolution are set because the store isn't built from the image: they reach
    // it as separate arguments, and one that got lost would show as different bytes. 11811 dots a
    // metre are 300 to the inch.
    QImage profiled = photo(QSize(1000, 3000), QImage::Format_RGB32, 3);
    profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    profiled.setDotsPerMeterX(11811);
    profiled.setDotsPerMeterY(11811);
    QTest::newRow("opaque, three strips") << profiled << false;
    QTest::newRow("opaque, three strips, metadata") << profiled << true;
    const QImage alpha = photo(QSize(1000, 2500), QImage::Format_ARGB32_Premultiplied, 4);
    QTest::newRow("alpha") << alpha << false;
    QTest::newRow("alpha, metadata") << alpha << true;
    QTest::newRow("16-bit alpha") << photo(QSize(700, 1600), QImage::Format_RGBA64, 6) << true;
    QTest::newRow("one strip") << photo(QSize(64, 48), QImage::Format_RGB32, 8) << true;
}

void TestEncoders::tiffStripsMadeAheadAreTheSameFile()
{
    QFETCH(QImage, source);
    QFETCH(bool, withMetadata);
    // A structure of metadata alone: one directory holding a description.
    QByteArray metadata;
    if (withMetadata) {
        // The lengths are given explicitly because the data holds zero bytes, at which a plain
        // string constructor would stop.
        metadata = QByteArray("II*\0\x08\0\0\0\x01\0", 10);
        metadata += QByteArray("\x0e\x01\x02\0\x06\0\0\0\x1a\0\0\0", 12);
        metadata += QByteArray(4, '\0') + QByteArray("hello\0", 6);
        QVERIFY(TiffEncoder::takesMetadata(metadata));
    }
    QString error;
    // The reference, made from the image in one call; both ways of using the store below have to
    // match it byte for byte.
    const QByteArray whole = TiffEncoder::encode(source, 0, &error, metadata);
    QVERIFY2(!whole.isEmpty(), qPrintable(error));

    // The store is laid out from size and format alone, before it has seen a pixel; the rows come
    // later, strip by strip.
    TiffEncoder::StripStore store(source.size(), source.format());
    QVERIFY(store.rowsPerStrip() > 0);
    // Rounded up, so that a shorter last strip is counted: 100 rows at 30 a strip make 4 strips,
    // the last of 10 rows.
    QCOMPARE(store.strips(), (source.height() + store.rowsPerStrip() - 1) / store.rowsPerStrip());
    QCOMPARE(store.isBig(), TiffEncoder::needsBigTiff(source));
    // One pointer for each row of the source. A strip is handed over as the address of its first
    // row's pointer, so the source must stay alive and unmodified while strips are compressed.
    std::vector<const uchar *> rows(size_t(source.height()));
    for (int y = 0; y < source.height(); ++y)
        rows[size_t(y)] = source.constScanLine(y);
    // Strips out of order, on two threads.
    const auto compress = [&](int from, int step) {
        // The working memory belongs to one thread; the store itself is shared between the two.
        TiffEncoder::StripStore::Scratch scratch;
        for (int strip = from; strip >= 0; strip -= step)
            store.compress(strip, rows.data() + size_t(strip) * store.rowsPerStrip(),
                           source.bytesPerLine(), scratch);
    };
    // The two threads take every second strip from the back and so never the same one: with three
    // strips this one makes 2 and 0, the test's own thread makes 1. With a single strip the other
    // call starts at -1 and does nothing.
    std::thread other(compress, store.strips() - 1, 2);
    compress(store.strips() - 2, 2);
    // The file can be put together only once the last strip is made, so the join comes before
    // encode.
    other.join();
    const QByteArray made = store.encode(QSize(source.dotsPerMeterX(), source.dotsPerMeterY()),
                                         source.colorSpace(), &error, metadata);
    // Comparing the sizes first gives two readable numbers when the files differ in length.
    QCOMPARE(made.size(), whole.size());
    QVERIFY(made == whole);
    if (withMetadata)
        QVERIFY(made.contains(QByteArray("hello")));

    // Streamed into a file, each pair of strips made the wrong way round: one waits at a time.
    TiffEncoder::StripStore streamed(source.size(), source.format());
    StreamedFile file;
    // The stream is opened before the first strip is compressed; from then on strips go to the
    // file as their turn comes, and finishStream completes it.
    QVERIFY2(streamed.streamInto(file.writeAt(),
                                 QSize(source.dotsPerMeterX(), source.dotsPerMeterY()),
                                 source.colorSpace(), metadata, &error),
             qPrintable(error));
    TiffEncoder::StripStore::Scratch scratch;
    for (const int strip : pairsSwapped(streamed.strips()))
        streamed.compress(strip, rows.data() + size_t(strip) * streamed.rowsPerStrip(),
                          source.bytesPerLine(), scratch);
    QVERIFY2(streamed.finishStream(&error), qPrintable(error));
    QVERIFY(file.bytes == whole);
    // No more than one strip may be held back at a time, and the longest write is at least as long
    // as a strip that waited.
    QVERIFY(streamed.mostBytesWaiting() <= file.largestWrite);
    // In the swapped order strip 1 is ready before strip 0 and has to wait for it, so a count of
    // zero would mean that the figure isn't kept. A single strip has nothing to wait for.
    QCOMPARE(streamed.mostBytesWaiting() > 0, streamed.strips() > 1);
}

void TestEncoders::pngStripsMadeAheadAreTheSameFile_data()
{
    QTest::addColumn<QImage>("source");
    // The two resolutions differ on purpose of the comparison: swapped axes would give other
    // bytes.
    QImage profiled = photo(QSize(900, 700), QImage::Format_RGB32, 3);
    profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    profiled.setDotsPerMeterX(11811);
    profiled.setDotsPerMeterY(5000);
    QTest::newRow("opaque") << profiled;
    QTest::newRow("alpha") << photo(QSize(800, 600), QImage::Format_ARGB32_Premultiplied, 4);
    QTest::newRow("16-bit alpha") << photo(QSize(500, 400), QImage::Format_RGBA64, 6);
    // Rows narrower than the dictionary: a strip reads many rows before its own.
    QTest::newRow("narrow") << photo(QSize(40, 9000), QImage::Format_RGB32, 9);
    QTest::newRow("one strip") << photo(QSize(64, 48), QImage::Format_RGB32, 8);
}

void TestEncoders::pngStripsMadeAheadAreTheSameFile()
{
    QFETCH(QImage, source);
    QString error;
    const QByteArray whole = PngEncoder::encode(source, 0, &error);
    QVERIFY2(!whole.isEmpty(), qPrintable(error));

    PngEncoder::StripStore store(source.size(), source.format());
    QCOMPARE(store.strips(), (source.height() + store.rowsPerStrip() - 1) / store.rowsPerStrip());
    std::vector<const uchar *> rows(size_t(source.height()));
    for (int y = 0; y < source.height(); ++y)
        rows[size_t(y)] = source.constScanLine(y);
    // Strips out of order, on two threads.
    const auto compress = [&](int from, int step) {
        PngEncoder::StripStore::Scratch scratch;
        for (int strip = from; strip >= 0; strip -= step) {
            // A strip is compressed with the rows in front of it as its dictionary, so the pointer
            // passed starts that many rows early: strip 2 of 100 rows with 30 before it starts at
            // row 170. The first strip has no rows in front, so its count has to be 0 or the index
            // goes negative.
            const int first = strip * store.rowsPerStrip() - store.rowsBefore(strip);
            // Inside the lambda a failed check leaves just the lambda; the strips that remain are
            // then not made.
            QVERIFY(first >= 0);
            store.compress(strip, rows.data() + first, source.bytesPerLine(), scratch);
        }
    };
    std::thread other(compress, store.strips() - 1, 2);
    compress(store.strips() - 2, 2);
    // Past this point no other thread touches the store.
    other.join();
    const QByteArray made = store.encode(QSize(source.dotsPerMeterX(), source.dotsPerMeterY()),
                                         source.colorSpace(), &error);
    QCOMPARE(made.size(), whole.size());
    QVERIFY(made == whole);

    // Streamed into a file after its head, each pair of strips made the wrong way round: one
    // waits at a time.
    PngEncoder::StripStore streamed(source.size(), source.format());
    StreamedFile file;
    // Unlike the TIFF store, this one hands out the head of the file, and the caller writes it.
    // Resolution and profile go in here, so they are not passed again when the stream starts.
    const QByteArray head =
        streamed.head(QSize(source.dotsPerMeterX(), source.dotsPerMeterY()), source.colorSpace());
    QVERIFY(file.writeAt()(0, head.constData(), size_t(head.size())));
    // The strips begin directly behind the head. An offset that disagreed with the head's length
    // would overwrite it or leave a gap of zeros.
    streamed.streamInto(file.writeAt(), head.size());
    PngEncoder::StripStore::Scratch scratch;
    for (const int strip : pairsSwapped(streamed.strips()))
        streamed.compress(
            strip, rows.data() + strip * streamed.rowsPerStrip() - streamed.rowsBefore(strip),
            source.bytesPerLine(), scratch);
    QVERIFY2(streamed.finishStream(&error), qPrintable(error));
    // Equality with the one-call file also covers what follows the last strip, which finishStream
    // has to have written.
    QVERIFY(file.bytes == whole);
    // As with TIFF, at most one finished strip waits for the one in front of it.
    QVERIFY(streamed.mostBytesWaiting() <= file.largestWrite);
    QCOMPARE(streamed.mostBytesWaiting() > 0, streamed.strips() > 1);
}

void TestEncoders::iccProfileIsEmbedded_data()
{
    QTest::addColumn<ImageFileFormat>("format");
    QTest::newRow("PNG") << ImageFileFormat::PNG;
    QTest::newRow("TIFF") << ImageFileFormat::TIFF;
    QTest::newRow("JPEG") << ImageFileFormat::JPEG;
}

void TestEncoders::iccProfileIsEmbedded()
{
    QFETCH(ImageFileFormat, format);
    QImage source = photo(QSize(64, 48), QImage::Format_RGB32);
    // Display P3 has other primaries than sRGB, so a reader that fell back to sRGB would not pass
    // the comparison.
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage back = decode(encodeWith(format, source, 0));
    // Checked on its own because a picture without a profile decodes with an invalid colour space,
    // a clearer failure than two unequal ones.
    QVERIFY(back.colorSpace().isValid());
    QCOMPARE(back.colorSpace(), source.colorSpace());
}

void TestEncoders::turnedRowsAreThoseOfTheTurnedPicture_data()
{
    QTest::addColumn<QImage::Format>("format");
    // The layout travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("layout");
    QTest::newRow("RGB32 as RGB8") << QImage::Format_RGB32 << int(PixelRowSource::Layout::RGB8);
    QTest::newRow("premultiplied as straight RGBA8")
        << QImage::Format_ARGB32_Premultiplied << int(PixelRowSource::Layout::RGBA8);
    QTest::newRow("RGBA64 as RGBA16")
        << QImage::Format_RGBA64 << int(PixelRowSource::Layout::RGBA16);
    QTest::newRow("grey as BGR8") << QImage::Format_Grayscale8 << int(PixelRowSource::Layout::BGR8);
    QTest::newRow("RGB888 as RGB8") << QImage::Format_RGB888 << int(PixelRowSource::Layout::RGB8);
}

void TestEncoders::turnedRowsAreThoseOfTheTurnedPicture()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, layout);
    // Not square, so that a quarter turn that reads the wrong way leaves the picture.
    QImage stored = photo(QSize(37, 23), QImage::Format_ARGB32).convertToFormat(format);
    // The eight orientation values of EXIF: turns and mirrorings, with 1 as upright.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QImage turned =
            ImageOrientation::transformed(stored, ImageOrientation::transformationFor(orientation));
        // The view reads the picture as stored and finds each turned row through the orientation;
        // the reference reads a picture that was really turned. Equal rows mean that an export can
        // skip making the turned copy.
        const PixelRowSource view(stored, orientation);
        const PixelRowSource reference(turned);
        // Orientations 5 to 8 exchange the sides, so 37 by 23 becomes 23 by 37.
        QCOMPARE(QSize(view.width(), view.height()), turned.size());
        const auto rowLayout = PixelRowSource::Layout(layout);
        // Eight bytes a pixel fit the widest layout, four samples of 16 bits. Narrower layouts
        // leave the rest of both buffers at the zeros they started with, so whole buffers can be
        // compared.
        std::vector<uchar> a(size_t(view.width()) * 8), b(a.size());
        for (int y = 0; y < view.height(); ++y) {
            view.readRow(y, rowLayout, a.data());
            reference.readRow(y, rowLayout, b.data());
            QVERIFY2(a == b,
                     qPrintable(QStringLiteral("orientation %1, row %2").arg(orientation).arg(y)));
        }
    }
}

void TestEncoders::threeBytePixelsReadAsTheirRgb32()
{
    const QImage rgb32 = photo(QSize(29, 11), QImage::Format_RGB32);
    const PixelRowSource wide(rgb32);
    // The same pixels in three bytes instead of four, and with no alpha byte to read.
    const PixelRowSource packed(rgb32.convertToFormat(QImage::Format_RGB888));
    QVERIFY(!packed.hasAlpha() && !packed.isDeep());
    using Layout = PixelRowSource::Layout;
    // Layouts with a fourth sample are included because the packed pixels have none to copy: the
    // reader has to supply the same value that it gives for RGB32.
    for (const Layout layout : {Layout::RGB8, Layout::RGBA8, Layout::BGR8, Layout::BGRA8,
                                Layout::BGRX8, Layout::RGB16, Layout::RGBA16}) {
        std::vector<uchar> a(size_t(rgb32.width()) * 8), b(a.size());
        for (int y = 0; y < rgb32.height(); ++y) {
            wide.readRow(y, layout, a.data());
            packed.readRow(y, layout, b.data());
            QVERIFY2(a == b,
                     qPrintable(QStringLiteral("layout %1, row %2").arg(int(layout)).arg(y)));
        }
    }
}

void TestEncoders::gifWithFewColoursIsExact_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<QSize>("size");
    // The counts cover the smallest palettes and the largest one that GIF allows, 256.
    QTest::newRow("one colour") << 1 << QSize(33, 17);
    QTest::newRow("two colours") << 2 << QSize(100, 70);
    QTest::newRow("three colours, one pixel") << 3 << QSize(1, 1);
    QTest::newRow("200 colours, many bands") << 200 << QSize(400, 700);
    QTest::newRow("256 colours, full tables") << 256 << QSize(1024, 300);
}

void TestEncoders::gifWithFewColoursIsExact()
{
    QFETCH(int, colours);
    QFETCH(QSize, size);
    // Every row holds every colour, so any sample of rows sees the whole palette; the indices
    // are scrambled so that the LZW dictionary fills and restarts.
    QImage source(size, QImage::Format_RGB32);
    quint32 state = 99;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The first pixels of a row count through the colours, the rest pick them at random.
            // In a picture narrower than the number of colours a row holds just the first few, so
            // the single pixel of the third case is colour 0.
            const int c = x < colours ? x : int((state >> 16) % quint32(colours));
            // 37 is odd, so c * 37 modulo 256 differs for each c from 0 to 255 and the red sample
            // alone keeps 256 colours apart.
            source.setPixel(x, y, qRgb((c * 37) % 256, (c * 91 + 17) % 256, (c * 53 + 101) % 256));
        }
    }
    const QByteArray bytes = GifEncoder::encode(source);
    // Without transparency nothing of the later GIF version is needed, and the older signature is
    // expected.
    QVERIFY(bytes.startsWith("GIF87a"));
    const QImage back = decode(bytes);
    // With no more colours than the palette holds, neither quantising nor dithering may move a
    // pixel.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), source);
}

void TestEncoders::gifOfAPhotoIsAsCloseAsTheQuantisersOwnRemap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("palette from every row") << QSize(800, 600);
    QTest::newRow("palette from runs of rows") << QSize(2000, 1200);
}

void TestEncoders::gifOfAPhotoIsAsCloseAsTheQuantisersOwnRemap()
{
    QFETCH(QSize, size);
    // Against the quantiser's own palette and dithered remap of every pixel: the sampled
    // palette and the banded remap lose next to nothing.
    const QImage source = photo(size, QImage::Format_RGB32);
    // No separate check for null is needed: a failed decoding has an empty size and stops at the
    // next line.
    const QImage back = decode(GifEncoder::encode(source));
    QCOMPARE(back.size(), source.size());
    const double ours = psnr(back, source);
    const double reference = psnr(fullQuantiserRemap(source), source);
    // Half a decibel allows about 12 percent more mean square error than the reference. The bound
    // is relative because grain and hard edges limit what any palette of 256 colours can reach.
    QVERIFY2(ours > reference - 0.5,
             qPrintable(QStringLiteral("%1 dB, quantiser alone %2 dB").arg(ours).arg(reference)));
    qInfo("GIF PSNR %.2f dB, quantiser alone %.2f dB", ours, reference);
}

void TestEncoders::gifKeepsTransparency()
{
    QImage source = photo(QSize(90, 64), QImage::Format_ARGB32);
    const QImage back = decode(GifEncoder::encode(source)).convertToFormat(QImage::Format_ARGB32);
    // A transparent palette entry needs the extension that came with GIF89a, so the signature
    // changes with the content.
    QVERIFY(GifEncoder::encode(source).startsWith("GIF89a"));
    // GIF pixels are either transparent or opaque, with the cut at 128: an alpha of 127 comes back
    // as 0 and 128 as 255. Colours are not compared here.
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            QCOMPARE(qAlpha(back.pixel(x, y)), qAlpha(source.pixel(x, y)) < 128 ? 0 : 255);
    }
}

void TestEncoders::jpegChromaResolutionFollowsQuality_data()
{
    QTest::addColumn<float>("quality");
    QTest::addColumn<bool>("fullChroma");
    QTest::newRow("0.0") << 0.0f << false;
    QTest::newRow("0.5") << 0.5f << false;
    // 0.89 and 0.9 stand on the two sides of the switch to full chroma, so moving the threshold
    // breaks one of these rows.
    QTest::newRow("0.89") << 0.89f << false;
    QTest::newRow("0.9") << 0.9f << true;
    QTest::newRow("1.0") << 1.0f << true;
}

void TestEncoders::jpegChromaResolutionFollowsQuality()
{
    QFETCH(float, quality);
    QFETCH(bool, fullChroma);
    const QByteArray bytes =
        JpegEncoder::encode(photo(QSize(64, 48), QImage::Format_RGB32), quality);
    const JpegHeader header = readJpegHeader(bytes);
    QCOMPARE(header.components, 3);
    QCOMPARE(header.chromaH, 1);
    QCOMPARE(header.chromaV, 1);
    // The factors count samples in relation to the chroma's 1 by 1. Luma at 2 by 2 means that
    // chroma has half the resolution in both directions; 1 by 1 means that it has all of it.
    QCOMPARE(header.lumaH, fullChroma ? 1 : 2);
    QCOMPARE(header.lumaV, fullChroma ? 1 : 2);
}

void TestEncoders::jpegWrittenInBandsIsTheSameFile_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("bandRows");
    // Neither side is a multiple of 8, so there are partial blocks at the right and the bottom. In
    // bands of 7 the 157 rows make 22 full bands and a last one of 3.
    const QImage rgb = photo(QSize(203, 157), QImage::Format_RGB32, 5);
    QTest::newRow("one row at a time") << rgb << 1;
    QTest::newRow("7 rows") << rgb << 7;
    QTest::newRow("all at once") << rgb << 157;
    QTest::newRow("16-bit in 10-row bands")
        << photo(QSize(203, 157), QImage::Format_RGBX64, 5) << 10;
}

void TestEncoders::jpegWrittenInBandsIsTheSameFile()
{
    QFETCH(QImage, source);
    QFETCH(int, bandRows);
    // A marker code with its payload. The length stored in the file counts its own two bytes as
    // well, so ten bytes of payload give the 0x000c looked for below.
    const QList<JpegEncoder::Marker> markers{{0xE1, QByteArray("Exif\0\0MM\0*", 10)}};
    const QByteArray whole = JpegEncoder::encode(source, 0.8f, markers);
    QVERIFY(!whole.isEmpty());

    JpegEncoder::StreamEncoder stream;
    // The stream is told size and resolution up front because it gets the picture in pieces; the
    // one-call encoder has both in the image. Rows then follow from top to bottom, and finish
    // returns the file.
    QVERIFY(stream.start(source.size(), 0.8f, markers, {},
                         QSize(source.dotsPerMeterX(), source.dotsPerMeterY())));
    // The last band is cut to the rows that remain, since rows beyond the height given at the
    // start are refused.
    for (int y = 0; y < source.height(); y += bandRows)
        QVERIFY(stream.writeRows(
            source.copy(0, y, source.width(), std::min(bandRows, source.height() - y))));
    QCOMPARE(stream.finish(), whole);
    // The segment follows the header as given.
    QVERIFY(whole.indexOf(QByteArray("\xff\xe1\x00\x0c"
                                     "Exif",
                                     8)) > 0);
}

void TestEncoders::jpegPreparedOnOtherThreadsIsTheSameFile_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<float>("quality");
    // 613 rows make 19 bands of 32 and a last one of 5, which ends inside a block.
    const QImage rgb = photo(QSize(997, 613), QImage::Format_RGB32, 3);
    QTest::newRow("full chroma") << rgb << 0.9f;
    QTest::newRow("chroma halved") << rgb << 0.5f;
    QTest::newRow("best quality") << rgb << 1.0f;
    QTest::newRow("24-bit rows, converted")
        << photo(QSize(203, 157), QImage::Format_RGB888, 5) << 0.9f;
    QTest::newRow("smaller than one band, chroma halved")
        << photo(QSize(33, 17), QImage::Format_RGB32, 9) << 0.6f;
}

void TestEncoders::jpegPreparedOnOtherThreadsIsTheSameFile()
{
    QFETCH(QImage, source);
    QFETCH(float, quality);
    const QByteArray whole = JpegEncoder::encode(source, quality);
    QVERIFY(!whole.isEmpty());

    JpegEncoder::StreamEncoder stream;
    // The final argument opens the stream for prepared bands, which then replace writeRows.
    QVERIFY(stream.start(source.size(), quality, {}, {},
                         QSize(source.dotsPerMeterX(), source.dotsPerMeterY()), true));
    // A multiple of 16, the height of a row of blocks when chroma is halved, and so also of the 8
    // needed at full chroma. The last band alone may be shorter.
    constexpr int kBand = 32;
    const int bands = (source.height() + kBand - 1) / kBand;
    // The vectors get their full length before the threads start: each thread writes to its own
    // elements, and nothing is reallocated underneath it.
    std::vector<JpegEncoder::PreparedBand> prepared(static_cast<size_t>(bands));
    std::vector<QString> errors(static_cast<size_t>(bands));
    // char and not bool, because std::vector<bool> packs its elements into shared words and
    // neighbouring threads would write to the same one.
    std::vector<char> done(static_cast<size_t>(bands), 0);
    {
        // Each band on a thread of its own, all at once.
        std::vector<std::thread> threads;
        for (int k = 0; k < bands; ++k)
            threads.emplace_back([&, k] {
                // A copy of its own for the band, cut at the bottom edge; the source is only read,
                // so the threads can share it.
                const QImage band = source.copy(0, k * kBand, source.width(),
                                                std::min(kBand, source.height() - k * kBand));
                done[size_t(k)] = stream.prepare(band, prepared[size_t(k)], &errors[size_t(k)]);
            });
        // Joined before the results are checked: a failing check would return, and destroying a
        // thread that hasn't been joined ends the program.
        for (std::thread &thread : threads)
            thread.join();
    }
    // Preparing may happen in any order, but writing is sequential: the bands go in from the top,
    // on one thread.
    for (int k = 0; k < bands; ++k) {
        QVERIFY2(done[size_t(k)], qPrintable(errors[size_t(k)]));
        QVERIFY(stream.writePrepared(prepared[size_t(k)]));
    }
    // The prepared path has to give the very bytes of the one-call path, not merely a similar
    // picture.
    QCOMPARE(stream.finish(), whole);
}

void TestEncoders::jpegStreamRefusesRowsItCannotPlace()
{
    {
        // Prepared bands come whole rows of blocks at a time, and only prepared.
        JpegEncoder::StreamEncoder stream;
        QVERIFY(stream.start(QSize(40, 64), 0.5f, {}, {}, {}, true));
        // Sixteen rows would fit the picture, so it is the kind of call that is refused: a stream
        // opened for prepared bands takes no plain rows.
        QVERIFY(!stream.writeRows(photo(QSize(40, 16), QImage::Format_RGB32)));
        JpegEncoder::StreamEncoder uneven;
        QVERIFY(uneven.start(QSize(40, 64), 0.5f, {}, {}, {}, true));
        JpegEncoder::PreparedBand band;
        QString error;
        // Preparing 20 rows succeeds, as these could still be the last band of a picture. The
        // refusal comes on writing, where 20 of 64 rows would end inside a row of blocks 16 high.
        QVERIFY(uneven.prepare(photo(QSize(40, 20), QImage::Format_RGB32), band, &error));
        QVERIFY(!uneven.writePrepared(band));
        // After a refused band finish gives nothing, so a caller that ignored the refusal still
        // can't take an incomplete file for a good one.
        QVERIFY(uneven.finish().isEmpty());
        QVERIFY(!uneven.errorString().isEmpty());
    }
    const QImage band = photo(QSize(40, 10), QImage::Format_RGB32);
    JpegEncoder::StreamEncoder tooMany;
    QVERIFY(tooMany.start(QSize(40, 15), 0.9f));
    QVERIFY(tooMany.writeRows(band));
    // 10 rows are in and 10 more would make 20 of 15. The band is refused as a whole; the 5 rows
    // that would fit are not taken.
    QVERIFY(!tooMany.writeRows(band));
    QVERIFY(tooMany.finish().isEmpty());
    QVERIFY(!tooMany.errorString().isEmpty());

    JpegEncoder::StreamEncoder tooFew;
    QVERIFY(tooFew.start(QSize(40, 15), 0.9f));
    QVERIFY(tooFew.writeRows(band));
    // 10 of 15 rows were written, each call accepted, so the shortage can come to light only here.
    QVERIFY(tooFew.finish().isEmpty());
    QVERIFY(!tooFew.errorString().isEmpty());

    JpegEncoder::StreamEncoder wrongWidth;
    QVERIFY(wrongWidth.start(QSize(41, 10), 0.9f));
    // The band is 40 pixels wide and the picture 41; rows are neither stretched nor padded.
    QVERIFY(!wrongWidth.writeRows(band));
}

void TestEncoders::jpegOfEveryLayoutIsClose_data()
{
    QTest::addColumn<QImage>("source");
    QTest::newRow("RGB32") << photo(QSize(160, 120), QImage::Format_RGB32, 3);
    // Converted from an opaque picture, so that the layout has an alpha channel but its values
    // can't influence the result.
    QTest::newRow("ARGB32")
        << photo(QSize(160, 120), QImage::Format_RGB32, 3).convertToFormat(QImage::Format_ARGB32);
    QTest::newRow("RGBX64") << photo(QSize(160, 120), QImage::Format_RGBX64, 3);
    QTest::newRow("RGB888") << photo(QSize(160, 120), QImage::Format_RGB888, 3);
}

void TestEncoders::jpegOfEveryLayoutIsClose()
{
    QFETCH(QImage, source);
    const QImage back = decode(JpegEncoder::encode(source, 1.0f));
    QCOMPARE(back.size(), source.size());
    // 34 dB corresponds to a root mean square error of about 5 levels of 255. Swapped colour
    // channels or shifted rows would fall far below that.
    const double quality = psnr(back, source);
    QVERIFY2(quality > 34.0, qPrintable(QString::number(quality)));
}

void TestEncoders::deepPicturesAreRoundedToEightBits_data()
{
    QTest::addColumn<ImageFileFormat>("format");
    QTest::newRow("BMP") << ImageFileFormat::BMP;
    QTest::newRow("GIF") << ImageFileFormat::GIF;
}

void TestEncoders::deepPicturesAreRoundedToEightBits()
{
    QFETCH(ImageFileFormat, format);
    // Samples just below and above each half-way point between two 8-bit levels.
    QImage source(256, 2, QImage::Format_RGBX64);
    // Level x is x * 257 at 16 bits, and half a step is 128.5, so an offset of 128 has to round
    // down and 129 up: for x = 10, 2698 gives 10 and 2699 gives 11. Cutting off the low byte would
    // fail on the second row.
    for (int x = 0; x < 256; ++x) {
        // At x = 255 the offset would pass 65535, so the value is held there; both rows then
        // expect 255.
        const quint16 low = quint16(std::min(65535, x * 257 + 128));
        const quint16 high = quint16(std::min(65535, x * 257 + 129));
        source.setPixelColor(x, 0, QColor::fromRgba64(low, low, low));
        source.setPixelColor(x, 1, QColor::fromRgba64(high, high, high));
    }
    // The picture holds just the 256 greys once rounded, so GIF can give them exactly and the same
    // comparison serves both formats.
    const QImage back = decode(encodeWith(format, source, 0)).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int v = source.pixelColor(x, y).rgba64().red();
            // Dividing by 257 gives the nearest level independently of the encoders' own
            // arithmetic.
            const int nearest = int(std::lround(v / 257.0));
            QCOMPARE(qRed(back.pixel(x, y)), nearest);
        }
    }
}

void TestEncoders::exportOfADeepPictureKeepsItsDepth_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("bitsPerChannel");
    QTest::newRow("png") << "png" << 16;
    QTest::newRow("tiff") << "tiff" << 16;
    QTest::newRow("bmp") << "bmp" << 8;
    QTest::newRow("jpeg") << "jpeg" << 8;
}

void TestEncoders::exportOfADeepPictureKeepsItsDepth()
{
    QFETCH(QString, extension);
    QFETCH(int, bitsPerChannel);
    // The writing stage of an export, as the editor calls it, with an upright 16-bit rendering.
    QTemporaryDir dir(QStringLiteral(BV_TEST_TMP_DIR "/deep-XXXXXX"));
    const QString target = dir.filePath(QStringLiteral("out.") + extension);
    const QImage rendering = photo(QSize(120, 80), QImage::Format_RGBX64);
    // Apart from the file type the context keeps its defaults.
    ImageExportContext context;
    context.fileTypeToExportImage = extension;
    // The first argument is the full path of the file to write, as the read back from target
    // shows.
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(target, rendering, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    const QImage back(target);
    QCOMPARE(back.size(), rendering.size());
    // Asked of the decoded file, so it tells the depth that was stored and not the one that was
    // requested.
    QCOMPARE(back.pixelFormat().redSize(), uchar(bitsPerChannel));
    // PNG and TIFF are lossless, so their pixels have to match exactly; for the 8-bit formats size
    // and depth are enough here.
    if (bitsPerChannel == 16)
        QCOMPARE(back.convertToFormat(QImage::Format_RGBX64), rendering);
}

// The tests use images but no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestEncoders)
#include "tst_encoders.moc"
