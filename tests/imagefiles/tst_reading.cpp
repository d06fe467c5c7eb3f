/*
 * Checks what two readers make of files whose content is known beforehand: the one for plain PNG
 * masks, and FileUtils for photos. Mask bytes are built in memory, partly chunk by chunk so that
 * filter, colour type and header are under control, and the reader's green must equal the one
 * taken from Qt's picture; forms it does not take must be refused. Photos are written to a
 * temporary directory shared by the cases, then read back and judged by size, format and an
 * upright pattern. Qt Test calls initTestCase before everything else, which sets the image limits
 * the reading runs under.
 */
#include "imagefiles/FileUtils.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PlainPngMask.h"
#include "support/HandMadeFiles.h"
#include "support/TestPhotos.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <iostream>
#include <sstream>

namespace {

// Collects what the code under test writes to standard error.
class CapturedStandardError
{
public:
    // Setting the new buffer returns the old one, which is kept for the way back. Only what goes
    // through std::cerr is caught, not writes to the C stream.
    CapturedStandardError() : m_previous(std::cerr.rdbuf(m_text.rdbuf())) {}
    // The old buffer goes back before the members are destroyed; otherwise std::cerr would go on
    // writing into a string stream that no longer exists.
    ~CapturedStandardError() { std::cerr.rdbuf(m_previous); }
    QString text() const { return QString::fromStdString(m_text.str()); }

private:
    // Must stay declared before the saved pointer: members are initialised in order, and the
    // pointer's initialiser already uses this stream's buffer.
    std::ostringstream m_text;
    std::streambuf *m_previous;
};

FileUtils &utils()
{
    return FileUtils::sharedUtils();
}

// The CRC PNG prescribes, worked out bit by bit: it starts with all bits set and is inverted at
// the end, so empty input gives 0.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be extended with ones and spoil the
        // upper 24 bits; the cast prevents that.
        crc ^= quint8(c);
        // The subtraction makes a mask of the lowest bit: all ones if it is 1, zero if it is 0.
        // The polynomial is thus applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, so 6 bytes of data make a chunk of 18. The type must have four characters.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32Of(body), crc.data());
    return out + body + crc;
}

// An 8-bit PNG of `colourType` whose rows take the five filters in turn, so that each is undone;
// `extra` chunks go before the image data.
QByteArray filteredPng(QSize size, int colourType, const QByteArray &extra = {}, int interlace = 0)
{
    // Bytes a pixel for grey, grey with alpha, RGB and, for whatever else is passed, RGBA. It is
    // also the distance at which the filters look for the neighbour on the left.
    const int bpp = colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    const int stride = size.width() * bpp;
    // Width and height take four bytes each, then come depth, colour type, compression, filter
    // method and interlacing. The two not set below stay 0, the only value PNG defines for them.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;
    header[9] = char(colourType);
    // Interlacing is stated in the header alone; the rows that follow are in plain order whatever
    // is passed.
    header[12] = char(interlace);
    QByteArray raw;
    // PNG takes the row above the first one as zeros, which is what the predictions for row 0
    // need.
    QByteArray previous(stride, '\0');
    // A fixed start makes the same bytes in each run, so a failure can be repeated.
    quint32 state = 99;
    for (int y = 0; y < size.height(); ++y) {
        QByteArray row(stride, '\0');
        for (int i = 0; i < stride; ++i) {
            // Unsigned overflow wraps, as this kind of generator needs. The top byte is taken
            // because the low bits of such a sequence repeat after a short while.
            state = state * 1664525u + 1013904223u;
            row[i] = char(state >> 24);
        }
        const int filter = y % 5;
        QByteArray filtered(stride, '\0');
        for (int i = 0; i < stride; ++i) {
            // Neighbours come from the unfiltered rows, as the reader has them restored when it
            // undoes the filter. Left of the first pixel they count as 0.
            const int left = i >= bpp ? quint8(row[i - bpp]) : 0;
            const int up = quint8(previous[i]);
            const int upLeft = i >= bpp ? quint8(previous[i - bpp]) : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = left;
            else if (filter == 2)
                predicted = up;
            else if (filter == 3)
                predicted = (left + up) / 2;
            else if (filter == 4) {
                // The Paeth prediction: whichever neighbour lies nearest to left + up - upLeft,
                // with ties going to left, then up. With left 10, up 20 and upLeft 10 the sum is
                // 20, the distances 10, 0 and 10, and up is taken. The sum can be below 0 or above
                // 255, so it has to be an int.
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            // The difference is kept modulo 256: 3 with a prediction of 10 is stored as 249, and
            // the reader's 249 + 10 wraps back to 3.
            filtered[i] = char(quint8(row[i]) - predicted);
        }
        raw += char(filter) + filtered;
        previous = row;
    }
    // qCompress puts four bytes of its own, the uncompressed length, before the zlib stream. PNG
    // has no place for them, so they are cut off.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extra +
           chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", {});
}

// Writes a PNG into memory in the form Qt's writer picks for the image's format. The rows named
// for 16 bits and for a palette depend on that choice.
QByteArray encodedByQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(TestPhotos::CraftedExif)

class TestReading : public QObject
{
    Q_OBJECT

private:
    // One directory serves all cases and is removed with the object. Files stay until then, so
    // each case needs a name of its own.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // A width of 1 leaves every byte without a left neighbour, and 11 rows bring each of the five
    // filters round at least twice.
    void plainMaskPngsReadAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("png");
        for (const int type : {0, 2, 4, 6})
            for (const int width : {1, 7, 301})
                QTest::addRow("colour type %d, %d wide", type, width)
                    << filteredPng(QSize(width, 11), type);
        // Every green under every alpha, as Qt premultiplies it.
        QImage all(256, 256, QImage::Format_ARGB32);
        // Alpha runs down and green across, so the 65536 pixels hold every pair once. Red and blue
        // vary as well, so reading the wrong channel would show.
        for (int a = 0; a < 256; ++a)
            for (int g = 0; g < 256; ++g)
                all.setPixel(g, a, qRgba(255 - g, g, a / 2, a));
        QTest::newRow("every green and alpha") << encodedByQt(all);
        QImage mask(640, 420, QImage::Format_RGB32);
        // A new QImage has undefined content, so the surroundings of the painted part have to be
        // filled first.
        mask.fill(Qt::black);
        // Green starts at (50 + 100) / 2 = 75 in the upper left corner of the painted part and is
        // held at 255 from x + y = 510 on.
        for (int y = 100; y < 300; ++y)
            for (int x = 50; x < 400; ++x)
                mask.setPixel(x, y, qRgb(0, std::min(255, (x + y) / 2), 0));
        QTest::newRow("a painted mask, as Qt writes it") << encodedByQt(mask);
        QTest::newRow("a painted mask in grey")
            << encodedByQt(mask.convertToFormat(QImage::Format_Grayscale8));
    }

    // Takes Qt's picture as the truth and asks for the same green twice: from the whole decoding,
    // then row by row through RowReader.
    void plainMaskPngsReadAsQtReadsThem()
    {
        QFETCH(QByteArray, png);
        const QImage qt = QImage::fromData(png, "PNG");
        QVERIFY(!qt.isNull());
        const std::optional<PlainPngMask::Decoded> plain = PlainPngMask::decode(png);
        QVERIFY(plain);
        // The quick reader also reports the format Qt would have given, although it never builds
        // that image.
        QCOMPARE(plain->qtForm, qt.format());
        QCOMPARE(plain->green, MaskReading::flattenedGreen(qt));

        // The same rows in the export's two steps, each stored row unfiltered against the one
        // before it in a ring of two.
        PlainPngMask::RowReader reader;
        QVERIFY(reader.start(png));
        const size_t slot = reader.storedBytes() + 4;
        std::vector<uchar> ring(2 * slot);
        QImage rows(reader.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < rows.height(); ++y) {
            // Row 3 goes into slot 1 and finds row 2 in slot 0, overwriting row 1, which nothing
            // needs any more. The first row has no row above and passes null.
            uchar *stored = ring.data() + size_t(y % 2) * slot;
            const uchar *above = y > 0 ? ring.data() + size_t((y + 1) % 2) * slot : nullptr;
            QVERIFY(reader.nextStored(stored));
            // A filter is undone from the restored row above, so each row has to pass through here
            // before the next one does; the order from top to bottom is not free.
            QVERIFY(reader.greenOfStored(stored, above, rows.scanLine(y)));
        }
        // After the last row there is nothing left to hand out, and asking again must fail rather
        // than repeat a row.
        QVERIFY(!reader.nextStored(ring.data()));
        QCOMPARE(rows, plain->green);
    }

    // Each PNG has something the quick reader does not take: a deeper sample, a palette, a
    // transparent colour, interlacing, or broken data.
    void otherMaskPngsAreLeftToQt_data()
    {
        QTest::addColumn<QByteArray>("png");
        QImage deep(20, 10, QImage::Format_RGBA64);
        deep.fill(QColor(10, 200, 30, 128));
        QTest::newRow("16 bits a sample") << encodedByQt(deep);
        QImage indexed(20, 10, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(0, 0, 0), qRgb(0, 255, 0)});
        indexed.fill(1);
        QTest::newRow("a palette") << encodedByQt(indexed);
        // For RGB the tRNS chunk holds three samples of two bytes each, hence the 6.
        QTest::newRow("a transparent colour")
            << filteredPng(QSize(20, 10), 2, chunk("tRNS", QByteArray(6, '\0')));
        QTest::newRow("interlaced") << filteredPng(QSize(20, 10), 2, {}, 1);
        QByteArray damaged = filteredPng(QSize(20, 10), 6);
        // The search finds the chunk's type, so 8 further on is the fifth byte of its body, past
        // the two-byte zlib header. The chunk's checksum is left as it was and no longer fits
        // either.
        damaged[damaged.indexOf("IDAT") + 8] ^= 0x55;
        QTest::newRow("damaged image data") << damaged;
        // The closing IEND chunk is 12 bytes. The other 8 are the checksum of the IDAT chunk and
        // the last four bytes of its zlib stream, that stream's own checksum.
        QTest::newRow("cut off") << filteredPng(QSize(20, 10), 6).chopped(20);
    }

    void otherMaskPngsAreLeftToQt()
    {
        QFETCH(QByteArray, png);
        QVERIFY(!PlainPngMask::decode(png));
        // The target is smaller than the 20 x 10 source, so the refusal cannot come from a request
        // to enlarge.
        QVERIFY(!PlainPngMask::decodeReduced(png, QSize(5, 5)));
    }

    // Most targets do not divide the source evenly: 301 to 40 is 7.525 pixels each, and 97 to 96
    // barely more than one. The last three are the edges: nothing to reduce, all of it into one
    // pixel, and height alone.
    void plainMaskPngsReduceToTheMeanOfTheirArea_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QSize>("target");
        for (const int type : {0, 2, 4, 6}) {
            QTest::addRow("colour type %d, 301 x 37 to 40 x 6", type)
                << filteredPng(QSize(301, 37), type) << QSize(40, 6);
            QTest::addRow("colour type %d, 97 x 61 to 96 x 3", type)
                << filteredPng(QSize(97, 61), type) << QSize(96, 3);
        }
        QTest::newRow("same size") << filteredPng(QSize(33, 21), 6) << QSize(33, 21);
        QTest::newRow("to one pixel") << filteredPng(QSize(64, 48), 2) << QSize(1, 1);
        QTest::newRow("one way only") << filteredPng(QSize(64, 48), 0) << QSize(64, 7);
    }

    // The expected mean is taken from the full decoding, so this test says something about
    // reducing only while that decoding is right.
    void plainMaskPngsReduceToTheMeanOfTheirArea()
    {
        QFETCH(QByteArray, png);
        QFETCH(QSize, target);
        const std::optional<PlainPngMask::Decoded> full = PlainPngMask::decode(png);
        QVERIFY(full);
        const std::optional<QImage> reduced = PlainPngMask::decodeReduced(png, target);
        QVERIFY(reduced);
        QCOMPARE(reduced->size(), target);
        QCOMPARE(reduced->format(), QImage::Format_Grayscale8);
        // The mean by the book: every source pixel weighed by the area it shares with the
        // target pixel, both in units of 1 / (target width x target height) of a source pixel.
        const qint64 w = full->green.width(), h = full->green.height();
        const qint64 tw = target.width(), th = target.height();
        // The length two half-open ranges have in common, 0 if they do not meet. From 97 to 96
        // columns, source pixel 0 is [0, 96) and target pixel 0 is [0, 97): they share 96, and
        // source pixel 1 adds the last 1.
        const auto shared = [](qint64 a0, qint64 a1, qint64 b0, qint64 b1) {
            return std::max<qint64>(0, std::min(a1, b1) - std::max(a0, b0));
        };
        for (qint64 ty = 0; ty < th; ++ty)
            for (qint64 tx = 0; tx < tw; ++tx) {
                qint64 sum = 0;
                for (qint64 y = 0; y < h; ++y) {
                    const qint64 dy = shared(y * th, (y + 1) * th, ty * h, (ty + 1) * h);
                    // A source row that does not touch the target row has no weight, and the
                    // condition skips its pixels.
                    for (qint64 x = 0; dy > 0 && x < w; ++x)
                        sum += full->green.constScanLine(int(y))[x] *
                               shared(x * tw, (x + 1) * tw, tx * w, (tx + 1) * w) * dy;
                }
                // The weights of one target pixel add up to w x h. Adding half of that before
                // dividing rounds to the nearest value, halves upwards: a mean of 10.5 gives 11.
                const int expected = int((2 * sum + w * h) / (2 * w * h));
                QCOMPARE(int(reduced->constScanLine(int(ty))[tx]), expected);
            }
        // The width asked for here is larger than the source's, and enlarging must be refused.
        QVERIFY(!PlainPngMask::decodeReduced(png, target + QSize(full->green.width(), 0)));
    }

    // Qt Test runs this before the other slots, wherever it is declared. If the directory could
    // not be made, the run stops here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageLimits::configure();
    }

    void cameraPhotoTurnedAQuarter()
    {
        // Stored 4000 x 3000 with orientation 6: shown 3000 x 4000.
        const QString file = path(QStringLiteral("camera.jpg"));
        // The pattern is drawn as it should be seen and then turned into the layout a camera
        // stores, with the entry saying how to turn it back.
        QVERIFY(TestPhotos::writeJpeg(
            file, TestPhotos::toStoredLayout(TestPhotos::pattern({3000, 4000}), 6), [] {
                TestPhotos::Metadata m;
                m.orientation = 6;
                return m;
            }()));
        // The size alone, asked for without the picture, must already take the turn into account.
        QCOMPARE(utils().getImageOriginalSizeAtFilePathUrl(file), QSizeF(3000, 4000));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.size(), QSize(3000, 4000));
        QString why;
        QVERIFY2(TestPhotos::looksUpright(image, &why), qPrintable(why));
    }

    void everyOrientationReadsUpright_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("orientation");
        // Qt's PNG reader does not see the entry; the metadata's orientation is applied then.
        for (const QString &format :
             {QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("png")})
            for (int o = 1; o <= 8; ++o)
                QTest::addRow("%s %d", qPrintable(format), o) << format << o;
    }

    // The file is made from the picture as it should look, 96 x 64. Orientations 5 to 8 swap the
    // sides, so those are stored as 64 x 96 and still have to come out as 96 x 64.
    void everyOrientationReadsUpright()
    {
        QFETCH(QString, format);
        QFETCH(int, orientation);
        const QString file = path(QStringLiteral("oriented-%1.%2").arg(orientation).arg(format));
        TestPhotos::Metadata m;
        m.orientation = orientation;
        const QImage stored =
            TestPhotos::toStoredLayout(TestPhotos::pattern({96, 64}), orientation);
        // Any format name other than jpeg and tiff is written as PNG.
        QVERIFY(format == "jpeg"   ? TestPhotos::writeJpeg(file, stored, m)
                : format == "tiff" ? TestPhotos::writeTiff(file, stored, m)
                                   : TestPhotos::writePng(file, stored, m));
        QCOMPARE(utils().getImageOriginalSizeAtFilePathUrl(file), QSizeF(96, 64));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.size(), QSize(96, 64));
        QString why;
        QVERIFY2(TestPhotos::looksUpright(image, &why), qPrintable(why));
    }

    void withoutOrientationReadsAsStored()
    {
        const QString file = path(QStringLiteral("no-orientation.jpg"));
        QVERIFY(TestPhotos::writeJpeg(file, TestPhotos::pattern({80, 60})));
        QCOMPARE(utils().getImageOriginalSizeAtFilePathUrl(file), QSizeF(80, 60));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.size(), QSize(80, 60));
        QVERIFY(TestPhotos::looksUpright(image));
    }

    // The width and height asked for are those of the picture after turning: 60 x 80 is half of
    // 120 x 160 both ways, so the pattern is not stretched.
    void turnedReadIsScaledToTheRequestedWidth()
    {
        const QString file = path(QStringLiteral("scaled.jpg"));
        QVERIFY(TestPhotos::writeOrientedJpeg(file, {120, 160}, 8));
        const QImage image = utils().getImageFromFile(file, 60, 80);
        QCOMPARE(image.size(), QSize(60, 80));
        QVERIFY(TestPhotos::looksUpright(image));
    }

    void uprightReadKeepsTheStoredDepth()
    {
        // Orientation 1 goes through the unturned road, which keeps 16 bits a channel.
        const QString file = path(QStringLiteral("deep.png"));
        QVERIFY(TestPhotos::write16BitPng(file, {40, 30}));
        TestPhotos::Metadata m;
        m.orientation = 1;
        QVERIFY(TestPhotos::addMetadata(file, m));
        const QImage image = utils().getImageFromFile(file, 40, 30);
        QCOMPARE(image.size(), QSize(40, 30));
        // 64 bits a pixel are four channels of 16; a road through an 8-bit format would give 32.
        QCOMPARE(image.depth(), 64);
        QVERIFY(TestPhotos::looksUpright(image));
    }

    void greyComesOutAsRgb_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("upright") << 1;
        QTest::newRow("turned") << 6;
        QTest::newRow("no orientation") << 0;
    }

    void greyComesOutAsRgb()
    {
        QFETCH(int, orientation);
        const QString file = path(QStringLiteral("grey-%1.jpg").arg(orientation));
        const QImage upright = TestPhotos::pattern({64, 48}, QImage::Format_Grayscale8);
        TestPhotos::Metadata m;
        // With 0 the metadata gets no orientation entry at all. The layout helper receives the 0
        // too, and has to leave the picture unturned for the check below to hold.
        if (orientation)
            m.orientation = orientation;
        QVERIFY(TestPhotos::writeJpeg(file, TestPhotos::toStoredLayout(upright, orientation), m));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(64, 48));
        QString why;
        QVERIFY2(TestPhotos::looksUpright(image, &why), qPrintable(why));
        QVERIFY(image.isGrayscale()); // same values, now in three channels
    }

    // The target format follows the source: 8-bit grey becomes RGB32, 16-bit grey keeps its depth
    // in RGBX64, and an image with alpha comes out premultiplied.
    void greyConversion_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("format");
        QTest::newRow("8-bit") << TestPhotos::pattern({8, 8}, QImage::Format_Grayscale8)
                               << int(QImage::Format_RGB32);
        QTest::newRow("16-bit") << TestPhotos::pattern({8, 8}, QImage::Format_Grayscale16)
                                << int(QImage::Format_RGBX64);
        QImage withAlpha(8, 8, QImage::Format_ARGB32);
        withAlpha.fill(qRgba(50, 50, 50, 128));
        QTest::newRow("with alpha") << withAlpha << int(QImage::Format_ARGB32_Premultiplied);
    }

    void greyConversion()
    {
        QFETCH(QImage, image);
        QFETCH(int, format);
        const QImage rgb = utils().convertGraycolorModelToRgb(image);
        QCOMPARE(int(rgb.format()), format);
        QCOMPARE(rgb.size(), image.size());
        // Compared as 8-bit values without premultiplication. In the alpha case 50 under alpha 128
        // is stored as 25 and comes back as 50, so rounding does not show.
        QCOMPARE(rgb.pixelColor(1, 1).rgba(), image.pixelColor(1, 1).rgba());
        // A null image has to pass through and stay null.
        QVERIFY(utils().convertGraycolorModelToRgb(QImage()).isNull());
    }

    // The whole reading, not just the conversion, must keep 16 bits: RGB32 here would mean the
    // photo had been reduced on the way.
    void sixteenBitGreyPhotoKeepsItsDepth()
    {
        const QString file = path(QStringLiteral("grey16.png"));
        QVERIFY(TestPhotos::write16BitPng(file, {20, 10}, true));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.size(), QSize(20, 10));
        QCOMPARE(image.format(), QImage::Format_RGBX64);
    }

    void cmykPhotoReadsAsRgb()
    {
        const QString file = path(QStringLiteral("cmyk.jpg"));
        QVERIFY(TestPhotos::writeCmykJpeg(file, {48, 32}));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QCOMPARE(image.size(), QSize(48, 32));
        QString why;
        QVERIFY2(TestPhotos::looksUpright(image, &why), qPrintable(why));
    }

    // Two messages tell the steps apart: the first three files fail before there is a source, the
    // last one only when its pixels are decoded. The stated 900000 x 900000 would need about 3.2
    // terabytes at four bytes a pixel.
    void failuresNameTheStep_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "Image source is NULL.";
        QTest::newRow("not an image") << QByteArray("plain text") << "Image source is NULL.";
        QTest::newRow("bomb") << HandMadeFiles::pngStatingSize({900000, 900000})
                              << "Image source is NULL.";
        // A sound header over pixel data that ends early.
        QTest::newRow("no pixel data")
            << HandMadeFiles::pngStatingSize({64, 48}) << "Image not created from image source.";
    }

    void failuresNameTheStep()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("failing-%1.png").arg(QTest::currentDataTag()));
        // Empty content means that no file is written, which is the missing case; the scope closes
        // the others before they are read.
        if (!content.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        // Capturing begins right before the call, so the text holds what the reading wrote to
        // std::cerr.
        CapturedStandardError error;
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QVERIFY(image.isNull());
        // Trimming takes off the line end. The comparison is exact, so a second message beside the
        // expected one fails too.
        QCOMPARE(error.text().trimmed(), message);
    }

    void craftedExifStillReads_data()
    {
        QTest::addColumn<TestPhotos::CraftedExif>("kind");
        QTest::newRow("looping offsets") << TestPhotos::CraftedExif::LoopingOffsets;
        QTest::newRow("zero denominators") << TestPhotos::CraftedExif::ZeroDenominators;
        QTest::newRow("truncated") << TestPhotos::CraftedExif::Truncated;
        QTest::newRow("garbage") << TestPhotos::CraftedExif::Garbage;
    }

    // Broken metadata must not cost the user the picture: whatever the EXIF block holds, the image
    // data beside it is sound and has to be read.
    void craftedExifStillReads()
    {
        QFETCH(TestPhotos::CraftedExif, kind);
        const QString file = path(QStringLiteral("crafted-%1.jpg").arg(int(kind)));
        QVERIFY(TestPhotos::writeCraftedExifJpeg(file, {64, 48}, kind));
        const QImage image = utils().getImageWithFixedOrientionFromUrl(file);
        QVERIFY(!image.isNull());
        // The decoder may honour an orientation entry the metadata reader rejected; the
        // picture is then turned, never stretched.
        QVERIFY2(image.size() == QSize(64, 48) || image.size() == QSize(48, 64),
                 qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    }
};

// Creates the application object and runs the private slots in the order they are declared, each
// slot with data once for each of its rows.
QTEST_MAIN(TestReading)
#include "tst_reading.moc"
