// What a small file may cost: a picture its compressed data could never hold, or a JPEG with
// more scans than any encoder writes, is refused at admission and at decoding whatever the
// memory free; a real picture near its format's greatest compression still opens.
#include "effects/CoreFilterObject.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/MaskReading.h"
#include "imagefiles/PhotoFile.h"
#include "imagefiles/PlainPngMask.h"
#include "support/BlurredExports.h"
#include "support/HandMadeFiles.h"
#include "support/HostileFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <limits>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// Level 9 asks for the smallest result. compressBound() gives the greatest size the output could
// need; compress2() then overwrites `size` with the bytes really written, and the array is trimmed
// to that. A failure gives an empty array.
QByteArray zlibOf(const QByteArray &raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 9) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// A little-endian TIFF of one strip holding `strip` as it is, with the fields a reader needs
// for `size`: 8 bits a sample, `samples` of them, palette (with its colour map) for one.
QByteArray tiffStating(QSize size, int samples, quint16 compression, const QByteArray &strip)
{
    struct Field
    {
        quint16 tag, type;
        quint32 count, value;
    };
    const quint32 extra = 8; // the values stored after the header
    const quint32 mapAt = extra;
    // Only one of the two arrays is stored. With one sample the map takes 1536 bytes and the strip
    // starts at 1544; with three samples the map takes nothing, the bits array takes 6 bytes and
    // the strip starts at 14.
    const quint32 bitsAt = mapAt + (samples == 1 ? 768 * 2 : 0);
    const quint32 stripAt = bitsAt + (samples == 1 ? 0 : 2 * quint32(samples));
    const quint32 ifdAt = stripAt + quint32(strip.size());
    // Each entry is tag, type (3 is a 16-bit number, 4 a 32-bit one), count and value. TIFF wants
    // tags in ascending order, so a new field belongs at its place in the list. A value too long
    // for its four bytes is given as an offset, as `bitsAt` is for three samples.
    QList<Field> fields = {
        {256, 4, 1, quint32(size.width())},
        {257, 4, 1, quint32(size.height())},
        {258, 3, quint32(samples), samples == 1 ? 8u : bitsAt},
        {259, 3, 1, compression},
        {262, 3, 1, samples == 1 ? 3u : 2u},
        {273, 4, 1, stripAt},
        {277, 3, 1, quint32(samples)},
        {278, 4, 1, quint32(size.height())},
        {279, 4, 1, quint32(strip.size())},
    };
    // 320 is the highest tag here, so appending the colour map's entry keeps the order.
    if (samples == 1)
        fields.append({320, 3, 768, mapAt});
    QByteArray file("II*\0", 4);
    file.resize(8);
    qToLittleEndian<quint32>(ifdAt, file.data() + 4);
    if (samples == 1)
        for (int i = 0; i < 768; ++i) {
            // The map holds 256 reds, then 256 greens, then 256 blues, all the same grey ramp.
            // Multiplying by 257 spreads 0..255 over 0..65535 and makes both bytes equal (1
            // becomes 0x0101), so copying the number in the machine's own byte order is still
            // right.
            const quint16 level = quint16((i % 256) * 257);
            file.append(reinterpret_cast<const char *>(&level), 2);
        }
    else
        for (int i = 0; i < samples; ++i)
            file.append("\x08\x00", 2);
    file += strip;
    // Two bytes for the number of entries, 12 for each entry, and four that stay zero to say no
    // further directory follows. Nine entries make 114 bytes.
    QByteArray ifd(2 + fields.size() * 12 + 4, '\0');
    qToLittleEndian<quint16>(quint16(fields.size()), ifd.data());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        char *entry = ifd.data() + 2 + i * 12;
        qToLittleEndian<quint16>(fields[i].tag, entry);
        qToLittleEndian<quint16>(fields[i].type, entry + 2);
        qToLittleEndian<quint32>(fields[i].count, entry + 4);
        if (fields[i].type == 3 && fields[i].count == 1)
            qToLittleEndian<quint16>(quint16(fields[i].value), entry + 8);
        else
            qToLittleEndian<quint32>(fields[i].value, entry + 8);
    }
    return file + ifd;
}

// Progressive writing splits the picture over several scans, which gives withScans() a last scan
// to repeat. An image that can't be written gives an empty array.
QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

// The file with its last scan repeated until it has `scans` of them.
QByteArray withScans(const QByteArray &jpeg, int scans)
{
    // Searching for the two marker bytes is enough, because a 0xFF inside entropy-coded data is
    // followed by a stuffed zero or a restart marker, never by 0xDA.
    const qsizetype last = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const int present = int(jpeg.count(QByteArray("\xFF\xDA", 2)));
    if (last < 0 || !jpeg.endsWith("\xFF\xD9"))
        return {};
    // From the last scan's header up to the end marker, which is left out so that the copies go
    // before it. A file with 10 scans asked for 600 gets 590 copies; one that already has enough
    // is returned unchanged.
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    return jpeg.left(jpeg.size() - 2) + scan.repeated(std::max(0, scans - present)) +
           QByteArray("\xFF\xD9", 2);
}

QImage uniformGrey(QSize size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    return image;
}

// A negative `compression` leaves the format's default alone; other values mean what the format's
// Qt plugin makes of them. A failed write gives an empty array, which the tests reject before
// using it.
QByteArray encoded(const QImage &image, const char *format, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    return writer.write(image) ? bytes : QByteArray();
}

// The JPEG with its entropy-coded data stopped at `fraction` of its length, its end marker kept.
QByteArray withScanStoppedEarly(const QByteArray &jpeg, double fraction)
{
    // The length is measured from the first scan's header to the end marker, so a fraction of 0.5
    // also counts the header's few bytes. The JPEG must end in its end marker, since the last two
    // bytes are taken to be that.
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.size() - 2;
    qsizetype cut = scan + qsizetype((end - scan) * fraction);
    // Not inside a stuffed 0xFF 0x00 pair or a restart marker.
    while (cut > scan && quint8(jpeg[cut - 1]) == 0xFF)
        --cut;
    return jpeg.left(cut) + QByteArray("\xFF\xD9", 2);
}

} // namespace

// Qt Test pairs each function with the one of the same name ending in `_data` and runs it once a
// row. The refusal and acceptance tests are two sides of one limit: tightening a bound may break
// the second, loosening it the first.
class TestFileCost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, even when a check failed and returned early, so a
    // memory figure set by one test can't reach the next.
    void cleanup() { ImageLimits::setAvailableMemoryForTesting(std::nullopt); }
    void implausibleIsRefused_data();
    void implausibleIsRefused();
    void plausibleOpens_data();
    void plausibleOpens();
    void decoderWarningsAreNamed_data();
    void decoderWarningsAreNamed();
    void tiffDecoderErrorsAreNamed_data();
    void tiffDecoderErrorsAreNamed();
    void largeMaskCostsThePhotosMaskPlane();
    void addressSpaceLimitCountsAsMemory();
    void unknownPeakIsRefusedInPlainNumbers();
};

void TestFileCost::implausibleIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // 64 KiB before compression, against the 2,700,000,000 bytes that 30000 x 30000 RGB pixels
    // take.
    const QByteArray zeros = zlibOf(QByteArray(64 * 1024, '\0'));
    QTest::newRow("JPEG stating 20000 x 20000")
        << HostileFiles::jpegStatingSize({20000, 20000})
        << "cannot hold the 20000 x 20000 pixels it states: they need at least 773058 bytes";
    QTest::newRow("grey PNG stating 20000 x 20000")
        << HostileFiles::greyPngStatingSize({20000, 20000})
        << "cannot hold the 20000 x 20000 pixels it states: they need at least 383533 bytes";
    // One byte a pixel makes 419430375 bytes, and the strip has 512. The 415236071 in the message
    // is 99 percent of the full amount, rounded down.
    QTest::newRow("palette TIFF of 25 x 16.7 M, uncompressed")
        << tiffStating({25, 16777215}, 1, 1, QByteArray(512, '\x01'))
        << "cannot hold the 25 x 16777215 pixels it states: they need at least 415236071 bytes";
    QTest::newRow("deflate TIFF of 30000 x 30000 RGB")
        << tiffStating({30000, 30000}, 3, 8, zeros)
        << "cannot hold the 30000 x 30000 pixels it states";
    // These zeros are not a real LZW stream. The refusal has to come from the strip's length
    // alone, before a decoder reads it.
    QTest::newRow("LZW TIFF of 30000 x 30000 RGB")
        << tiffStating({30000, 30000}, 3, 5, QByteArray(4096, '\0'))
        << "cannot hold the 30000 x 30000 pixels it states";
    // The size of 64 x 48 is harmless, so only the number of scans can cause this refusal.
    QTest::newRow("progressive JPEG of 600 scans")
        << withScans(progressiveJpeg(HostileFiles::detailedPhoto({64, 48})), 600)
        << "holds 600 scans, more than the 500";
}

void TestFileCost::implausibleIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QVERIFY(!content.isEmpty());
    // However much is free: the data decides.
    ImageLimits::setAvailableMemoryForTesting(qint64(1) << 40);
    // Opening must succeed even for these files; the refusal is expected from admission onwards.
    ImageProblem opening;
    const auto source = ImageSource::fromBytes(content, QStringLiteral("crafted"), &opening);
    QVERIFY2(source, qPrintable(opening.message));
    const ImageLimits::Check admitted = source->admitForEditing();
    QVERIFY(!admitted.accepted);
    // Damaged, not TooLarge: with 1 TiB said to be free, the fault must be put on the file and not
    // on the memory.
    QCOMPARE(admitted.problem.kind, ImageProblem::Kind::Damaged);
    QVERIFY2(admitted.message.contains(reason), qPrintable(admitted.message));
    // Nothing decodes it either, as a photo or as a mask.
    const ImageSource::Decoded decoded = source->decodeStored();
    QVERIFY(decoded.image.isNull());
    // Admission, decoding and mask reading must all give the same words, so a change to one
    // message has to reach all three.
    QCOMPARE(decoded.problem.message, admitted.message);
    ImageProblem masking;
    QVERIFY(MaskReading::flattened(*source, {1200, 800}, &masking).isNull());
    QCOMPARE(masking.message, admitted.message);
}

void TestFileCost::plausibleOpens_data()
{
    QTest::addColumn<QByteArray>("content");
    const QSize size(3000, 3000);
    const QImage grey = uniformGrey(size);
    // A flat picture compresses close to the format's ceiling and is still a real picture.
    QTest::newRow("uniform grey PNG") << encoded(grey, "png", 100);
    QTest::newRow("uniform grey LZW TIFF") << encoded(grey, "tiff", 1);
    QTest::newRow("uniform grey JPEG") << encoded(grey, "jpeg");
    QTest::newRow("progressive JPEG") << progressiveJpeg(HostileFiles::detailedPhoto({640, 480}));
    // The strip has exactly the 5,000,000 bytes stated, one a pixel.
    QTest::newRow("uncompressed palette TIFF")
        << tiffStating({1000, 5000}, 1, 1, QByteArray(1000 * 5000, '\x40'));
    // Same helper and compression as the refused deflate row, but here the data really unpacks to
    // all 27,000,000 bytes.
    QTest::newRow("deflate RGB TIFF")
        << tiffStating({3000, 3000}, 3, 8, zlibOf(QByteArray(3000 * 3000 * 3, '\x20')));
}

void TestFileCost::plausibleOpens()
{
    QFETCH(QByteArray, content);
    QVERIFY(!content.isEmpty());
    // 1 TiB, so that a machine short of memory can't refuse a row for a reason this test isn't
    // about.
    ImageLimits::setAvailableMemoryForTesting(qint64(1) << 40);
    const auto source = ImageSource::fromBytes(content, QStringLiteral("real"));
    QVERIFY(source);
    QVERIFY(!source->implausibility());
    const ImageLimits::Check admitted = source->admitForEditing();
    QVERIFY2(admitted.accepted, qPrintable(admitted.message));
    const ImageSource::Decoded decoded = source->decodeStored();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.size(), source->storedSize());
}

void TestFileCost::decoderWarningsAreNamed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("meaning");
    const QByteArray photo = HostileFiles::jpegOf(HostileFiles::detailedPhoto({320, 240}), 90);
    QByteArray extraneous = photo;
    // Placed just before the two-byte end marker. None of the three bytes is 0xFF, so they can't
    // be read as a marker.
    extraneous.insert(extraneous.size() - 2, QByteArray("\x12\x34\x56", 3));
    QTest::newRow("scan data stopping before its end marker")
        << withScanStoppedEarly(photo, 0.5) << "its image data stops early";
    QTest::newRow("bytes between the scan and its end marker")
        << extraneous << "part of its image data is damaged";
    QImage grey =
        HostileFiles::detailedPhoto({320, 240}).convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("grey, scan data stopping early")
        << withScanStoppedEarly(encoded(grey, "jpeg"), 0.3) << "its image data stops early";
}

void TestFileCost::decoderWarningsAreNamed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, meaning);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(HostileFiles::save(file, content));
    const auto source = ImageSource::open(file);
    QVERIFY(source);
    // The file looks complete: only the decoder finds what is wrong.
    QVERIFY(source->decodesCompletely());
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.warnings.size(), 1);
    QVERIFY2(decoded.warnings[0].startsWith(QStringLiteral("“damaged.jpg” is damaged: ") + meaning),
             qPrintable(decoded.warnings[0]));
    QVERIFY2(decoded.warnings[0].contains(QLatin1String("(the JPEG decoder: Corrupt JPEG data")),
             qPrintable(decoded.warnings[0]));

    // The export says it too, on the road made in bands (no mask) and on the whole picture's.
    for (const QSize mask : {QSize(), QSize(64, 48)}) {
        // The default QSize has width -1, so the two runs write `out--1.png` and `out-64.png` and
        // don't overwrite each other.
        const ExportPipeline::Outcome outcome = BlurredExports::run(
            file, dir.filePath(QStringLiteral("out-%1.png").arg(mask.width())), mask);
        QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
        QVERIFY2(outcome.warnings.join('\n').contains(decoded.warnings[0]),
                 qPrintable(outcome.warnings.join('\n')));
    }
}

void TestFileCost::tiffDecoderErrorsAreNamed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    // 9216 bytes, 192 a row. Half of them fill 24 of the 48 rows, so the uncompressed strip runs
    // out midway.
    const QByteArray raw(64 * 48 * 3, '\x50');
    QByteArray flipped = tiffStating({64, 48}, 3, 8, zlibOf(raw));
    // Offset 14 is the strip's first byte: 8 of header and 6 of bits-per-sample values come before
    // it. It opens the zlib header, and the flip turns its method from 8 (deflate) into 13, which
    // zlib doesn't know.
    flipped[8 + 6] = char(flipped[8 + 6] ^ 0x55); // inside the strip's deflate stream
    QTest::newRow("strip shorter than stated")
        << tiffStating({64, 48}, 3, 1, raw.left(raw.size() / 2)) << "Read error at scanline";
    QTest::newRow("damaged deflate stream") << flipped << "ZIPDecode: Decoding error";
}

void TestFileCost::tiffDecoderErrorsAreNamed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    const auto source = ImageSource::fromBytes(content, QStringLiteral("strip.tif"));
    QVERIFY(source);
    const ImageSource::Decoded decoded = source->decodeStored();
    // A damaged JPEG still gives a picture with a warning; these TIFFs must give no picture, and a
    // problem that quotes the decoder.
    QVERIFY(decoded.image.isNull());
    QCOMPARE(decoded.problem.kind, ImageProblem::Kind::Damaged);
    QVERIFY2(
        decoded.problem.message.startsWith(QStringLiteral("“strip.tif” could not be decoded")) &&
            decoded.problem.message.contains(QLatin1String("the TIFF decoder: ")) &&
            decoded.problem.message.contains(said),
        qPrintable(decoded.problem.message));
}

void TestFileCost::largeMaskCostsThePhotosMaskPlane()
{
    // A painted mask far larger than the photo: white stripes on black.
    const QSize stored(4000, 3000), photo(1200, 800);
    QByteArray raw;
    raw.reserve(qsizetype(stored.height()) * (stored.width() * 3 + 1));
    // A PNG row starts with a filter byte, here 0 for none, followed by three bytes a pixel: 12001
    // in all.
    QByteArray row(stored.width() * 3 + 1, '\0');
    for (int x = 0; x < stored.width(); ++x)
        if ((x / 50) % 2)
            row[1 + 3 * x + 1] = '\xFF';
    for (int y = 0; y < stored.height(); ++y)
        raw += row;
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(stored.width()), header.data());
    qToBigEndian<quint32>(quint32(stored.height()), header.data() + 4);
    header[8] = 8;
    header[9] = 2; // RGB
    // A chunk is its body's length, its type, the body and a checksum. The checksum covers type
    // and body but not the length, so the second crc32() call carries on from the first.
    const auto chunk = [](const char *type, const QByteArray &body) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), out.data());
        out += QByteArray(type, 4) + body;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(
            quint32(crc32(crc32(0, reinterpret_cast<const Bytef *>(type), 4),
                          reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
            crc.data());
        return out + crc;
    };
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                           chunk("IDAT", zlibOf(raw)) + chunk("IEND", {});
    // Releases the 36,003,000 unpacked bytes before the mask is read.
    raw = QByteArray();
    const auto source = ImageSource::fromBytes(png, QStringLiteral("stripes.png"));
    QVERIFY(source);
    // Counted as the plane at the photo's size and a few rows, not the file's size.
    const qint64 needed = ImageLimits::maskPeakBytes(*source, photo);
    // The bound is 1,920,000 bytes, two for each pixel of the photo. A plane at the file's own
    // size would take 12,000,000 at one byte a pixel.
    QVERIFY2(needed <= qint64(photo.width()) * photo.height() * 2,
             qPrintable(QString::number(needed)));
    ImageProblem problem;
    const QImage mask = MaskReading::flattened(*source, photo, &problem);
    QVERIFY2(!mask.isNull(), qPrintable(problem.message));
    QCOMPARE(mask.size(), photo);
    QCOMPARE(mask.format(), QImage::Format_Grayscale8);
    // 50 source columns a stripe are 15 target columns: whole stripes keep their level.
    QCOMPARE(int(mask.constScanLine(400)[5]), 0);
    QCOMPARE(int(mask.constScanLine(400)[20]), 255);
    // flattened() must give exactly what the reducing PNG reader gives when called directly.
    QCOMPARE(mask, *PlainPngMask::decodeReduced(png, photo));
}

void TestFileCost::addressSpaceLimitCountsAsMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer maps terabytes of shadow memory: no address-space limit fits");
#endif
    const qint64 unlimited = ImageLimits::availableMemoryBytes();
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
    qint64 mapped = 0;
    {
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                mapped = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    QVERIFY(mapped > 0);
    rlimit capped = saved;
    // The limit counts everything already mapped, so the cap is set 256 MiB above that. Only the
    // soft limit is lowered, so the process may raise it again afterwards.
    capped.rlim_cur = rlim_t(mapped + (qint64(256) << 20));
    QVERIFY(::setrlimit(RLIMIT_AS, &capped) == 0);
    // No QVERIFY from here until the saved limit is back: a failing one returns at once and would
    // leave the rest of the run capped. Results are kept in variables and checked afterwards.
    const qint64 room = ImageLimits::availableMemoryBytes();
    // A picture of 30000 x 30000 over data that could hold it is refused at once, in numbers.
    const auto big = ImageSource::fromBytes(
        HandMadeFiles::pngStatingSize({30000, 30000}, 4 * 1024 * 1024), QStringLiteral("big.png"));
    const ImageLimits::Check admitted = big ? big->admitForEditing() : ImageLimits::Check{};
    ::setrlimit(RLIMIT_AS, &saved);
    QVERIFY(big);
    // 4 MiB has to count as enough for 900 million pixels, so that the refusal is about memory and
    // reads TooLarge, not Damaged.
    QVERIFY(!big->implausibility());
    QCOMPARE(admitted.problem.kind, ImageProblem::Kind::TooLarge);
    QVERIFY2(admitted.message.contains(QLatin1String("states 30000 x 30000 pixels")) &&
                 admitted.message.contains(QLatin1String("MB are free")),
             qPrintable(admitted.message));
    QVERIFY2(room <= qint64(256) << 20, qPrintable(QString::number(room)));
    QVERIFY(room > 0);
    QVERIFY(room <= unlimited);
}

// A peak too large to be counted is the largest number there is; the refusal still says a size
// in plain numbers.
void TestFileCost::unknownPeakIsRefusedInPlainNumbers()
{
    const ImageLimits::Check check =
        ImageLimits::admit(QStringLiteral("huge.jpg"), {65000, 65000},
                           std::numeric_limits<qint64>::max(), QStringLiteral("editing it"));
    QVERIFY(!check.accepted);
    // A minus sign would show that the arithmetic on the largest qint64 had wrapped round.
    QVERIFY2(!check.message.contains(QLatin1Char('-')), qPrintable(check.message));
    // 2^63 - 1 bytes divided by 2^20 falls just short of 2^43, and the message rounds that up to
    // 8796093022208.
    QVERIFY2(check.message.contains(QLatin1String("about 8796093022208 MB")),
             qPrintable(check.message));
}

QTEST_GUILESS_MAIN(TestFileCost)
#include "tst_filecost.moc"
