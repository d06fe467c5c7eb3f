// The writer's formats: the extension choice, the stored-orientation turn, the five encoders and
// the code-keyed writer of the utility object.
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageFileFormat.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/RotateWithEXIF.h"
#include "support/TestPhotos.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <exiv2/exiv2.hpp>

namespace {

// No format is named, so the content decides, and auto-transform applies a stored orientation
// entry. Bytes that cannot be read give a null image.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// The buffer is opened by hand because the static imageFormat reads from the device it is given;
// in decode, QImageReader opens the buffer itself.
QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// The first bytes of each format, as a reader that trusts no extension tells them apart.
bool hasMagic(const QByteArray &head, ImageFileFormat format)
{
    // head has to be exactly four bytes long, since TIFF, PNG and GIF are matched with ==; JPEG
    // and BMP have shorter marks and use startsWith.
    switch (format) {
    case ImageFileFormat::JPEG:
        return head.startsWith("\xff\xd8\xff");
    case ImageFileFormat::TIFF:
        // Both byte orders count. The length 4 is given because the marks hold a zero byte, at
        // which a plain C string would end.
        return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
    case ImageFileFormat::PNG:
        return head == "\x89PNG";
    case ImageFileFormat::BMP:
        return head.startsWith("BM");
    case ImageFileFormat::GIF:
        return head == "GIF8";
    }
    return false;
}

// A picture with thousands of colours and smooth ramps: what a palette must not band.
QImage colourRamp(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Both sides must be at least 2, or a divisor is zero. At a width of 256, red equals
            // x. Blue stays under 255: at 256 by 128 the last pixel gives 128 + 127 * 382 / 384 =
            // 254.
            image.setPixel(x, y,
                           qRgb(255 * x / (size.width() - 1), 255 * y / (size.height() - 1),
                                128 + 127 * (x + y) / (size.width() + size.height())));
        }
    }
    return image;
}

// Averages the difference per channel on the 0 to 255 scale, alpha left out: a one-pixel picture
// that is off by 3 in red alone scores 3 / 3 = 1.0. The loops use a's size, so b needs the same.
// An empty a gives 0 / 0, a NaN that fails each comparison made with it here.
double meanAbsoluteError(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * x.width() * x.height());
}

} // namespace

// A slot with a _data partner runs once for each row of its table. The slots depend on no order
// among themselves: those that write files use names of their own under m_dir.
class TestWritingFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatChoice_data();
    void formatChoice();
    void commandLineExtensions_data();
    void commandLineExtensions();
    void typedNamesWriteWhatTheySay_data();
    void typedNamesWriteWhatTheySay();

    void rotateWithExif_data();
    void rotateWithExif();
    void rotatedPixelsReadUprightThroughTheOrientationEntry_data();
    void rotatedPixelsReadUprightThroughTheOrientationEntry();

    void encodesEachFormat_data();
    void encodesEachFormat();
    void jpegQualitySpansTheEncodersRange();
    void tiffIsLzwCompressed();
    void gifKeepsPhotosLookingLikePhotos();
    void gifKeepsTransparency();
    void gifRefusesOversizedImages();

    void utilsWriterByCode_data();
    void utilsWriterByCode();
    void utilsWriterRefusesUnknownCodes_data();
    void utilsWriterRefusesUnknownCodes();
    void utilsConvertedImageRoundTrip();
    void utilsCompressImage();

private:
    // One folder for the whole run, removed with its content when the test object goes away.
    // BV_TEST_TMP_DIR has to be a string literal, as it is joined to the one after it.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/writing-formats-XXXXXX")};
};

void TestWritingFormats::formatChoice_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("sourceExtension");
    QTest::addColumn<int>("index");
    QTest::addColumn<ImageFileFormat>("format");

    // The order counts, since the index column is a position in the offered list: png is at 4 in
    // standard but at 0 in fromPng.
    const QStringList standard{"jpeg", "tiff", "bmp", "gif", "png"};
    const QStringList fromPng{"png", "jpeg", "tiff", "bmp", "gif"};
    const QStringList fromJpg{"jpg", "tiff", "bmp", "gif", "png"};
    QTest::newRow("jpeg") << standard << "jpeg"
                          << "jpg" << 0 << ImageFileFormat::JPEG;
    QTest::newRow("tiff") << standard << "tiff"
                          << "jpg" << 1 << ImageFileFormat::TIFF;
    QTest::newRow("bmp") << standard << "bmp"
                         << "jpg" << 2 << ImageFileFormat::BMP;
    QTest::newRow("gif") << standard << "gif"
                         << "jpg" << 3 << ImageFileFormat::GIF;
    QTest::newRow("png first") << fromPng << "png"
                               << "png" << 0 << ImageFileFormat::PNG;
    QTest::newRow("jpg list") << fromJpg << "jpg"
                              << "JPG" << 0 << ImageFileFormat::JPEG;
    // Extensions as users type them pick the offered entry of their format.
    QTest::newRow("jpg typed, jpeg offered") << standard << "jpg"
                                             << "png" << 0 << ImageFileFormat::JPEG;
    QTest::newRow("upper case typed") << fromPng << "PNG"
                                      << "png" << 0 << ImageFileFormat::PNG;
    QTest::newRow("tif typed") << standard << "Tif"
                               << "png" << 1 << ImageFileFormat::TIFF;
    // Named by no extension: the JPEG writer takes over.
    QTest::newRow("unknown typed") << standard << "webp"
                                   << "png" << -1 << ImageFileFormat::JPEG;
    // No typed extension: the source's.
    QTest::newRow("empty, source TIFF") << standard << ""
                                        << "TIFF" << 1 << ImageFileFormat::TIFF;
    QTest::newRow("empty, source tif") << standard << ""
                                       << "tif" << 1 << ImageFileFormat::TIFF;
}

void TestWritingFormats::formatChoice()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, fileType);
    QFETCH(QString, sourceExtension);
    QFETCH(int, index);
    QFETCH(ImageFileFormat, format);

    // The index goes on into formatAtIndex as it is, -1 included, which has to give JPEG.
    const qsizetype found = ImageFileFormats::formatIndex(offered, fileType, sourceExtension);
    QCOMPARE(found, qsizetype(index));
    QCOMPARE(ImageFileFormats::formatAtIndex(offered, found), format);
}

void TestWritingFormats::commandLineExtensions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format"); // -1: not a format the writer knows

    QTest::newRow("jpg") << "/x/out.jpg" << int(ImageFileFormat::JPEG);
    QTest::newRow("JPEG") << "out.JPEG" << int(ImageFileFormat::JPEG);
    QTest::newRow("tif") << "out.tif" << int(ImageFileFormat::TIFF);
    QTest::newRow("Tiff") << "out.Tiff" << int(ImageFileFormat::TIFF);
    QTest::newRow("bmp") << "out.bmp" << int(ImageFileFormat::BMP);
    QTest::newRow("gif") << "a.b.gif" << int(ImageFileFormat::GIF);
    QTest::newRow("png") << "out.PNG" << int(ImageFileFormat::PNG);
    QTest::newRow("webp") << "out.webp" << -1;
    QTest::newRow("none") << "out" << -1;
}

void TestWritingFormats::commandLineExtensions()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    const std::optional<ImageFileFormat> found = ImageFileFormats::formatForPath(path);
    QCOMPARE(found ? int(*found) : -1, format);
}

void TestWritingFormats::typedNamesWriteWhatTheySay_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<ImageFileFormat>("format");

    // One name serves as row title, typed name and expected name, so a known extension has to come
    // back with its case untouched.
    for (const char *name : {"a.jpg", "b.JPG", "c.Jpeg", "d.JPEG"})
        QTest::newRow(name) << name << name << ImageFileFormat::JPEG;
    for (const char *name : {"e.tif", "f.TIF", "g.tiff", "h.TiFF"})
        QTest::newRow(name) << name << name << ImageFileFormat::TIFF;
    for (const char *name : {"i.png", "j.PNG"})
        QTest::newRow(name) << name << name << ImageFileFormat::PNG;
    for (const char *name : {"k.bmp", "l.BMP"})
        QTest::newRow(name) << name << name << ImageFileFormat::BMP;
    for (const char *name : {"m.gif", "n.Gif"})
        QTest::newRow(name) << name << name << ImageFileFormat::GIF;
    // Names that say no format get JPEG content and a name that says so.
    QTest::newRow("webp") << "o.webp"
                          << "o.webp.jpg" << ImageFileFormat::JPEG;
    QTest::newRow("no extension") << "p"
                                  << "p.jpg" << ImageFileFormat::JPEG;
    // The trailing dot is used, not doubled: q. gives q.jpg, not q..jpg.
    QTest::newRow("trailing dot") << "q."
                                  << "q.jpg" << ImageFileFormat::JPEG;
    // v2 names no format, so it stays part of the name and .jpg is added after it.
    QTest::newRow("dotted name") << "r.v2"
                                 << "r.v2.jpg" << ImageFileFormat::JPEG;
}

void TestWritingFormats::typedNamesWriteWhatTheySay()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(ImageFileFormat, format);

    // A fresh folder for each row, so the listing below shows only what this one save left there.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("typed-XXXXXX")));
    const QString target = folder.filePath(typed);
    // The accepted extension disagrees with the name on purpose: the name decides.
    ImageExportContext context;
    context.fileTypeToExportImage = QStringLiteral("png");
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(24, 16)), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(result.writtenPath, folder.filePath(written));
    // Exactly one file may remain, which also catches side files left over from the writing.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});

    QFile file(result.writtenPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4);
    QVERIFY2(hasMagic(head, format), head.toHex().constData());
}

void TestWritingFormats::rotateWithExif_data()
{
    QTest::addColumn<int>("orientation");
    // 0 and 9 lie outside EXIF's range of 1 to 8 and have to be treated as 1.
    for (int orientation = 0; orientation <= 9; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void TestWritingFormats::rotateWithExif()
{
    QFETCH(int, orientation);
    const QImage upright = TestPhotos::pattern(QSize(40, 30));
    // The turn goes from upright to stored, against the direction a viewer applies: for
    // orientation 6, 40 by 30 upright is stored as 30 by 40.
    const QImage stored = FlippedImage::RotateWithEXIF(upright, orientation);
    // Outside 2..8 the image comes back as given; inside, exactly the camera's stored layout.
    const int effective = orientation >= 2 && orientation <= 8 ? orientation : 1;
    QCOMPARE(stored, TestPhotos::toStoredLayout(upright, effective));
    // The same address means that the returned QImage shares its pixels with the input, so nothing
    // was copied or turned. constBits does not detach, so asking does not change the answer.
    if (effective == 1)
        QCOMPARE(stored.constBits(), upright.constBits());
}

void TestWritingFormats::rotatedPixelsReadUprightThroughTheOrientationEntry_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void TestWritingFormats::rotatedPixelsReadUprightThroughTheOrientationEntry()
{
    QFETCH(int, orientation);
    // The orientation is part of the name, so the rows do not overwrite each other's file.
    const QString path = m_dir.filePath(QStringLiteral("turned-%1.jpg").arg(orientation));
    // The pixels are turned and the metadata names the same orientation, so a reader that applies
    // the entry has to undo the turn. For 5 to 8 the file holds 48 by 64 pixels and has to show as
    // 64 by 48.
    const QImage stored =
        FlippedImage::RotateWithEXIF(TestPhotos::pattern(QSize(64, 48)), orientation);
    TestPhotos::Metadata metadata;
    metadata.orientation = orientation;
    QVERIFY(TestPhotos::writeJpeg(path, stored, metadata));

    QImageReader reader(path);
    // Auto-transform is off by default in QImageReader; without it the pixels would come back as
    // stored, turned for each orientation but 1.
    reader.setAutoTransform(true);
    const QImage shown = reader.read();
    QString why;
    QVERIFY2(TestPhotos::looksUpright(shown, &why), qPrintable(why));
    QCOMPARE(shown.size(), QSize(64, 48));
}

void TestWritingFormats::encodesEachFormat_data()
{
    QTest::addColumn<ImageFileFormat>("format");
    // The names are those that Qt's reader reports, so the check does not rest on the encoder's
    // own account.
    QTest::addColumn<QByteArray>("sniffed");
    QTest::newRow("JPEG") << ImageFileFormat::JPEG << QByteArray("jpeg");
    QTest::newRow("TIFF") << ImageFileFormat::TIFF << QByteArray("tiff");
    QTest::newRow("BMP") << ImageFileFormat::BMP << QByteArray("bmp");
    QTest::newRow("GIF") << ImageFileFormat::GIF << QByteArray("gif");
    QTest::newRow("PNG") << ImageFileFormat::PNG << QByteArray("png");
}

void TestWritingFormats::encodesEachFormat()
{
    QFETCH(ImageFileFormat, format);
    QFETCH(QByteArray, sniffed);
    const QImage pattern = TestPhotos::pattern(QSize(61, 37));
    QString error;
    const QByteArray bytes = ImageEncoder::encode(pattern, format, 0.9f, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    QCOMPARE(formatOf(bytes), sniffed);
    const QImage back = decode(bytes);
    QCOMPARE(back.size(), pattern.size());
    QString why;
    QVERIFY2(TestPhotos::looksUpright(back, &why), qPrintable(why));

    // A null picture has to be refused in each format, with empty bytes and an error text.
    QVERIFY(ImageEncoder::encode(QImage(), format, 0.9f, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestWritingFormats::jpegQualitySpansTheEncodersRange()
{
    QCOMPARE(ImageEncoder::jpegQuality(0.0f), 0);
    QCOMPARE(ImageEncoder::jpegQuality(1.0f), 100);
    // 0.9f lies slightly below 0.9, and an exact multiplication by 100 gives about 89.999998, so a
    // plain cut to int could give 89; the result has to be 90.
    QCOMPARE(ImageEncoder::jpegQuality(0.9f), 90);
    QCOMPARE(ImageEncoder::jpegQuality(-3.0f), 0);
    QCOMPARE(ImageEncoder::jpegQuality(7.0f), 100);

    const QImage photo = colourRamp(QSize(320, 240));
    const QByteArray low = ImageEncoder::encode(photo, ImageFileFormat::JPEG, 0.0f);
    const QByteArray high = ImageEncoder::encode(photo, ImageFileFormat::JPEG, 1.0f);
    QVERIFY(!low.isEmpty() && !high.isEmpty());
    // High has to be more than three times as large as low: 4000 bytes at quality 0 ask for over
    // 12000 at 100. The check after it makes sure that the extra bytes bring a smaller error.
    QVERIFY2(
        low.size() * 3 < high.size(),
        qPrintable(QStringLiteral("low %1 bytes, high %2 bytes").arg(low.size()).arg(high.size())));
    QVERIFY(meanAbsoluteError(decode(high), photo) < meanAbsoluteError(decode(low), photo));
}

void TestWritingFormats::tiffIsLzwCompressed()
{
    const QByteArray bytes =
        ImageEncoder::encode(colourRamp(QSize(200, 100)), ImageFileFormat::TIFF, 1.0f);
    QVERIFY(!bytes.isEmpty());
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                           bytes.size());
    QVERIFY(image.get());
    // exifData holds nothing from the file until readMetadata has run.
    image->readMetadata();
    const auto compression = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Compression"));
    // findKey returns end() for an absent key, which must not be dereferenced, so this check has
    // to stand before the value is read.
    QVERIFY(compression != image->exifData().end());
    // 5 is the TIFF code for LZW.
    QCOMPARE(Exiv2Compat::toInteger(*compression), 5);
}

void TestWritingFormats::gifKeepsPhotosLookingLikePhotos()
{
    // At a width of 256 each column has a red value of its own, 0 to 255, so the picture holds far
    // more colours than a palette can.
    const QImage photo = colourRamp(QSize(256, 128));
    QString error;
    const QByteArray bytes = GifEncoder::encode(photo, 0, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    QVERIFY(bytes.startsWith("GIF8"));
    const QImage back = decode(bytes);
    QCOMPARE(back.size(), photo.size());
    // A ramp of ~30000 colours in a 256-colour palette: close on average, and dithered, so
    // that neighbours in a flat-looking band still differ.
    QVERIFY2(meanAbsoluteError(back, photo) < 6.0,
             qPrintable(QString::number(meanAbsoluteError(back, photo))));
    // The lower bound shows that the palette is well used and not cut down to a few colours; the
    // upper one is the most that a single GIF palette holds.
    QSet<QRgb> colours;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            colours.insert(back.pixel(x, y));
    QVERIFY(colours.size() > 100);
    QVERIFY(colours.size() <= 256);
}

void TestWritingFormats::gifKeepsTransparency()
{
    QImage image = TestPhotos::pattern(QSize(40, 40), QImage::Format_ARGB32);
    // Only the top ten of forty rows are cleared: (5, 5) lies in them, (5, 30) below. A GIF pixel
    // is either clear or opaque, so alpha has to be exactly 0 or 255.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QImage back = decode(GifEncoder::encode(image)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(back.size(), image.size());
    QCOMPARE(qAlpha(back.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(back.pixel(5, 30)), 255);
    QCOMPARE(back.pixelColor(5, 30).blue() > 180, true);
}

void TestWritingFormats::gifRefusesOversizedImages()
{
    QString error;
    // GIF stores width and height in 16 bits, so 65535 is the limit. One row of 70000 pixels goes
    // over it at a cost of only 280000 bytes, and its pixels need no values because the size alone
    // decides.
    QVERIFY(GifEncoder::encode(QImage(70000, 1, QImage::Format_RGB32), 0, &error).isEmpty());
    QVERIFY(error.contains(QLatin1String("65535")));
}

void TestWritingFormats::utilsWriterByCode_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QByteArray>("sniffed");
    QTest::newRow("0 JPEG") << qint64(0) << QByteArray("jpeg");
    QTest::newRow("1 TIFF") << qint64(1) << QByteArray("tiff");
    QTest::newRow("2 BMP") << qint64(2) << QByteArray("bmp");
    QTest::newRow("3 GIF") << qint64(3) << QByteArray("gif");
    QTest::newRow("4 PNG") << qint64(4) << QByteArray("png");
}

void TestWritingFormats::utilsWriterByCode()
{
    QFETCH(qint64, code);
    QFETCH(QByteArray, sniffed);
    // The name ends in .img, which says nothing of a format, so the code alone has to choose it.
    const QString path = m_dir.filePath(QStringLiteral("code-%1.img").arg(code));
    QVERIFY(FileUtils::sharedUtils().saveImageInSelectedFormat(code, path,
                                                               TestPhotos::pattern(QSize(30, 20))));
    QCOMPARE(QImageReader::imageFormat(path), sniffed);
    QImageReader reader(path);
    QString why;
    QVERIFY2(TestPhotos::looksUpright(reader.read(), &why), qPrintable(why));
}

void TestWritingFormats::utilsWriterRefusesUnknownCodes_data()
{
    QTest::addColumn<qint64>("code");
    // 5 is JPEG 2000, for which this system has no encoder.
    QTest::newRow("5 JPEG 2000") << qint64(5);
    QTest::newRow("6") << qint64(6);
    QTest::newRow("-1") << qint64(-1);
}

void TestWritingFormats::utilsWriterRefusesUnknownCodes()
{
    QFETCH(qint64, code);
    const QString path = m_dir.filePath(QStringLiteral("refused-%1.img").arg(code));
    QVERIFY(!FileUtils::sharedUtils().saveImageInSelectedFormat(code, path,
                                                                TestPhotos::pattern(QSize(8, 8))));
    // A refusal must not leave even an empty file behind.
    QVERIFY(!QFileInfo::exists(path));
}

void TestWritingFormats::utilsConvertedImageRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("source photo.png"));
    QVERIFY(TestPhotos::writePng(path, TestPhotos::pattern(QSize(50, 40))));
    // A temporary folder of this test's own: the machine's is shared with other processes
    // that make and remove folders of the same name pattern.
    const QString privateTemp = m_dir.filePath(QStringLiteral("temp"));
    // The folder has to exist before TMPDIR points to it, as temporary folders are made inside it.
    QVERIFY(QDir().mkpath(privateTemp));
    // qgetenv returns a null array for an unset variable, so the guard can tell whether to remove
    // TMPDIR or to put a value back.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(privateTemp));
    // QCOMPARE and QVERIFY return from the function when they fail, so only a guard restores
    // TMPDIR on each way out; later tests in this process would otherwise inherit a folder meant
    // for this one.
    const auto restoreTemp = qScopeGuard([&] {
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    });
    // Confirms that Qt has taken up the new TMPDIR; otherwise the listings below would watch a
    // folder other than the one just made.
    QCOMPARE(QDir::tempPath(), privateTemp);
    const QStringList before = QDir::temp().entryList({"brushveil-*"}, QDir::Dirs);

    for (qint64 code : {0, 1, 2, 3, 4}) {
        const QImage converted =
            FileUtils::sharedUtils().getConvertedImageFromImageAtFilePath(path, code);
        QCOMPARE(converted.size(), QSize(50, 40));
        QString why;
        QVERIFY2(TestPhotos::looksUpright(converted, &why), qPrintable(why));
    }
    // The failing calls come before the last listing, so that one also covers what a failure might
    // leave behind.
    QVERIFY(FileUtils::sharedUtils().getConvertedImageFromImageAtFilePath(path, 5).isNull());
    QVERIFY(FileUtils::sharedUtils()
                .getConvertedImageFromImageAtFilePath(m_dir.filePath("none.png"), 4)
                .isNull());
    // Nothing is left behind in the temporary folder.
    QCOMPARE(QDir::temp().entryList({"brushveil-*"}, QDir::Dirs), before);
}

void TestWritingFormats::utilsCompressImage()
{
    const QImage photo = colourRamp(QSize(160, 120));
    const QImage low = FileUtils::sharedUtils().compressImage(photo, 0.0f);
    const QImage high = FileUtils::sharedUtils().compressImage(photo, 1.0f);
    QCOMPARE(low.size(), photo.size());
    QCOMPARE(high.size(), photo.size());
    QVERIFY(meanAbsoluteError(high, photo) < 2.0);
    // Low has to be worse by more than 1.0, not just by a trace: with high at 0.5, low must exceed
    // 1.5.
    QVERIFY(meanAbsoluteError(low, photo) > meanAbsoluteError(high, photo) + 1.0);
    QVERIFY(FileUtils::sharedUtils().compressImage(QImage(), 0.5f).isNull());
}

QTEST_GUILESS_MAIN(TestWritingFormats)
#include "tst_writing_formats.moc"
