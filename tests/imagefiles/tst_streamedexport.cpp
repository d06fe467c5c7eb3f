// The export made in bands (decoded row by row, blurred, blended and encoded as the rows come)
// against the export made on whole pictures: the same pixels in every format, with every
// control of the composition moved, for every orientation; and the pieces it stands on (the
// row decoder gives Qt's pixels).
#include "FileSizeLimit.h"
#include "effects/CoreFilterObject.h"
#include "effects/SliderTable.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/JpegRowDecoder.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/MaskRows.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/PhotoRowDecoder.h"
#include "imagefiles/StreamedExport.h"
#include "imagefiles/ThumbnailMaker.h"
#include "support/TestPhotos.h"
#include "support/TiledTiffs.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRgba64>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>
#include <zlib.h>

namespace {

// No slider beyond the blur in a table row.
constexpr int kNoSlider = -1;

// Photo-like content: gradients, grain and hard edges.
QImage photo(QSize size, quint32 seed = 11)
{
    // Builds each pixel from its position and a running pseudo-random state, so the same size and
    // seed give the same picture on each run and two exports can be compared byte for byte.
    QImage image(size, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A linear congruential step on an unsigned 32-bit value: the multiplication wraps
            // modulo 2^32, which is well defined for quint32 and would not be for a signed int.
            state = state * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the grain runs from -16 to 15.
            const int grain = int(state >> 27) - 16;
            // Cells of 9 by 7 pixels, one diagonal in three lifted by 90: at (0, 0) the sum is 0
            // and the edge is on, at (10, 0) it is 1 and off, at (27, 0) it is 3 and on again.
            const int edge = (x / 9 + y / 7) % 3 == 0 ? 90 : 0;
            // Grain and edge can push a channel outside a byte, and qRgb keeps only the low eight
            // bits of each, so without the clamp a value of 260 would come out as 4.
            line[x] = qRgb(std::clamp(255 * x / std::max(1, size.width()) + grain, 0, 255),
                           std::clamp(255 * y / std::max(1, size.height()) + grain + edge, 0, 255),
                           std::clamp(128 + grain * 3 - edge, 0, 255));
        }
    }
    return image;
}

// The JPEG variants a camera or editor writes, made with libjpeg directly.
struct JpegVariant
{
    int h = 1, v = 1; // luma sampling factors (4:4:4, 4:2:2, 4:2:0)
    bool grey = false;
    bool progressive = false;
    // Counted in rows of MCUs, not of pixels; 0 writes no restart markers.
    int restartRows = 0;
};

// libjpeg's error manager with a place to jump back to, so that an encoding error ends in a return
// value and not in the end of the process.
struct JpegErrors
{
    // Has to stay the first member: libjpeg hands back a pointer to this base, and error_exit
    // casts it to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Encodes at quality 88 into memory and returns the file's bytes, or an empty array when libjpeg
// reports an error. Callers have to test for empty before they decode.
QByteArray writeJpeg(const QImage &image, const JpegVariant &variant)
{
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    // libjpeg expects error_exit not to return, and its default handler exits the program; this
    // one jumps back into writeJpeg instead.
    errors.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegErrors *>(c->err)->jump, 1);
    };
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // Starting from a null buffer, libjpeg allocates the output itself and enlarges it as needed.
    // The memory belongs to the caller afterwards, and jpeg_destroy_compress does not release it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = variant.grey ? 1 : 3;
    info.in_color_space = variant.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Has to follow in_color_space, from which it picks the stored colour space and the
    // components, and come before the sampling factors and the progression, which it would
    // otherwise overwrite.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 88, TRUE);
    // Only the first component, luma, is changed. Chroma stays at 1 by 1, so luma factors of 2 by
    // 2 halve the chroma both ways (4:2:0) and 2 by 1 only across (4:2:2).
    if (!variant.grey) {
        info.comp_info[0].h_samp_factor = variant.h;
        info.comp_info[0].v_samp_factor = variant.v;
    }
    if (variant.progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = variant.restartRows;
    jpeg_start_compress(&info, TRUE);
    // Three samples a pixel are enough for both cases; a grey picture uses the first third of the
    // row.
    std::vector<JSAMPLE> row(size_t(image.width()) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what moves this loop on and picks the
    // next source row.
    while (info.next_scanline < info.image_height) {
        const auto *in =
            reinterpret_cast<const QRgb *>(image.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            if (variant.grey) {
                row[size_t(x)] = JSAMPLE(qGray(in[x]));
            } else {
                row[size_t(x) * 3] = JSAMPLE(qRed(in[x]));
                row[size_t(x) * 3 + 1] = JSAMPLE(qGreen(in[x]));
                row[size_t(x) * 3 + 2] = JSAMPLE(qBlue(in[x]));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Flushes the last data and stores the final address and length in buffer and size, so neither
    // may be read before this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // QByteArray makes its own copy here, which is why the libjpeg buffer can be freed before the
    // return.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// The reference the row decoder is held to. Qt may give a grey JPEG as an 8-bit picture, so the
// result is brought to RGB32, the form rowDecode fills. Bytes Qt cannot read give a null image.
QImage qtDecode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The rows the decoder gives, read in uneven groups into one picture.
QImage rowDecode(const QByteArray &bytes, QString *error)
{
    // A single piece covering the whole file; the cut-up case has a test of its own below.
    const SplicedBytes spliced(bytes);
    JpegRowDecoder decoder;
    if (!decoder.start(spliced)) {
        *error = decoder.errorString();
        return {};
    }
    QImage image(decoder.size(), QImage::Format_RGB32);
    // Group sizes run 1, 2, up to 7 and then start again at 1, so the calls begin and end at
    // changing places within the decoder's own blocks of rows.
    int group = 1;
    while (decoder.nextRow() < image.height()) {
        // The position is asked of the decoder and not counted here, so a decoder that miscounted
        // its rows would leave gaps or repeats that the pixel comparison shows.
        const int y = decoder.nextRow();
        // The last group is cut to the rows left: with 97 rows, the thirteen full rounds and a bit
        // end on a group that may be shorter than its turn.
        const int count = std::min(group, image.height() - y);
        std::vector<uchar *> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(image.scanLine(y + i));
        if (!decoder.readRows(rows.data(), count)) {
            *error = decoder.errorString();
            return {};
        }
        group = group % 7 + 1;
    }
    return image;
}

// A file that cannot be opened reads as empty, the same as an empty one, so tests that compare two
// results also check that the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure too, so a test does not go on with half an input file.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The kinds of photo an export starts from.
enum class Kind
{
    Jpeg420,  // a camera's JPEG
    Jpeg444,  // an editor's high-quality JPEG
    GreyJpeg, // one component
    CmykJpeg, // left to Qt's reader, decoded whole
    Png,
    PngAlpha, // translucent pixels
    Png16,    // 16 bits a channel
    Tiff,
};

// A photo of `kind` as a camera would store it for `orientation`, with camera metadata and an
// EXIF thumbnail where the format carries one.
bool makePhoto(const QString &path, Kind kind, QSize upright, int orientation)
{
    // The pixels are turned to the stored layout and the same orientation goes into the metadata.
    // The two have to agree, or a reader that applies the entry would not get the upright photo
    // back.
    const QImage stored = TestPhotos::toStoredLayout(photo(upright), orientation);
    TestPhotos::Metadata metadata;
    metadata.orientation = orientation;
    metadata.make = QStringLiteral("Kestrel");
    metadata.exifThumbnail = true;
    switch (kind) {
    case Kind::Jpeg420:
    case Kind::Jpeg444:
    case Kind::GreyJpeg: {
        JpegVariant variant;
        // Two by two for the camera's 4:2:0, one by one for the other two kinds. A grey JPEG has
        // no chroma, and writeJpeg leaves its sampling alone.
        variant.h = variant.v = kind == Kind::Jpeg420 ? 2 : 1;
        variant.grey = kind == Kind::GreyJpeg;
        return writeBytes(path, writeJpeg(stored, variant)) &&
               TestPhotos::addMetadata(path, metadata);
    }
    case Kind::CmykJpeg:
        // Takes neither the orientation nor the metadata made above, so this kind suits only rows
        // with orientation 1.
        return TestPhotos::writeCmykJpeg(path, upright);
    case Kind::Png:
        return TestPhotos::writePng(path, stored, metadata);
    case Kind::PngAlpha: {
        // ARGB32 is not premultiplied, so an alpha can be put in without touching the colour below
        // it. Four residues of eleven are changed: (0, 0) gets alpha 0, (2, 0) gives 14 % 11 = 3
        // and alpha 74, and (1, 0) gives 7 and stays opaque.
        QImage translucent = stored.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < translucent.height(); ++y)
            for (int x = 0; x < translucent.width(); ++x)
                if ((x * 7 + y * 3) % 11 < 4)
                    translucent.setPixel(
                        x, y, (translucent.pixel(x, y) & 0x00ffffff) | quint32(x * 37 % 256) << 24);
        return TestPhotos::writePng(path, translucent, metadata);
    }
    case Kind::Png16: {
        // Widening 8 bits to 16 repeats the byte, so such a picture would survive a trip through 8
        // bits unharmed. Changing the low byte of green stops that: 0x4040 at (1, 0) is XORed with
        // 131 and becomes 0x40c3.
        QImage deep = stored.convertToFormat(QImage::Format_RGBX64);
        for (int y = 0; y < deep.height(); ++y) {
            auto *line = reinterpret_cast<QRgba64 *>(deep.scanLine(y));
            for (int x = 0; x < deep.width(); ++x)
                line[x].setGreen(quint16(line[x].green() ^ ((x * 131 + y * 17) & 0xff)));
        }
        return TestPhotos::writePng(path, deep, metadata);
    }
    case Kind::Tiff:
        return TestPhotos::writeTiff(path, stored, metadata);
    }
    // Reached only by a value outside the enum, since each kind returns from its own case.
    return false;
}

// Soft strokes painted at a fitted size, flattened onto black as the editor keeps them.
QImage paintedMask(QSize size)
{
    // Only green carries the strokes. The spot is a diamond: full strength up to a distance of 5
    // (300 - 45 = 255), fading to 3 at 33 and to nothing from 34 on. It sits a third of the way
    // down, so a mask applied upside down would not match.
    QImage mask(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int d = std::abs(x - size.width() / 2) + std::abs(y - size.height() / 3);
            line[x] = qRgb(0, std::clamp(300 - d * 9, 0, 255), 0);
        }
    }
    return mask;
}

// The outcome and file bytes of both runs of one request. An empty whyNot means the job can be
// made in bands.
struct Exports
{
    ExportPipeline::Outcome whole;
    ExportPipeline::Outcome streamed;
    QByteArray wholeBytes;
    QByteArray streamedBytes;
    QString whyNot;
};

// The same export made on whole pictures and, where it can be, in bands.
Exports exportBothWays(const QString &input, const QString &folder, const QString &extension,
                       const QImage &mask, const std::shared_ptr<const CoreFilterObject> &settings,
                       float quality = 0.9f)
{
    // A photo that cannot be opened returns here with whyNot empty as well, so an empty whyNot
    // alone does not prove that both exports ran.
    Exports e;
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(input);
    if (!photo)
        return e;
    ExportPipeline::Request request;
    request.imageUrl = input;
    request.maskImage = mask;
    request.settings = settings;
    // One writing context serves both runs, so metadata and quality are the same and a difference
    // in the files comes from how the pixels were made.
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, quality);
    request.outputPath = folder + QStringLiteral("/whole.") + extension;
    // Runs with keepRendering at its default. Only the second run turns it off, giving up the
    // finished picture in return for the road in bands.
    e.whole = ExportPipeline::run(request);
    e.wholeBytes = readAll(request.outputPath);

    // A second file name in the same folder, so neither run meets the other's output.
    request.outputPath = folder + QStringLiteral("/streamed.") + extension;
    request.keepRendering = false;
    // The job repeats the request's source, mask, settings, target and writing, only to ask
    // whether bands are possible; the export itself is still started from the request. A field
    // added to one has to be added to the other, or the answer is about another export.
    StreamedExport::Job job;
    job.source = photo->source();
    job.mask = mask;
    job.settings = settings;
    job.target = ImageFileFormats::exportTarget(request.outputPath);
    job.writing = request.writing;
    // Asked separately because equal bytes would also come from two whole-picture runs, and the
    // test would then pass without trying the bands.
    e.whyNot = StreamedExport::whyNot(job);
    e.streamed = ExportPipeline::run(request);
    e.streamedBytes = readAll(request.outputPath);
    return e;
}

// Turns two unequal files into a message for a failed check. The values appear in the order of the
// arguments, so the caller's order decides which side is which.
QString firstDifference(const QByteArray &a, const QByteArray &b)
{
    const QImage x = QImage::fromData(a);
    const QImage y = QImage::fromData(b);
    // Pictures of different size or format have no pixels to set against each other, so only the
    // lengths of the files are given.
    if (x.size() != y.size() || x.format() != y.format())
        return QStringLiteral("%1 bytes against %2").arg(a.size()).arg(b.size());
    // Goes row by row from the top and stops at the first mismatch, which points at the band where
    // the two roads part.
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(col)
                    .arg(row)
                    .arg(x.pixel(col, row), 8, 16)
                    .arg(y.pixel(col, row), 8, 16);
    // The bytes differ although the pixels agree, so the cause lies in the metadata or the
    // encoding. QImage::pixel gives 8 bits a channel, so a difference in the low bits of a 16-bit
    // picture ends here too.
    return QStringLiteral("same pixels, %1 bytes against %2").arg(a.size()).arg(b.size());
}

// Mask files as users give them: grey, colour or with alpha, or with data that stops making
// sense part-way (its checksums right, so only inflating finds it).
enum class MaskFile
{
    Grey,
    Colour,
    Alpha,
    Damaged,
    Jpeg,
    Black, // nothing painted
};

// Paints the strokes, brings them to the form asked for and encodes them in memory first, so that
// the damaged kind can be spoilt before anything reaches the disk.
bool writeMaskFile(const QString &path, MaskFile kind, QSize size)
{
    QImage mask = paintedMask(size);
    if (kind == MaskFile::Black)
        mask.fill(Qt::black);
    if (kind == MaskFile::Grey)
        mask = mask.convertToFormat(QImage::Format_Grayscale8);
    if (kind == MaskFile::Alpha) {
        // The alpha varies across while the colour below stays as painted: column 0 is fully
        // transparent, and column 20 gets 260 % 256 = 4.
        mask = mask.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                mask.setPixel(x, y, (mask.pixel(x, y) & 0x00ffffff) | quint32(x * 13 % 256) << 24);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!mask.save(&buffer, kind == MaskFile::Jpeg ? "JPEG" : "PNG"))
        return false;
    QByteArray bytes = buffer.data();
    if (kind == MaskFile::Damaged) {
        // The first data chunk spoilt from its middle on, its CRC made again.
        const qsizetype chunk = bytes.indexOf("IDAT") - 4;
        // A PNG chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. The
        // search finds the type, so the chunk starts four bytes before it.
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + chunk);
        // The data begins 8 bytes into the chunk. With a length of 100, bytes 58 to 107 of the
        // chunk are overwritten; the first half stays good, so reading starts well and fails
        // later.
        for (qsizetype i = chunk + 8 + length / 2; i < chunk + 8 + length; ++i)
            bytes[i] = char(i * 7);
        // The CRC covers the type and the data but not the length field, hence the start at 4 and
        // the 4 extra bytes.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + chunk + 4),
                                uInt(length + 4));
        qToBigEndian(quint32(crc), bytes.data() + chunk + 8 + length);
    }
    return writeBytes(path, bytes);
}

// A mask drawn row by row from a picture's green, as the editor's strokes are, each band on the
// thread that asks for it; none at all when the picture is null.
class GreenRows : public MaskRows
{
public:
    // Brought to RGB32 once, so that draw can read the scan lines as QRgb. A null picture stays
    // null and gives a size of 0 by 0.
    explicit GreenRows(const QImage &mask) : m_mask(mask.convertToFormat(QImage::Format_RGB32)) {}
    QSize size() const override { return m_mask.size(); }
    // Fills rows y0 up to but not including y1, one byte a pixel, with rows[0] taking row y0. It
    // only reads the picture, through constScanLine, which does not detach, so several threads can
    // draw their bands at once.
    void draw(int y0, int y1, uchar *const *rows) const override
    {
        for (int y = y0; y < y1; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(m_mask.constScanLine(y));
            for (int x = 0; x < m_mask.width(); ++x)
                rows[y - y0][x] = uchar(qGreen(line[x]));
        }
    }

private:
    QImage m_mask;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once for each row of it.
class TestStreamedExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowDecoderGivesQtsPixels_data();
    void rowDecoderGivesQtsPixels();
    void rowDecoderReadsSplicedPiecesAndLeavesCmykAlone();
    void rowsAreTheWholeReadingsPixels_data();
    void rowsAreTheWholeReadingsPixels();
    void damagedTileIsNamed();
    void bandsWriteTheWholePicturesFile_data();
    void bandsWriteTheWholePicturesFile();
    void maskFileGivesTheDecodedMasksFile_data();
    void maskFileGivesTheDecodedMasksFile();
    void drawnMaskThatCannotBeHadWritesNothing();
    void rowsTheDiskRefusesLeaveNoFile_data();
    void rowsTheDiskRefusesLeaveNoFile();
    void pictureWiderThanAGifGoesTheWholePictureRoad();
    void fileWrittenInOrderCostsAWindow_data();
    void fileWrittenInOrderCostsAWindow();
    void thumbnailAveragesEachBlock_data();
    void thumbnailAveragesEachBlock();
};

void TestStreamedExport::rowDecoderGivesQtsPixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("restartRows");
    QTest::newRow("4:4:4") << QSize(203, 97) << 1 << 1 << false << false << 0;
    // At 2 by 2 sampling an MCU is 16 by 16 pixels. 201 is 12 * 16 + 9 and 99 is 6 * 16 + 3, so
    // the right and bottom MCUs are only partly picture, and the chroma has to be enlarged up to
    // an odd edge.
    QTest::newRow("4:2:0, odd size") << QSize(201, 99) << 2 << 2 << false << false << 0;
    QTest::newRow("4:2:2") << QSize(64, 40) << 2 << 1 << false << false << 0;
    // A progressive file spreads the coefficients over several scans, so the decoder has to go
    // through them all before its first row is final.
    QTest::newRow("progressive 4:2:0") << QSize(150, 77) << 2 << 2 << false << true << 0;
    // A marker after every MCU row: 90 rows make six MCU rows of 16, the last one partly filled.
    QTest::newRow("restart markers") << QSize(120, 90) << 2 << 2 << false << false << 1;
    QTest::newRow("grey") << QSize(77, 31) << 1 << 1 << true << false << 0;
    // One pixel in a 16 by 16 MCU: almost everything decoded is padding that has to be cut away.
    QTest::newRow("one pixel") << QSize(1, 1) << 2 << 2 << false << false << 0;
}

void TestStreamedExport::rowDecoderGivesQtsPixels()
{
    QFETCH(QSize, size);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    QFETCH(int, restartRows);
    JpegVariant variant;
    variant.h = h;
    variant.v = v;
    variant.grey = grey;
    variant.progressive = progressive;
    variant.restartRows = restartRows;
    const QByteArray bytes = writeJpeg(photo(size), variant);
    // Separates a failed encoder from a failed decoder.
    QVERIFY(!bytes.isEmpty());
    QString error;
    const QImage rows = rowDecode(bytes, &error);
    QVERIFY2(!rows.isNull(), qPrintable(error));
    const QImage qt = qtDecode(bytes);
    // Compared before the pixels, so that a wrong size is reported with both values and not just
    // as unequal pictures.
    QCOMPARE(rows.size(), qt.size());
    QVERIFY(rows == qt);
}

void TestStreamedExport::rowDecoderReadsSplicedPiecesAndLeavesCmykAlone()
{
    // The same file cut into pieces (one of them bytes of its own) decodes the same.
    const QByteArray bytes = writeJpeg(photo(QSize(90, 60)), JpegVariant{2, 2, false, false, 0});
    // The pieces meet without gap or overlap: bytes 0 to 699 from the file, 700 to 1000 from a
    // copy, and 1001 to the end from the file again. The second argument of appendRange is a
    // length, not an end, and the file has to be longer than 1001 bytes.
    SplicedBytes spliced = SplicedBytes::over(bytes);
    spliced.appendRange(0, 700);
    spliced.appendBytes(bytes.mid(700, 301));
    spliced.appendRange(1001, bytes.size() - 1001);
    JpegRowDecoder decoder;
    QVERIFY2(decoder.start(spliced), qPrintable(decoder.errorString()));
    QImage image(decoder.size(), QImage::Format_RGB32);
    std::vector<uchar *> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.push_back(image.scanLine(y));
    // Here all the rows are asked for in one call, the opposite of the small groups in rowDecode.
    QVERIFY(decoder.readRows(rows.data(), image.height()));
    QVERIFY(image == qtDecode(bytes));
    // The row pointer is still valid, so the refusal can only come from the picture having no rows
    // left.
    QVERIFY(!decoder.readRows(rows.data(), 1));

    // A four-component picture is Qt's to convert.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cmyk.jpg"));
    QVERIFY(TestPhotos::writeCmykJpeg(path, QSize(8, 8)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SplicedBytes cmykSpliced(file.readAll());
    // A decoder of its own, so nothing from the finished picture above can influence the refusal.
    JpegRowDecoder refusing;
    QVERIFY(!refusing.start(cmykSpliced));
    // A refusal has to give its reason, because callers such as rowDecode pass errorString on.
    QVERIFY(!refusing.errorString().isEmpty());
}

void TestStreamedExport::rowsAreTheWholeReadingsPixels_data()
{
    // The column is called png, but later rows put TIFF bytes in it. The taken column says whether
    // the row decoder accepts the file.
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("taken");
    const QImage colour = photo(QSize(203, 97));
    // QImageWriter takes a compression from 0 to 100 for PNG. The values differ between rows so
    // that the inflating is met with stored as well as packed data.
    const auto encoded = [](const QImage &image, int compression) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(compression);
        writer.write(image);
        return bytes;
    };
    QTest::newRow("colour") << encoded(colour, 50) << true;
    QTest::newRow("colour, stored") << encoded(colour, 0) << true;
    QTest::newRow("grey") << encoded(colour.convertToFormat(QImage::Format_Grayscale8), 90) << true;
    QTest::newRow("one pixel") << encoded(photo(QSize(1, 1)), 50) << true;
    // Alpha, 16 bits, a palette, a colour space of its own: composed as the whole reading.
    QTest::newRow("alpha") << encoded(colour.convertToFormat(QImage::Format_ARGB32), 50) << true;
    QTest::newRow("16 bits") << encoded(colour.convertToFormat(QImage::Format_RGBX64), 50) << true;
    QTest::newRow("palette") << encoded(colour.convertToFormat(QImage::Format_Indexed8), 50)
                             << true;
    QImage profiled = colour;
    // Only tags the picture as Display P3; setColorSpace does not convert the pixels.
    profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QTest::newRow("a profile") << encoded(profiled, 50) << true;
    // TIFFs in strips: this program's own, and Qt's.
    QTest::newRow("TIFF") << ImageEncoder::encode(colour, ImageFileFormat::TIFF, 1.0f) << true;
    // 900 rows of only 64 pixels, so that the reading has to cross from one strip to the next.
    QTest::newRow("tall TIFF, several strips")
        << ImageEncoder::encode(photo(QSize(64, 900)), ImageFileFormat::TIFF, 1.0f) << true;
    const auto qtTiff = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "tiff").write(image);
        return bytes;
    };
    QTest::newRow("grey TIFF") << qtTiff(colour.convertToFormat(QImage::Format_Grayscale8)) << true;
    // Tiles of 48 by 32 over 203 by 97 need five columns and four rows, covering 240 by 128. The
    // last row of tiles holds a single row of the picture, and the rest of it has to be dropped.
    QTest::newRow("tiled TIFF, tiles past the edges")
        << TiledTiffs::write(colour, {48, 32}) << true;
    // Tiles 128 high cover all 97 rows, so one row of four tiles holds the whole picture.
    QTest::newRow("grey tiled TIFF, one tile row")
        << TiledTiffs::write(colour.convertToFormat(QImage::Format_Grayscale8), {64, 128}) << true;
    // Qt's reader cannot read it: read whole, it is refused on both roads.
    QTest::newRow("tiled TIFF, a tile wider than the picture")
        << TiledTiffs::write(colour, {256, 128}) << false;
    QTest::newRow("TIFF with alpha")
        << ImageEncoder::encode(colour.convertToFormat(QImage::Format_ARGB32),
                                ImageFileFormat::TIFF, 1.0f)
        << false;
    QTest::newRow("TIFF with a profile")
        << ImageEncoder::encode(profiled, ImageFileFormat::TIFF, 1.0f) << false;
}

void TestStreamedExport::rowsAreTheWholeReadingsPixels()
{
    QFETCH(QByteArray, png);
    QFETCH(bool, taken);
    // The name has no extension, so it gives no hint of the format.
    const auto source = ImageSource::fromBytes(png, QStringLiteral("in"));
    QVERIFY(source);
    // The question asked beforehand and the actual start have to agree: a caller that chose this
    // road on the first answer would otherwise be left without rows.
    QCOMPARE(PhotoRowDecoder::takes(*source), taken);
    PhotoRowDecoder decoder;
    QCOMPARE(decoder.start(*source), taken);
    if (!taken)
        return;
    // As the whole-picture road composes it: grey made colour, in RGB32 or, with alpha, ARGB32
    // premultiplied.
    const QImage::Format form =
        decoder.hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Both sides are brought to the same format, since QImage's comparison treats pictures of
    // different formats as unequal whatever they show.
    const QImage whole =
        FileUtils::sharedUtils().readFullResolution(*source).image.convertToFormat(form);
    QImage rows(decoder.size(), form);
    // The comparison below includes the colour space, so the tag from the decoder is tested along
    // with the pixels.
    rows.setColorSpace(decoder.colorSpace());
    // The group size follows from the position: 1 row at 0, 2 at 1, 4 at 3, then 1 again at 7. The
    // sizes 1, 2, 4 repeat until the last group is cut to what is left.
    for (int y = 0; y < rows.height();) {
        // In uneven groups, as the export's decoder thread asks for them.
        const int count = std::min(1 + y % 7, rows.height() - y);
        std::vector<uchar *> into;
        for (int i = 0; i < count; ++i)
            into.push_back(rows.scanLine(y + i));
        QVERIFY2(decoder.readRows(into.data(), count), qPrintable(decoder.errorString()));
        y += count;
    }
    QVERIFY(rows == whole);
    // Points at a valid row, so a refusal means that the decoder knows it is at the end.
    uchar *beyond = rows.scanLine(0);
    QVERIFY(!decoder.readRows(&beyond, 1));
    // Holds for the Display P3 row too, whose colours are described by colorSpace() instead.
    QVERIFY(decoder.iccProfile().isEmpty());
}

void TestStreamedExport::damagedTileIsNamed()
{
    // The first tile's deflate stream (right after the header) broken: the row of tiles it is
    // in cannot be read, and libtiff's words say why.
    QByteArray tiff = TiledTiffs::write(photo(QSize(96, 80)), {32, 32});
    // The header takes 8 bytes, so this changes bytes 18 to 25 of the file and leaves the start of
    // the stream as it was. XOR with a value other than zero changes a byte whatever it held.
    for (int i = 10; i < 18; ++i)
        tiff[8 + i] = char(tiff[8 + i] ^ 0x5A);
    const auto source = ImageSource::fromBytes(tiff, QStringLiteral("tiled.tif"));
    QVERIFY(source);
    PhotoRowDecoder decoder;
    // The start still succeeds, because the damage is in the pixel data and shows only when a row
    // is asked for.
    QVERIFY(decoder.start(*source));
    QImage rows(decoder.size(), QImage::Format_RGB32);
    uchar *first = rows.scanLine(0);
    // A single row is enough to meet the damage: it runs through the first tile, which has to be
    // inflated to give it.
    QVERIFY(!decoder.readRows(&first, 1));
    QVERIFY2(decoder.errorString().startsWith(QLatin1String("the TIFF decoder: ")),
             qPrintable(decoder.errorString()));
}

void TestStreamedExport::bandsWriteTheWholePicturesFile_data()
{
    using SliderTable::Slider;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<float>("blur");
    QTest::addColumn<int>("field");
    QTest::addColumn<float>("value");
    // Adds one export to the table. A blur of -1 stands for no mask at all, while 0 keeps the mask
    // and sets the blur to nothing. A row without a slider leaves the others at their starting
    // values.
    const auto row = [](const char *name, Kind kind, QSize size, int orientation,
                        const char *extension, float blur, int field = kNoSlider, float value = 0) {
        QTest::newRow(name) << int(kind) << size << orientation << QString::fromLatin1(extension)
                            << blur << field << value;
    };
    // Both sides are odd, so halved chroma and the edges of blocks do not come out even. The size
    // is that of the stored layout; the test turns it for orientations 5 to 8.
    const QSize size(301, 187);
    // Every control that works pixel by pixel, on the common road: a camera JPEG to JPEG.
    row("blur", Kind::Jpeg420, size, 1, "jpg", 60);
    row("no blur", Kind::Jpeg420, size, 1, "jpg", 0);
    row("contrast", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::Contrast), 60);
    row("highlights", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::Highlights), -70);
    row("saturation", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::Saturation), 50);
    row("warmth", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::Warmth), 40);
    row("vignette", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::Vignette), 0.3f);
    row("edge blur", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::EdgeBlurAmount), 60);
    row("in-focus brightness", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::InFocusBrightness),
        40);
    row("in-focus warmth", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::InFocusWarmth), -40);
    row("in-focus vividness", Kind::Jpeg420, size, 1, "jpg", 60, int(Slider::InFocusVividness), 70);
    // Orientations: made in the stored layout, the mask turned to it.
    row("turned 6", Kind::Jpeg420, size, 6, "jpg", 60, int(Slider::EdgeBlurAmount), 30);
    row("turned 8", Kind::Jpeg444, size, 8, "jpg", 100);
    row("mirrored 5", Kind::Jpeg444, size, 5, "jpg", 40, int(Slider::Contrast), -30);
    row("turned 3", Kind::Jpeg420, size, 3, "jpg", 60);
    // More rows than the decoder's ring holds, a wide disc.
    row("tall, ring reused", Kind::Jpeg420, QSize(640, 1100), 1, "jpg", 100);
    // Every format, and sources decoded whole.
    row("to PNG", Kind::Jpeg420, size, 6, "png", 60, int(Slider::Saturation), 30);
    row("to TIFF", Kind::Jpeg420, size, 6, "tiff", 60);
    row("to BMP", Kind::Jpeg420, size, 8, "bmp", 60);
    // At 301 by 187 this GIF has 56,287 pixels, far below the megapixel from which the palette
    // rows are made in runs. The larger GIFs further down cover the other side.
    row("to GIF", Kind::Jpeg420, size, 1, "gif", 60);
    row("grey JPEG", Kind::GreyJpeg, size, 1, "jpg", 60, int(Slider::InFocusWarmth), 30);
    row("CMYK JPEG", Kind::CmykJpeg, size, 1, "jpg", 60);
    row("PNG", Kind::Png, size, 6, "jpg", 60, int(Slider::Highlights), 40);
    row("translucent PNG to PNG", Kind::PngAlpha, size, 1, "png", 60, int(Slider::Vignette), 0.2f);
    row("translucent PNG to TIFF", Kind::PngAlpha, size, 1, "tiff", 60,
        int(Slider::InFocusBrightness), -20);
    // Into 8 bits (TIFF and PNG get a blur and its adjustments composed in 16, whole).
    row("16-bit PNG to JPEG", Kind::Png16, size, 1, "jpg", 60, int(Slider::Contrast), 2.0f);
    // TIFF strips that straddle the bands they are made from.
    row("TIFF in strips", Kind::Jpeg420, QSize(1500, 2000), 6, "tiff", 30);
    row("translucent TIFF in strips", Kind::PngAlpha, QSize(1200, 1800), 1, "tiff", 30);
    row("PNG in strips", Kind::Jpeg420, QSize(700, 900), 1, "png", 30);
    row("translucent PNG in strips", Kind::PngAlpha, QSize(600, 800), 1, "png", 30);
    // Narrow and very tall, so that a strip holding a useful amount of data spans many rows.
    row("narrow PNG in strips", Kind::Jpeg420, QSize(24, 3000), 1, "png", 10);
    // A GIF's palette rows made ahead (in runs once the picture is above a megapixel, through
    // a ring of their own for a JPEG), a BMP's rows written at their places in the file.
    row("GIF in strips", Kind::Jpeg420, QSize(1500, 1000), 1, "gif", 30);
    row("translucent GIF in strips", Kind::PngAlpha, QSize(1200, 1000), 1, "gif", 30,
        int(Slider::Warmth), 30);
    row("BMP in strips", Kind::Jpeg420, QSize(700, 900), 1, "bmp", 30);
    row("translucent BMP in strips", Kind::PngAlpha, QSize(300, 200), 1, "bmp", 60);
    row("TIFF to JPEG", Kind::Tiff, size, 6, "jpg", 60);
    // Turned sources into formats without an orientation entry: the rows turned as they are
    // encoded.
    row("turned 2 to PNG", Kind::Jpeg444, size, 2, "png", 60);
    row("turned 3 to GIF", Kind::Jpeg420, size, 3, "gif", 60);
    row("turned 4 to BMP", Kind::Jpeg420, size, 4, "bmp", 60);
    row("turned 5 to PNG", Kind::Jpeg420, size, 5, "png", 60);
    // 1300 by 900 is 1,170,000 pixels, above a megapixel, so turning meets the palette rows made
    // in runs.
    row("turned 7 to GIF", Kind::Jpeg444, QSize(1300, 900), 7, "gif", 30);
    row("translucent, turned 6 to BMP", Kind::PngAlpha, size, 6, "bmp", 60);
    // Nothing composed: decoded rows re-encoded.
    row("no mask", Kind::Jpeg420, size, 6, "jpg", -1);
    row("no mask to PNG", Kind::Jpeg420, QSize(700, 900), 1, "png", -1);
    row("no mask to TIFF", Kind::Jpeg420, size, 6, "tiff", -1);
    row("no mask to GIF", Kind::Jpeg420, QSize(1500, 1000), 1, "gif", -1);
    row("no mask to BMP", Kind::Jpeg420, size, 1, "bmp", -1);
    row("no mask, turned 6 to PNG", Kind::Jpeg420, size, 6, "png", -1);
    // A PNG decoded row by row too.
    row("PNG rows to PNG", Kind::Png, QSize(700, 900), 1, "png", 30);
    row("PNG rows, no mask", Kind::Png, QSize(700, 900), 1, "jpg", -1);
    row("PNG rows, turned 8 to TIFF", Kind::Png, size, 8, "tiff", 60);
    row("translucent PNG rows, no mask to PNG", Kind::PngAlpha, QSize(700, 900), 1, "png", -1);
    row("translucent PNG rows, no mask to JPEG", Kind::PngAlpha, size, 1, "jpg", -1);
    row("translucent PNG rows, no mask to TIFF", Kind::PngAlpha, size, 1, "tiff", -1);
    row("translucent PNG rows, no mask to BMP", Kind::PngAlpha, size, 1, "bmp", -1);
    row("translucent PNG rows, no mask to GIF", Kind::PngAlpha, QSize(1200, 1000), 1, "gif", -1);
    row("16-bit PNG rows to GIF", Kind::Png16, QSize(1200, 1000), 1, "gif", 30);
    row("16-bit PNG rows, no mask to JPEG", Kind::Png16, QSize(700, 900), 6, "jpg", -1);
    row("TIFF rows, no mask", Kind::Tiff, QSize(700, 900), 1, "png", -1);
    row("TIFF rows to TIFF", Kind::Tiff, QSize(700, 900), 1, "tiff", 30);
}

void TestStreamedExport::bandsWriteTheWholePicturesFile()
{
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QFETCH(QString, extension);
    QFETCH(float, blur);
    QFETCH(int, field);
    QFETCH(float, value);
    QTemporaryDir dir;
    const QString input = dir.filePath(Kind(kind) == Kind::Png || Kind(kind) == Kind::PngAlpha ||
                                               Kind(kind) == Kind::Png16
                                           ? QStringLiteral("in.png")
                                       : Kind(kind) == Kind::Tiff ? QStringLiteral("in.tif")
                                                                  : QStringLiteral("in.jpg"));
    // Orientations 5 to 8 swap the sides. For 301 by 187 and orientation 6 the upright photo is
    // 187 by 301, and makePhoto turns it back to 301 by 187 in the file.
    const QSize upright = orientation >= 5 ? size.transposed() : size;
    QVERIFY(makePhoto(input, Kind(kind), upright, orientation));
    auto settings = SliderTable::recordAtStart();
    // Keeps the -1 that marks a row without a mask from reaching the settings as a negative blur.
    settings->setBlurAmount(std::max(0.0f, blur));
    if (field != kNoSlider)
        SliderTable::captureInto(*settings, SliderTable::Slider(field), value);
    settings->setColorVignette(QColor(30, 60, 200));
    // The mask is in upright coordinates and a third of the photo's size, about 62 by 100 for an
    // upright 187 by 301, so the masked rows also test the enlarging and, where needed, the
    // turning.
    const QImage mask = blur < 0 ? QImage() : paintedMask(upright / 3);

    const Exports e = exportBothWays(input, dir.path(), extension, mask, settings);
    // Checked first: without it a silent return to whole pictures would make the comparison below
    // compare a road with itself.
    QVERIFY2(e.whyNot.isEmpty(), qPrintable(e.whyNot));
    QVERIFY(e.whole.written && e.whole.written->ok);
    QVERIFY2(e.streamed.written && e.streamed.written->ok, qPrintable(e.streamed.problem.message));
    // The picture counts as rendered although none is handed back, which is what keepRendering set
    // to false asks for.
    QVERIFY(e.streamed.rendered);
    QVERIFY(e.streamed.image.isNull());
    // Two missing files would both read as empty and compare equal.
    QVERIFY(!e.wholeBytes.isEmpty());
    // Whole files are compared, not only pixels, so the metadata and the layout of the compressed
    // data have to match as well.
    QVERIFY2(e.streamedBytes == e.wholeBytes,
             qPrintable(firstDifference(e.streamedBytes, e.wholeBytes)));
    QCOMPARE(e.streamed.warnings, e.whole.warnings);
}

void TestStreamedExport::maskFileGivesTheDecodedMasksFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("maskSize");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<float>("edgeBlur");
    QTest::addColumn<bool>("people");
    // The size of the upright photo in each row. A mask of the same size needs no enlarging, which
    // is what lets its rows be read in step with the photo's.
    const QSize photo(640, 1100);
    // The edge blur and the people default to off, so that a row names only what sets it apart.
    const auto row = [&](const char *name, MaskFile kind, QSize size, int orientation,
                         const char *extension, float edgeBlur = 0, bool people = false) {
        QTest::newRow(name) << int(kind) << size << orientation << QString::fromLatin1(extension)
                            << edgeBlur << people;
    };
    // Rows decoded beside the photo's (a GIF's all before its palette is made).
    row("grey", MaskFile::Grey, photo, 1, "jpg");
    row("into GIF", MaskFile::Colour, photo, 1, "gif");
    row("colour", MaskFile::Colour, photo, 1, "jpg");
    row("alpha", MaskFile::Alpha, photo, 1, "jpg");
    row("into BMP", MaskFile::Colour, photo, 1, "bmp");
    row("into PNG", MaskFile::Colour, photo, 1, "png");
    row("into TIFF", MaskFile::Grey, photo, 1, "tif");
    row("damaged part-way", MaskFile::Damaged, photo, 1, "jpg");
    // Decoded whole first: enlarged, softened or turned.
    row("preview size", MaskFile::Colour, photo / 3, 1, "jpg");
    row("JPEG", MaskFile::Jpeg, photo, 1, "jpg");
    row("edge blur", MaskFile::Grey, photo, 1, "jpg", 40);
    // The mask is upright, 640 by 1100, while the stored photo lies on its side at 1100 by 640, so
    // the mask's rows do not run along the photo's.
    row("turned photo", MaskFile::Colour, photo, 6, "jpg");
    // Decoded before the export: the people named in the metadata written before the pixels
    // go only if something is painted.
    row("people into PNG", MaskFile::Colour, photo, 1, "png", 0, true);
    row("people into TIFF", MaskFile::Colour, photo, 1, "tif", 0, true);
    row("people into JPEG", MaskFile::Colour, photo, 1, "jpg", 0, true);
    // A black mask has nothing painted, so the name has to survive into the new file; the rows
    // with strokes expect it gone.
    row("people kept, into PNG", MaskFile::Black, photo, 1, "png", 0, true);
    row("people kept, into TIFF", MaskFile::Black, photo, 1, "tif", 0, true);
    row("people kept, into JPEG", MaskFile::Black, photo, 1, "jpg", 0, true);
}

void TestStreamedExport::maskFileGivesTheDecodedMasksFile()
{
    QFETCH(int, kind);
    QFETCH(QSize, maskSize);
    QFETCH(int, orientation);
    QFETCH(QString, extension);
    QFETCH(float, edgeBlur);
    QFETCH(bool, people);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.jpg"));
    // The photo with a name in its metadata is written upright. The orientation of the row is not
    // passed on here, and the rows with people all use 1.
    if (people) {
        TestPhotos::Metadata metadata;
        metadata.xmp.insert(QStringLiteral("Xmp.iptcExt.PersonInImage"),
                            QStringLiteral("Alice Martin"));
        QVERIFY(TestPhotos::writeJpeg(input, photo(QSize(640, 1100)), metadata));
    } else {
        QVERIFY(makePhoto(input, Kind::Jpeg420, QSize(640, 1100), orientation));
    }
    const QString maskPath =
        dir.filePath(QStringLiteral("mask.") + (MaskFile(kind) == MaskFile::Jpeg ? "jpg" : "png"));
    QVERIFY(writeMaskFile(maskPath, MaskFile(kind), maskSize));
    const std::shared_ptr<const ImageSource> maskFile = ImageSource::open(maskPath);
    QVERIFY(maskFile);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(input);
    QVERIFY(photo);
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60);
    SliderTable::captureInto(*settings, SliderTable::Slider::EdgeBlurAmount, edgeBlur);

    ExportPipeline::Request request;
    request.imageUrl = input;
    request.settings = settings;
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, 0.9f);
    request.keepRendering = false;
    ImageProblem problem;
    // The reference: the mask decoded whole at its own size. For the damaged file this fills
    // problem, and that decides further down which result is expected of the undecoded mask.
    request.maskImage = MaskReading::flattened(*maskFile, maskFile->uprightSize(), &problem);
    request.outputPath = dir.filePath(QStringLiteral("decoded.") + extension);
    const ExportPipeline::Outcome decoded = ExportPipeline::run(request);

    // Cleared so that the file is the only mask in the request, and everything else stays as it
    // was for the first run.
    request.maskImage = QImage();
    request.maskFile = maskFile;
    request.outputPath = dir.filePath(QStringLiteral("undecoded.") + extension);
    const ExportPipeline::Outcome undecoded = ExportPipeline::run(request);
    // Covers the damaged mask. The export has to stop with the same message as the plain reading,
    // and no output file may be left that would show the photo without its blur.
    if (problem) {
        // A mask no reader can decode fails the export as it failed its reading.
        QVERIFY(!undecoded.rendered && undecoded.maskUnreadable);
        QCOMPARE(undecoded.problem.message, problem.message);
        QVERIFY(!QFile::exists(request.outputPath));
        return;
    }
    QVERIFY(decoded.written && decoded.written->ok);
    QVERIFY2(undecoded.written && undecoded.written->ok, qPrintable(undecoded.problem.message));
    const QByteArray expected = readAll(dir.filePath(QStringLiteral("decoded.") + extension));
    const QByteArray made = readAll(request.outputPath);
    QVERIFY2(made == expected, qPrintable(firstDifference(made, expected)));
    QCOMPARE(undecoded.warnings, decoded.warnings);
    // Searches the raw bytes of the file, so a copy of the name in any block of readable metadata
    // counts, not only in the one a reader would look at.
    if (people)
        QCOMPARE(made.contains("Alice Martin"), MaskFile(kind) == MaskFile::Black);

    // The same mask drawn row by row (the editor's strokes) at the size it has.
    request.maskFile.reset();
    // Takes the mask already flattened, so the drawn rows carry the same green values as the
    // decoded mask, and the result is held to the same expected bytes.
    request.maskRows = std::make_shared<GreenRows>(
        MaskReading::flattened(*maskFile, maskFile->uprightSize(), &problem));
    request.outputPath = dir.filePath(QStringLiteral("drawn.") + extension);
    const ExportPipeline::Outcome drawn = ExportPipeline::run(request);
    QVERIFY2(drawn.written && drawn.written->ok, qPrintable(drawn.problem.message));
    const QByteArray drawnBytes = readAll(request.outputPath);
    QVERIFY2(drawnBytes == expected, qPrintable(firstDifference(drawnBytes, expected)));
    QCOMPARE(drawn.warnings, decoded.warnings);
}

// Rows that cannot be drawn never let the photo through unmasked: nothing is written.
void TestStreamedExport::drawnMaskThatCannotBeHadWritesNothing()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.jpg"));
    QVERIFY(makePhoto(input, Kind::Jpeg420, QSize(320, 240), 1));
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(input);
    QVERIFY(photo);
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60);
    // Both settings have to refuse: with false the export may run in bands, with true the finished
    // picture is wanted back.
    for (const bool keepRendering : {false, true}) {
        ExportPipeline::Request request;
        request.imageUrl = input;
        request.settings = settings;
        request.writing = ExportPipeline::writingContext(*photo, {"jpg"}, "jpg", 0.9f);
        request.keepRendering = keepRendering;
        // Made from a null picture, so the mask is present in the request but has a size of 0 by
        // 0. That has to count as a failure and not as a request without a mask.
        request.maskRows = std::make_shared<GreenRows>(QImage());
        request.outputPath = dir.filePath(QStringLiteral("out.jpg"));
        const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
        QVERIFY(!outcome.rendered);
        QVERIFY(outcome.problem);
        QVERIFY(outcome.image.isNull());
        // Both passes use the same path, so a file left by either of them is caught.
        QVERIFY(!QFile::exists(request.outputPath));
    }
}

void TestStreamedExport::rowsTheDiskRefusesLeaveNoFile_data()
{
    // Files written as their rows come: a BMP's rows, a PNG's, TIFF's or GIF's strips in order.
    QTest::addColumn<QString>("extension");
    QTest::newRow("BMP") << QStringLiteral("bmp");
    QTest::newRow("PNG") << QStringLiteral("png");
    QTest::newRow("TIFF") << QStringLiteral("tif");
    QTest::newRow("GIF") << QStringLiteral("gif");
}

void TestStreamedExport::rowsTheDiskRefusesLeaveNoFile()
{
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.jpg"));
    QVERIFY(makePhoto(input, Kind::Jpeg420, QSize(400, 300), 1));
    // The target exists beforehand, so the test can see that a failed export leaves the earlier
    // file as it was.
    const QString target = dir.filePath(QStringLiteral("earlier.") + extension);
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
    // Closed before the export, so that the earlier contents are on the disk and not still in
    // QFile's buffer.
    earlier.close();
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(input);
    QVERIFY(photo);
    auto settings = SliderTable::recordAtStart();
    settings->setBlurAmount(60);
    ExportPipeline::Request request;
    request.imageUrl = input;
    // A third of the photo's 400 by 300, so this mask is enlarged as well.
    request.maskImage = paintedMask(QSize(133, 100));
    request.settings = settings;
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, 0.9f);
    request.outputPath = target;
    request.keepRendering = false;

    // Rows refused part-way into the file.
    FileSizeLimit limit(64 * 1024);
    // Without a limit in force the export would simply succeed, and the checks below would fail
    // for a misleading reason.
    QVERIFY(limit.isSet());
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    // Lifted right after the run, so that only the export works under it and not the test's own
    // reading and reporting.
    limit.lift();

    // The outcome does hold a result of the writing, but a failed one: the rows were made, and the
    // disk refused them.
    QVERIFY(outcome.written);
    QVERIFY(!outcome.written->ok);
    // The system's own words for a file beyond the size limit, so the reason given is the real one
    // and not a general message.
    QVERIFY2(outcome.written->errorString.contains(QLatin1String("File too large")),
             qPrintable(outcome.written->errorString));
    // Still the old contents, so the new rows did not go straight into the target.
    QCOMPARE(readAll(target), QByteArray("an earlier export"));
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show.
    // The list comes sorted by name, which puts the earlier export before in.jpg.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"earlier." + extension, "in.jpg"}));
}

void TestStreamedExport::pictureWiderThanAGifGoesTheWholePictureRoad()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("wide.png"));
    // GIF stores the width in 16 bits, which ends at 65,535. Two rows keep the picture small in
    // memory although it is 70,000 wide.
    QImage wide(70000, 2, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    QVERIFY(wide.save(input));
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(input, &problem);
    QVERIFY(source);
    const auto settings = SliderTable::recordAtStart();
    // With or without a mask the answer has to be a reason, since the limit belongs to the format
    // and not to the composition.
    for (const bool masked : {true, false})
        QVERIFY(
            !StreamedExport::whyNot(*source, masked, ImageFileFormat::GIF, 1, settings).isEmpty());
    // The same picture may go to PNG in bands, which shows that the GIF's limit is the reason and
    // not the width as such.
    QVERIFY(StreamedExport::whyNot(*source, true, ImageFileFormat::PNG, 1, settings).isEmpty());
}

void TestStreamedExport::fileWrittenInOrderCostsAWindow_data()
{
    QTest::addColumn<ImageFileFormat>("format");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<bool>("window");
    QTest::newRow("TIFF") << ImageFileFormat::TIFF << false << true;
    // A TIFF can record its orientation, so the stored layout is kept and a turned photo is still
    // written in order.
    QTest::newRow("TIFF, turned") << ImageFileFormat::TIFF << true << true;
    QTest::newRow("PNG") << ImageFileFormat::PNG << false << true;
    QTest::newRow("BMP") << ImageFileFormat::BMP << false << true;
    QTest::newRow("GIF") << ImageFileFormat::GIF << false << true;
    // Encoded from the whole upright result.
    QTest::newRow("PNG, turned") << ImageFileFormat::PNG << true << false;
    QTest::newRow("GIF, turned") << ImageFileFormat::GIF << true << false;
}

void TestStreamedExport::fileWrittenInOrderCostsAWindow()
{
    QFETCH(ImageFileFormat, format);
    QFETCH(bool, turned);
    QFETCH(bool, window);
    // A huge picture from a small file, decoded row by row and re-encoded: a TIFF, PNG, BMP or
    // GIF file in the stored layout is written strip by strip, so a taller picture costs no more
    // however little its content compresses; a file held whole costs its pixels.
    ImageLimits::Work work;
    work.masked = false;
    work.output = format;
    work.turnsBack = turned;
    work.streamed = true;
    work.rowsDecoded = true;
    work.size = QSize(30000, 30000);
    // Only a figure worked out from the description; the test makes no picture of this size.
    const qint64 peak = ImageLimits::peakBytes(work);
    work.size = QSize(30000, 60000);
    // What 30,000 more rows add, that is another 900 million pixels.
    const qint64 more = ImageLimits::peakBytes(work) - peak;
    const qint64 morePixels = 30000ll * 30000;
    const QString figures =
        QStringLiteral("%1 MB, %2 MB more for twice the height").arg(peak >> 20).arg(more >> 20);
    // With a window the extra height may cost nothing at all, and the total has to stay under 900
    // million bytes, less than one byte a pixel of the first picture. Otherwise the growth has to
    // exceed two bytes for each added pixel, 1.8 billion bytes.
    if (window)
        QVERIFY2(more == 0 && peak < morePixels, qPrintable(figures));
    else
        QVERIFY2(more > 2 * morePixels, qPrintable(figures));
}

void TestStreamedExport::thumbnailAveragesEachBlock_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("as small as a thumbnail") << QSize(7, 5) << false;
    QTest::newRow("one column more") << QSize(161, 3) << false;
    QTest::newRow("a camera's width") << QSize(6000, 4) << false;
    // Blocks this long put large sums into each average, where an accumulator or a table made for
    // shorter blocks would fail.
    QTest::newRow("blocks wider than 256 pixels") << QSize(50000, 2) << false;
    QTest::newRow("translucent, tall") << QSize(300, 1000) << true;
}

void TestStreamedExport::thumbnailAveragesEachBlock()
{
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // Bright values, so that sums of long blocks are large.
            const int a = alpha ? 128 + int(state >> 25) : 255;
            // Each channel is held to the alpha, because a premultiplied colour may not exceed it.
            // Red runs from 200 to 263 before the cut, and in an opaque picture the cut is at 255.
            line[x] = qRgba(std::min(a, 200 + int(state >> 26 & 63)),
                            std::min(a, int(state >> 8 & 255)), std::min(a, int(state & 255)), a);
        }
    }
    const QImage thumbnail = ThumbnailMaker::of(image);
    // A picture that fits keeps its size and is not enlarged. A very flat one, such as 50000 by 2,
    // would scale to a height of 0, so each side is raised to at least 1.
    const QSize small = size.width() <= ThumbnailMaker::kLongestSide &&
                                size.height() <= ThumbnailMaker::kLongestSide
                            ? size
                            : size.scaled(ThumbnailMaker::kLongestSide,
                                          ThumbnailMaker::kLongestSide, Qt::KeepAspectRatio)
                                  .expandedTo(QSize(1, 1));
    QCOMPARE(thumbnail.size(), small);
    // Column x and row y of the picture belong to column x * w / W and row y * h / H.
    const auto start = [](qint64 i, int whole, int part) {
        // Rounds up, giving the first column whose x * part / whole reaches i. With 7 columns into
        // 3 the starts are 0, 3, 5 and 7, so the blocks are 3, 2 and 2 wide. The 64-bit index
        // keeps the product from overflowing.
        return int((i * whole + part - 1) / part);
    };
    for (int j = 0; j < small.height(); ++j) {
        for (int i = 0; i < small.width(); ++i) {
            // Plain 64-bit sums over every pixel of the block: slow, but simple enough to serve as
            // the reference for the faster thumbnail.
            quint64 sums[4] = {};
            quint64 count = 0;
            // A block ends where the next one starts, so each pixel is counted once. The thumbnail
            // is no larger than the picture on either side, so a block has at least one pixel and
            // count is not zero below.
            for (int y = start(j, size.height(), small.height());
                 y < start(j + 1, size.height(), small.height()); ++y)
                for (int x = start(i, size.width(), small.width());
                     x < start(i + 1, size.width(), small.width()); ++x) {
                    // For a premultiplied picture QImage::pixel returns the value as stored, so
                    // the averages are premultiplied too, like the thumbnail's pixels read from
                    // its scan line below.
                    const QRgb px = image.pixel(x, y);
                    sums[0] += quint64(qRed(px));
                    sums[1] += quint64(qGreen(px));
                    sums[2] += quint64(qBlue(px));
                    sums[3] += quint64(qAlpha(px));
                    ++count;
                }
            // Rounds to the nearest value with halves going up: a sum of 10 over 4 pixels gives 12
            // / 4 = 3, and a sum of 9 gives 11 / 4 = 2.
            const auto average = [count](quint64 sum) { return int((sum + count / 2) / count); };
            const QRgb want =
                qRgba(average(sums[0]), average(sums[1]), average(sums[2]), average(sums[3]));
            const QRgb got = reinterpret_cast<const QRgb *>(thumbnail.constScanLine(j))[i];
            // QFAIL returns from the test, so the first wrong pixel is reported and not thousands
            // of them.
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("thumbnail pixel %1,%2: %3, not %4")
                                     .arg(i)
                                     .arg(j)
                                     .arg(got, 8, 16)
                                     .arg(want, 8, 16)));
        }
    }
}

// Starts a QCoreApplication without a window system, which is enough for QImage and lets the test
// run where there is no display. The moc file is included because the class with Q_OBJECT is
// declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestStreamedExport)
#include "tst_streamedexport.moc"
