#include "imagefiles/ColourTransform.h"
#include "imagefiles/ImageOrientation.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoCodecs.h"

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecFixtures.h"

#include <QTest>
#include <limits>

namespace {

// Four quarters of clearly different colours, so that every turn and mirror shows.
QImage quarters(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    image.fill(QColor(220, 40, 40));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (x >= w || y >= h)
                image.setPixelColor(x, y,
                                    x >= w && y >= h ? QColor(240, 240, 60)
                                    : x >= w         ? QColor(40, 200, 40)
                                                     : QColor(40, 60, 220));
    return image;
}

// The colour at the centre of each quarter.
QList<QColor> quarterColours(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    QList<QColor> colours;
    for (const QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4),
                            QPoint(w / 4, 3 * h / 4), QPoint(3 * w / 4, 3 * h / 4)})
        colours << image.pixelColor(at);
    return colours;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestPhotoCodecs : public QObject
{
    Q_OBJECT

private slots:
    void turnsByItsContainerOnly_data();
    void turnsByItsContainerOnly();
    void carriesMetadata_data();
    void carriesMetadata();
    void takesOverItsNclxColour_data();
    void takesOverItsNclxColour();
    void refusesPixelsBeyondTheStatedSize();
    void developsARawNotItsPreview();
    void refusesARawItCannotDevelop();
    void decodingCostIsACount_data();
    void decodingCostIsACount();
};

void TestPhotoCodecs::turnsByItsContainerOnly_data()
{
    QTest::addColumn<bool>("jxl");
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("HEIF, orientation %d", o) << false << o;
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("JPEG XL, orientation %d", o) << true << o;
}

// The container's turn (HEIF's irot/imir, JPEG XL's codestream orientation, which cjxl takes
// from the JPEG's EXIF) is applied once; the EXIF orientation naming the same turn is not
// applied again, and nothing downstream is told to turn the pixels.
void TestPhotoCodecs::turnsByItsContainerOnly()
{
    QFETCH(bool, jxl);
    QFETCH(int, orientation);
    const QImage stored = quarters(QSize(64, 32));
    const QByteArray exif = PhotoCodecFixtures::exif("PhoneMaker", orientation);
    const QByteArray file = jxl ? PhotoCodecFixtures::jxlFromJpeg(stored, exif, {})
                                : PhotoCodecFixtures::heif(stored, false, orientation, exif, {});
    if (file.isEmpty())
        QSKIP("the encoder is not installed");
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("IMG_1"), &problem);
    QVERIFY2(source, qPrintable(problem.message));
    QCOMPARE(source->format(), jxl ? RasterFormat::JXL : RasterFormat::HEIF);
    const QImage upright =
        ImageOrientation::transformed(stored, ImageOrientation::transformationFor(orientation));
    QCOMPARE(source->uprightSize(), upright.size());
    QCOMPARE(source->orientation(), 1);
    QCOMPARE(source->properties().value(QStringLiteral("Orientation")).toInt(), 1);
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.size(), upright.size());
    const QList<QColor> want = quarterColours(upright);
    const QList<QColor> got = quarterColours(decoded.image);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 24), qPrintable(QStringLiteral("quarter %1").arg(i)));
}

void TestPhotoCodecs::carriesMetadata_data()
{
    QTest::addColumn<int>("kind"); // 0 HEIF, 1 AVIF, 2 JPEG XL
    QTest::addColumn<int>("format");
    QTest::newRow("HEIF") << 0 << int(RasterFormat::HEIF);
    QTest::newRow("AVIF") << 1 << int(RasterFormat::AVIF);
    QTest::newRow("JPEG XL") << 2 << int(RasterFormat::JXL);
}

void TestPhotoCodecs::carriesMetadata()
{
    QFETCH(int, kind);
    QFETCH(int, format);
    const QImage picture = quarters(QSize(48, 40));
    const QByteArray exif = PhotoCodecFixtures::exif("PhoneMaker", 1);
    const QByteArray xmp = PhotoCodecFixtures::xmp(QStringLiteral("Harbour at dusk"));
    const QByteArray file = kind == 2 ? PhotoCodecFixtures::jxlFromJpeg(picture, exif, xmp)
                                      : PhotoCodecFixtures::heif(picture, kind == 1, 1, exif, xmp);
    if (file.isEmpty())
        QSKIP("the encoder is not installed");
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("photo"), &problem);
    QVERIFY2(source, qPrintable(problem.message));
    QCOMPARE(int(source->format()), format);
    QCOMPARE(source->storedSize(), picture.size());
    QCOMPARE(source->metadata().exifText(QStringLiteral("Exif.Image.Make")),
             QStringLiteral("PhoneMaker"));
    QCOMPARE(source->metadata().xmpText(QStringLiteral("Xmp.dc.title")),
             QStringLiteral("Harbour at dusk"));
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    const QList<QColor> want = quarterColours(picture);
    const QList<QColor> got = quarterColours(decoded.image);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(got[i], want[i], 24), qPrintable(QStringLiteral("quarter %1").arg(i)));
}

void TestPhotoCodecs::takesOverItsNclxColour_data()
{
    QTest::addColumn<int>("primaries");
    QTest::addColumn<bool>("profiled");
    QTest::newRow("BT.709 with sRGB's curve: sRGB, no profile") << 1 << false;
    QTest::newRow("Display P3") << 12 << true;
    QTest::newRow("BT.2020") << 9 << true;
}

// A colour description of other primaries than sRGB's becomes the photo's profile, so that the
// export carries it and formats without one get the pixels converted.
void TestPhotoCodecs::takesOverItsNclxColour()
{
    QFETCH(int, primaries);
    QFETCH(bool, profiled);
    const QByteArray file =
        PhotoCodecFixtures::heif(quarters(QSize(32, 16)), false, 1, {}, {}, primaries);
    const auto source = ImageSource::fromBytes(file, QStringLiteral("wide.heic"));
    QVERIFY(source);
    const QByteArray icc = source->metadata().iccProfile();
    QCOMPARE(!icc.isEmpty(), profiled);
    QCOMPARE(ColourTransform::needsConversion(icc), profiled);
}

// A HEIF whose coded picture is far larger than the size it states (by which it was admitted
// to memory) is refused before its pixels are made, not decoded at the larger size.
void TestPhotoCodecs::refusesPixelsBeyondTheStatedSize()
{
    QByteArray file = PhotoCodecFixtures::heif(quarters(QSize(512, 64)), false, 1, {}, {});
    const qsizetype ispe = file.indexOf("ispe");
    QVERIFY(ispe > 0);
    // Width and height after the box's version and flags.
    const char stated[8] = {0, 0, 0, 32, 0, 0, 0, 8};
    file.replace(ispe + 8, 8, QByteArray(stated, 8));
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("small.heic"), &problem);
    QVERIFY2(source, qPrintable(problem.message));
    QCOMPARE(source->storedSize(), QSize(32, 8));
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY(decoded.image.isNull());
    QCOMPARE(decoded.problem.kind, ImageProblem::Kind::Damaged);
}

// The sensor data is developed at its full size with the camera's white balance, in 16 bits;
// the 8 x 8 preview that a TIFF reader would take is never the photo.
void TestPhotoCodecs::developsARawNotItsPreview()
{
    const quint16 sensor[3] = {3000, 6000, 4500};
    const QByteArray file = PhotoCodecFixtures::dng(QSize(96, 64), sensor);
    QVERIFY(!file.isEmpty());
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("IMG_2.DNG"), &problem);
    QVERIFY2(source, qPrintable(problem.message));
    QCOMPARE(source->format(), RasterFormat::CameraRaw);
    QCOMPARE(source->storedSize(), QSize(96, 64));
    QCOMPARE(source->metadata().exifText(QStringLiteral("Exif.Image.Make")),
             QStringLiteral("TestCam"));
    const ImageSource::Decoded decoded = source->decode();
    QVERIFY2(!decoded.image.isNull(), qPrintable(decoded.problem.message));
    QCOMPARE(decoded.image.size(), QSize(96, 64));
    QCOMPARE(decoded.image.depth(), 64);
    const QRgba64 centre = decoded.image.pixelColor(24, 32).rgba64();
    // Neutral by the camera's white balance (the sensor's own reading is far from it), and
    // neither black nor clipped.
    QVERIFY2(
        std::abs(int(centre.red()) - int(centre.green())) < 1500 &&
            std::abs(int(centre.blue()) - int(centre.green())) < 1500,
        qPrintable(
            QStringLiteral("%1 %2 %3").arg(centre.red()).arg(centre.green()).arg(centre.blue())));
    QVERIFY(centre.green() > 4000 && centre.green() < 65000);
}

void TestPhotoCodecs::refusesARawItCannotDevelop()
{
    const quint16 sensor[3] = {3000, 6000, 4500};
    const QByteArray file = PhotoCodecFixtures::dng(QSize(96, 64), sensor, true);
    ImageProblem problem;
    const auto source = ImageSource::fromBytes(file, QStringLiteral("IMG_3.DNG"), &problem);
    if (source) {
        QCOMPARE(source->format(), RasterFormat::CameraRaw);
        const ImageSource::Decoded decoded = source->decode();
        QVERIFY(decoded.image.isNull());
        QVERIFY2(decoded.problem.message.contains(QStringLiteral("camera data")),
                 qPrintable(decoded.problem.message));
    } else {
        QVERIFY2(problem.message.contains(QStringLiteral("camera raw")),
                 qPrintable(problem.message));
    }
}

// A decoder's cost is worked out from the sizes a file states, which may be absurd: it stays a
// count, the largest there is for a size no count holds (the budget then refuses the file).
void TestPhotoCodecs::decodingCostIsACount_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<qint64>("counted");
    QTest::newRow("a photo") << 24e6 * 7 << qint64(168000000);
    QTest::newRow("a fraction") << 1234.75 << qint64(1234);
    QTest::newRow("2^32 x 2^32 x 10")
        << 4294967296.0 * 4294967296.0 * 10 << std::numeric_limits<qint64>::max();
    QTest::newRow("past the last count") << 9.3e18 << std::numeric_limits<qint64>::max();
    QTest::newRow("nothing") << 0.0 << qint64(0);
}

void TestPhotoCodecs::decodingCostIsACount()
{
    QFETCH(double, bytes);
    QFETCH(qint64, counted);
    QCOMPARE(PhotoCodecs::countedBytes(bytes), counted);
}

QTEST_GUILESS_MAIN(TestPhotoCodecs)
#include "tst_photocodecs.moc"
