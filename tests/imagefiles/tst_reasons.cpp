/*
 * Checks the wording of refusals and warnings for image data that cannot be shown. The helpers
 * build small byte arrays in memory or through a temporary file, and data tables pair them with
 * text the message has to contain. One test passes the bytes to ImageSource::fromBytes and, if
 * that yields a source, to decode, taking the problem from whichever step refused. The other puts
 * raw control bytes in a PNG chunk type and expects them back as visible escapes.
 */
#include "imagefiles/FileText.h"
#include "imagefiles/ImageSource.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <vector>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include <tiffio.h>

namespace {

// A baseline JPEG header claiming `precision` bits a sample, then a scan of nothing.
QByteArray jpegOfPrecision(int precision)
{
    // The explicit sizes matter: several of these literals hold zero bytes, at which a length-less
    // QByteArray constructor would stop.
    QByteArray b("\xFF\xD8", 2);
    // The segment length 0x0011 is 17: 2 bytes for itself, 1 for the precision and the 14 appended
    // after it. Change one and the other must follow.
    b += QByteArray("\xFF\xC1\x00\x11", 4);
    b += char(precision);
    b += QByteArray("\x00\x10\x00\x10\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 14);
    b += QByteArray("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
    b += QByteArray(64, '\x55');
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

// A grey TIFF of 64-bit floating-point samples, which Qt's reader does not take.
QByteArray floatTiff()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("float.tif")).toLocal8Bit();
    TIFF *tif = TIFFOpen(path.constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 64);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<double> row(8, 0.5);
    for (uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(tif, row.data(), y, 0);
    // Closing writes out the TIFF directory, so the file can be read back only after this.
    TIFFClose(tif);
    QFile file(QString::fromLocal8Bit(path));
    // The bytes are copied out before `dir` removes the folder on return. A failed open gives an
    // empty array, which the test rejects up front.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PNG whose first chunk after the header has the type `type` and a length past the end.
QByteArray pngWithChunkType(const QByteArray &type)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray chunk(4, '\0');
    // PNG lengths are big-endian. This one claims 1000000 bytes where only 8 follow the type, so
    // the chunk runs past the end.
    qToBigEndian<quint32>(1000000, chunk.data());
    chunk += type + QByteArray(8, 'x');
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13
    // data, 4 checksum). `type` must be 4 bytes long to fill its field.
    return png.left(33) + chunk;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

} // namespace

class TestReasons : public QObject
{
    Q_OBJECT

private slots:
    void refusalNamesWhatTheFileIs_data();
    void refusalNamesWhatTheFileIs();
    void escapesControlCharacters_data();
    void escapesControlCharacters();
};

void TestReasons::refusalNamesWhatTheFileIs_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("12-bit JPEG") << jpegOfPrecision(12) << int(ImageProblem::Kind::Unsupported)
                                 << "JPEG file with 12-bit samples";
    QTest::newRow("float TIFF") << floatTiff() << int(ImageProblem::Kind::Unsupported)
                                << "TIFF file with floating-point samples";
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3\n1 0 obj")
                         << int(ImageProblem::Kind::NotAnImage) << "is a PDF document, not";
    QTest::newRow("Photoshop") << QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14)
                               << int(ImageProblem::Kind::NotAnImage) << "a Photoshop document";
    QTest::newRow("portable pixmap") << QByteArray("P6\n4 4\n255\n") + QByteArray(48, '\x10')
                                     << int(ImageProblem::Kind::NotAnImage) << "portable pixmap";
    QTest::newRow("unknown") << QByteArray("just some words") << int(ImageProblem::Kind::NotAnImage)
                             << "is not a JPEG, PNG, TIFF, BMP, GIF, WebP, HEIF, AVIF, JPEG XL "
                                "or camera raw image";
}

// Opened, and when opened decoded: the refusal, at whichever step, says what the file is.
void TestReasons::refusalNamesWhatTheFileIs()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, says);
    // An empty array means a helper failed, not that the reader refused a file.
    QVERIFY(!bytes.isEmpty());
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(bytes, QStringLiteral("file"), &problem);
    if (source) {
        const ImageSource::Decoded decoded = source->decode();
        QVERIFY(decoded.image.isNull());
        problem = decoded.problem;
    }
    QCOMPARE(int(problem.kind), kind);
    QVERIFY2(problem.message.contains(says), qPrintable(problem.message));
}

void TestReasons::escapesControlCharacters_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("escape sequence") << QByteArray("\x1B[2J") << "\\x1B[2J";
    QTest::newRow("NUL and newline") << QByteArray("a\0\nb", 4) << "a\\x00\\x0Ab";
    // The literal is split because a hex escape takes all hex digits after it, so the 2 would join
    // \x9B.
    QTest::newRow("C1 control") << QByteArray("\x9B"
                                              "2J ",
                                              4)
                                << "\\x9B2J";
}

// A chunk type from a crafted file reaches the message only escaped.
void TestReasons::escapesControlCharacters()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, shown);
    ImageProblem problem;
    const auto source =
        ImageSource::fromBytes(pngWithChunkType(type), QStringLiteral("crafted.png"), &problem);
    // Several warnings would be joined by a newline, which hasControl reports, so this passes with
    // one warning at most.
    const QString message = source ? source->warnings().join('\n') : problem.message;
    QVERIFY2(message.contains(shown), qPrintable(message));
    QVERIFY2(!hasControl(message), qPrintable(message));
    QCOMPARE(FileText::escaped(QStringLiteral("\u202Egnp.exe")), QStringLiteral("\\u202egnp.exe"));
}

QTEST_GUILESS_MAIN(TestReasons)
#include "tst_reasons.moc"
