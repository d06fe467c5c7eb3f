/*
 * Checks two ways into an image file: reading its properties into a dictionary of plain values and
 * nested metadata maps, and opening it for editing under a memory limit. Each test writes its own
 * sample into a shared temporary directory, reads it back and compares the result with what was
 * put in. The editing tests go through two helpers that open the file and ask for admission, one
 * of which decodes only after a yes. Damaged, misnamed and oversized samples take the same route,
 * and one test swaps the free memory figure while it runs.
 */
#include "imagefiles/ImageLimits.h"
#include "imagefiles/ImagePropertiesReader.h"
#include "imagefiles/ImageSource.h"
#include "support/TestPhotos.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// The file opened once and admitted for editing, as the editor's intake does.
ImageLimits::Check admittedForEditing(const QString &path)
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path, &problem);
    if (!source) {
        // A file that does not open is reported in the same form as one refused for its size, so a
        // test can look at the message, problem and size without asking which step said no.
        ImageLimits::Check refused;
        refused.message = problem.message;
        refused.problem = problem;
        refused.size = problem.pixelSize;
        return refused;
    }
    return source->admitForEditing();
}

// Opened, admitted and decoded, upright or as stored; empty with the reason on failure.
QImage readAdmitted(const QString &path, bool applyOrientation, QString *errorMessage = nullptr)
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path, &problem);
    // Without a source the verdict is a default one that nobody reads, because the next condition
    // tests the source first.
    const ImageLimits::Check verdict = source ? source->admitForEditing() : ImageLimits::Check{};
    if (!source || !verdict.accepted) {
        // Each failure has its own place for the reason: the verdict when the file opened but was
        // refused, the problem when it did not open.
        if (errorMessage)
            *errorMessage = source ? verdict.message : problem.message;
        return {};
    }
    const ImageSource::Decoded decoded =
        applyOrientation ? source->decode() : source->decodeStored();
    // Written after a successful decode too, so callers judge by the image being null and use the
    // text only to explain it.
    if (errorMessage)
        *errorMessage = decoded.problem.message;
    return decoded.image;
}

// Gives related entries different values, such as 300 and 240 dpi, so that a reader mixing up two
// of them fails. Callers get their own copy and may add to it.
TestPhotos::Metadata everything()
{
    TestPhotos::Metadata m;
    m.orientation = 6;
    m.make = QStringLiteral("Canon");
    m.model = QStringLiteral("EOS 5D");
    m.software = QStringLiteral("Darkroom 2.1");
    m.dpiX = 300;
    m.dpiY = 240;
    m.focalLength = 50;
    m.exposureBias = -0.333;
    m.isoSpeedRatings = {100, 200};
    m.exposureProgram = 2;
    m.meteringMode = 5;
    m.lightSource = 4;
    m.sensingMethod = 2;
    m.sceneCaptureType = 1;
    m.colorSpace = 1;
    m.flash = 1;
    m.rating = 4;
    m.digitalZoomRatio = 1.5;
    m.userComment = QStringLiteral("Harbour at dusk");
    m.lensModel = QStringLiteral("EF50mm f/1.8");
    m.latitude = 48.8584;
    // Negative means west. The dictionary is expected to split this into the plain number 2.2945
    // and the reference W.
    m.longitude = -2.2945;
    m.altitude = 35.5;
    m.keywords = {QStringLiteral("harbour"), QStringLiteral("night")};
    m.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("BrushVeil Test RGB"));
    return m;
}

// Every number anywhere in the dictionary is finite.
bool allFinite(const QVariant &value)
{
    // Walks nested maps and lists until it meets single values. An empty map or list passes, as it
    // holds no number.
    if (value.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // Iterating a QMap this way gives its values, not its keys.
        for (const QVariant &v : map)
            if (!allFinite(v))
                return false;
        return true;
    }
    if (value.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &v : value.toList())
            if (!allFinite(v))
                return false;
        return true;
    }
    // Only doubles can fail here. Strings, integers and other types have no infinity to look for
    // and fall through to true.
    if (value.metaType().id() == QMetaType::Double)
        return std::isfinite(value.toDouble());
    return true;
}

} // namespace

// Lets the enum be the type of a test data column. The macro has to stand at global scope, hence
// its place after the anonymous namespace.
Q_DECLARE_METATYPE(TestPhotos::CraftedExif)

class TestImageProperties : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and deleted with the test object. Tests must therefore use different
    // file names, or one would read what another left behind.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Qt Test runs this before the other slots and gives up on the rest if it fails, so they need
    // not check the directory themselves.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void realFileWithEveryEntry_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("jpeg") << "jpeg";
        QTest::newRow("tiff") << "tiff";
    }

    // Runs once for each format with the same metadata and the same expectations, so JPEG and TIFF
    // must give equal dictionaries for the entries compared here.
    void realFileWithEveryEntry()
    {
        QFETCH(QString, format);
        const QString file = path(QStringLiteral("everything.") + format);
        const QImage pixels = TestPhotos::pattern({160, 120});
        QVERIFY(format == "jpeg" ? TestPhotos::writeJpeg(file, pixels, everything())
                                 : TestPhotos::writeTiff(file, pixels, everything()));

        const auto read = ImagePropertiesReader::read(file);
        QVERIFY(read.has_value());
        const QVariantMap &d = *read;
        // The size is that of the stored pixels. Orientation 6 asks for a quarter turn, yet the
        // width stays 160 and is not swapped with the height.
        QCOMPARE(d.value("PixelWidth").toInt(), 160);
        QCOMPARE(d.value("PixelHeight").toInt(), 120);
        // A small rounding of the stored resolution is accepted: 299.96 passes, 299.9 does not.
        QVERIFY(qAbs(d.value("DPIWidth").toDouble() - 300.0) < 0.05);
        QVERIFY(qAbs(d.value("DPIHeight").toDouble() - 240.0) < 0.05);
        QCOMPARE(d.value("ColorModel").toString(), QStringLiteral("RGB"));
        QCOMPARE(d.value("ProfileName").toString(), QStringLiteral("BrushVeil Test RGB"));
        QCOMPARE(d.value("Orientation").toInt(), 6);

        const QVariantMap tiff = d.value("{TIFF}").toMap();
        QCOMPARE(tiff.value("Make").toString(), QStringLiteral("Canon"));
        QCOMPARE(tiff.value("Model").toString(), QStringLiteral("EOS 5D"));
        QCOMPARE(tiff.value("Orientation").toInt(), 6);
        QCOMPARE(tiff.value("Software").toString(), QStringLiteral("Darkroom 2.1"));

        const QVariantMap exif = d.value("{Exif}").toMap();
        QCOMPARE(exif.value("FocalLength").toDouble(), 50.0);
        // QCOMPARE allows doubles a relative difference of about one in 10^12, so the fraction has
        // to come back as -0.333 and not as a nearby binary approximation in single precision.
        QCOMPARE(exif.value("ExposureBiasValue").toDouble(), -0.333);
        QCOMPARE(exif.value("ISOSpeedRatings").toList(), QVariantList({100, 200}));
        QCOMPARE(exif.value("ExposureProgram").toInt(), 2);
        QCOMPARE(exif.value("MeteringMode").toInt(), 5);
        QCOMPARE(exif.value("LightSource").toInt(), 4);
        QCOMPARE(exif.value("SensingMethod").toInt(), 2);
        QCOMPARE(exif.value("SceneCaptureType").toInt(), 1);
        QCOMPARE(exif.value("DigitalZoomRatio").toDouble(), 1.5);
        QCOMPARE(exif.value("ColorSpace").toInt(), 1);
        QCOMPARE(exif.value("Flash").toInt(), 1);
        QCOMPARE(exif.value("UserComment").toString(), QStringLiteral("Harbour at dusk"));
        QCOMPARE(exif.value("Rating").toInt(), 4);

        const QVariantMap gps = d.value("{GPS}").toMap();
        // Exif keeps an angle as degrees, minutes and seconds, here 48, 51 and 30.24, so the sum
        // is compared with a tolerance of a millionth of a degree.
        QVERIFY(qAbs(gps.value("Latitude").toDouble() - 48.8584) < 1e-6);
        QVERIFY(qAbs(gps.value("Longitude").toDouble() - 2.2945) < 1e-6); // unsigned
        QCOMPARE(gps.value("LatitudeRef").toString(), QStringLiteral("N"));
        QCOMPARE(gps.value("LongitudeRef").toString(), QStringLiteral("W"));
        QCOMPARE(gps.value("Altitude").toDouble(), 35.5);

        // Lists compare element by element, so the order of the keywords counts as well as their
        // text.
        QCOMPARE(d.value("{IPTC}").toMap().value("Keywords").toList(),
                 QVariantList({QStringLiteral("harbour"), QStringLiteral("night")}));
        QCOMPARE(d.value("{ExifAux}").toMap().value("LensModel").toString(),
                 QStringLiteral("EF50mm f/1.8"));
    }

    void plainFileHasNoMetadataMaps()
    {
        const QString file = path(QStringLiteral("plain.tif"));
        QVERIFY(TestPhotos::writeMultiPageTiff(file, {{50, 40}}));
        const auto d = ImagePropertiesReader::read(file);
        QVERIFY(d.has_value());
        QCOMPARE(d->value("PixelWidth").toInt(), 50);
        // Entries the file does not have must be absent, not present with an empty map or a zero.
        // The key is passed as the failure message to show which one turned up.
        for (const char *key : {"{Exif}", "{TIFF}", "{GPS}", "{IPTC}", "{ExifAux}", "DPIWidth",
                                "DPIHeight", "Orientation", "ProfileName"})
            QVERIFY2(!d->contains(QLatin1String(key)), key);
    }

    void resolutionFromHeaders()
    {
        // Qt states its default 96 dpi in the JFIF header and the PNG physical-size chunk.
        const QString jpeg = path(QStringLiteral("jfif.jpg"));
        const QString png = path(QStringLiteral("phys.png"));
        QVERIFY(TestPhotos::writeJpeg(jpeg, TestPhotos::pattern({16, 16})));
        QImage pixels = TestPhotos::pattern({16, 16});
        // The chunk counts whole pixels per metre, so the way back is not exact: 2835 * 0.0254 is
        // 72.009 and 5669 * 0.0254 is 143.993. The checks below round for that reason.
        pixels.setDotsPerMeterX(2835); // 72 dpi
        pixels.setDotsPerMeterY(5669); // 144 dpi
        QVERIFY(TestPhotos::writePng(png, pixels));
        // The JFIF header holds the density as a whole number, so this one can be compared without
        // rounding.
        QCOMPARE(ImagePropertiesReader::read(jpeg)->value("DPIWidth").toDouble(), 96.0);
        const auto fromPng = ImagePropertiesReader::read(png);
        QCOMPARE(qRound(fromPng->value("DPIWidth").toDouble()), 72);
        QCOMPARE(qRound(fromPng->value("DPIHeight").toDouble()), 144);
    }

    void colorModel_data()
    {
        // The kind serves both as the file name and as the key that picks the writer in the test.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("model");
        QTest::newRow("rgb jpeg") << "rgb.jpg"
                                  << "RGB";
        QTest::newRow("grey jpeg") << "grey.jpg"
                                   << "Gray";
        QTest::newRow("cmyk jpeg") << "cmyk.jpg"
                                   << "CMYK";
        QTest::newRow("cmyk tiff") << "cmyk.tif"
                                   << "CMYK";
        QTest::newRow("rgb tiff") << "rgb.tif"
                                  << "RGB";
        QTest::newRow("16-bit png") << "rgb16.png"
                                    << "RGB";
        QTest::newRow("16-bit grey png") << "grey16.png"
                                         << "Gray";
    }

    void colorModel()
    {
        QFETCH(QString, kind);
        QFETCH(QString, model);
        const QString file = path(kind);
        const QSize size(40, 24);
        // Stays false for a kind that has no branch below, so a new row without its writer fails
        // at the check instead of reading a file that was not written.
        bool written = false;
        if (kind == "rgb.jpg")
            written = TestPhotos::writeJpeg(file, TestPhotos::pattern(size));
        else if (kind == "grey.jpg")
            written = TestPhotos::writeGreyJpeg(file, size);
        else if (kind == "cmyk.jpg")
            written = TestPhotos::writeCmykJpeg(file, size);
        else if (kind == "cmyk.tif")
            written = TestPhotos::writeCmykTiff(file, size);
        else if (kind == "rgb.tif")
            written = TestPhotos::writeTiff(file, TestPhotos::pattern(size));
        else if (kind == "rgb16.png")
            written = TestPhotos::write16BitPng(file, size);
        else if (kind == "grey16.png")
            written = TestPhotos::write16BitPng(file, size, true);
        QVERIFY(written);
        const auto d = ImagePropertiesReader::read(file);
        QVERIFY(d.has_value());
        QCOMPARE(d->value("ColorModel").toString(), model);
        QCOMPARE(d->value("PixelWidth").toInt(), 40);
    }

    void notAnImage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // The missing and the empty file have the same content and differ only in the flag that
        // decides whether a file is created.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("text") << QByteArray("name,value\n1,2\n") << true;
        // The signature is enough to recognise the format, but no header chunk follows to state a
        // size.
        QTest::newRow("png signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8) << true;
    }

    void notAnImage()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const QString file = path(QStringLiteral("not-%1.png").arg(QTest::currentDataTag()));
        // The file object ends with this block, which closes it and flushes the bytes before the
        // reader opens the same path.
        if (exists) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        QVERIFY(!ImagePropertiesReader::read(file).has_value());
    }

    void formatComesFromContent()
    {
        // The extension names no image format at all, so the JPEG can only be recognised by its
        // first bytes.
        const QString file = path(QStringLiteral("really-a-jpeg.txt"));
        TestPhotos::Metadata m;
        m.make = QStringLiteral("Nikon");
        QVERIFY(TestPhotos::writeJpeg(file, TestPhotos::pattern({20, 10}), m));
        const auto d = ImagePropertiesReader::read(file);
        QVERIFY(d.has_value());
        QCOMPARE(d->value("PixelWidth").toInt(), 20);
        QCOMPARE(d->value("{TIFF}").toMap().value("Make").toString(), QStringLiteral("Nikon"));
    }

    void craftedExifGivesMissingEntries_data()
    {
        QTest::addColumn<TestPhotos::CraftedExif>("kind");
        QTest::newRow("looping offsets") << TestPhotos::CraftedExif::LoopingOffsets;
        QTest::newRow("zero denominators") << TestPhotos::CraftedExif::ZeroDenominators;
        QTest::newRow("truncated") << TestPhotos::CraftedExif::Truncated;
        QTest::newRow("garbage") << TestPhotos::CraftedExif::Garbage;
    }

    void craftedExifGivesMissingEntries()
    {
        QFETCH(TestPhotos::CraftedExif, kind);
        const QString file = path(QStringLiteral("crafted-%1.jpg").arg(int(kind)));
        QVERIFY(TestPhotos::writeCraftedExifJpeg(file, {64, 48}, kind));
        const auto d = ImagePropertiesReader::read(file);
        QVERIFY(d.has_value()); // the pixels are fine
        QCOMPARE(d->value("PixelWidth").toInt(), 64);
        QCOMPARE(d->value("ColorModel").toString(), QStringLiteral("RGB"));
        // A fraction with a zero denominator would show up here as infinity or as not-a-number, at
        // whatever depth of the dictionary.
        QVERIFY(allFinite(*d));
        const QVariantMap exif = d->value("{Exif}").toMap();
        const QVariantMap gps = d->value("{GPS}").toMap();
        // A value that cannot be read has to be left out. A zero in its place would look like
        // something the camera recorded.
        for (const char *key : {"FocalLength", "ExposureBiasValue", "DigitalZoomRatio"})
            QVERIFY2(!exif.contains(QLatin1String(key)), key);
        QVERIFY(!gps.contains("Latitude"));
        QVERIFY(!gps.contains("Altitude"));
        // The resolution of n/0 is no resolution; the JFIF header's stands.
        QCOMPARE(d->value("DPIWidth").toDouble(), 96.0);
        // The camera make is checked for this kind alone; the other kinds make no statement about
        // it.
        if (kind == TestPhotos::CraftedExif::LoopingOffsets)
            QVERIFY(!d->value("{TIFF}").toMap().contains("Make"));
    }

    void damagedMetadataNeverStopsTheReader_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("jpeg") << "jpeg";
        QTest::newRow("tiff") << "tiff";
        QTest::newRow("png") << "png";
    }

    void damagedMetadataNeverStopsTheReader()
    {
        // Random bytes changed in the first kilobytes, where the headers and metadata live.
        QFETCH(QString, format);
        const QString source = path(QStringLiteral("intact.") + format);
        const QImage pixels = TestPhotos::pattern({64, 48});
        TestPhotos::Metadata m = everything();
        // The thumbnail and the XMP title add further structures to the bytes that get changed
        // below.
        m.exifThumbnail = true;
        m.xmp.insert(QStringLiteral("Xmp.dc.title"), QStringLiteral("Harbour"));
        QVERIFY(format == "jpeg"   ? TestPhotos::writeJpeg(source, pixels, m)
                : format == "tiff" ? TestPhotos::writeTiff(source, pixels, m)
                                   : TestPhotos::writePng(source, pixels, m));
        QFile in(source);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray intact = in.readAll();
        const QString damaged = path(QStringLiteral("damaged.") + format);
        // A fixed seed makes each run change the same bytes to the same values, so a failing round
        // can be repeated.
        quint32 state = 2024;
        // The unsigned product wraps at 2^32, which is part of the generator: 2024 becomes
        // 87935527. Callers shift the result right because the low bits of such a generator repeat
        // after short periods.
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        int read = 0;
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = intact;
            // Makes one to eight changes: round 0 makes one, round 7 eight, round 8 one again. The
            // copy shares its bytes with the intact file until the first write detaches it, so
            // damage does not add up over the rounds.
            for (int change = 0; change <= round % 8; ++change)
                bytes[(next() >> 8) % std::min<qsizetype>(bytes.size(), 8000)] = char(next() >> 24);
            QFile out(damaged);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            // Closed by hand because the reader opens the path while this object is still in
            // scope, and buffered bytes would be missing.
            out.close();
            const auto d = ImagePropertiesReader::read(damaged);
            // Refusing a damaged file is a valid answer. What does get read must still hold finite
            // numbers.
            if (d) {
                ++read;
                QVERIFY(allFinite(*d));
            }
        }
        // Guards the test itself: if no round were readable, the check inside the loop would not
        // have run once.
        QVERIFY(read > 0);
    }

    void limitsFollowTheFreeMemory()
    {
        // 201 megapixels stated in a header over data that could hold them: admitted or
        // refused before any decoding, by what the machine has free.
        const QString big = path(QStringLiteral("201mp.png"));
        QVERIFY(TestPhotos::writeBombPng(big, {16384, 12288}, 1024 * 1024));
        // The cast comes before the shift because 8 << 30 does not fit a 32-bit int.
        ImageLimits::setAvailableMemoryForTesting(qint64(8) << 30);
        const ImageLimits::Check roomy = admittedForEditing(big);
        QVERIFY2(roomy.accepted, qPrintable(roomy.message));
        ImageLimits::setAvailableMemoryForTesting(qint64(2) << 30);
        const ImageLimits::Check tight = admittedForEditing(big);
        // Cleared before the results are checked, since a failing check returns at once and would
        // leave the 2 GiB figure to the tests that follow.
        ImageLimits::setAvailableMemoryForTesting(std::nullopt);
        QVERIFY(!tight.accepted);
        QCOMPARE(tight.size, QSize(16384, 12288));
        QCOMPARE(tight.problem.kind, ImageProblem::Kind::TooLarge);
        QCOMPARE(tight.problem.availableBytes, qint64(2) << 30);
        QVERIFY(tight.problem.neededBytes > tight.problem.availableBytes);
        // The message counts in units of 2^20 bytes, so the 2147483648 bytes set above read as
        // 2048 MB.
        QVERIFY2(tight.message.contains("16384 x 12288") && tight.message.contains("2048 MB"),
                 qPrintable(tight.message));
    }

    void limitsDecodeAbove32Megapixels()
    {
        // 36 MP at four bytes a pixel is beyond the reader's default 128 MB.
        const QString file = path(QStringLiteral("36mp.jpg"));
        // Takes 6000 * 6000 * 4 = 144000000 bytes, against 134217728 for 128 MB.
        QImage pixels(6000, 6000, QImage::Format_RGB32);
        pixels.fill(qRgb(90, 120, 150));
        QVERIFY(TestPhotos::writeJpeg(file, pixels));
        // Frees the original before the file is decoded, so the two large images are not in memory
        // together.
        pixels = QImage();
        QString error;
        const QImage read = readAdmitted(file, true, &error);
        QVERIFY2(!read.isNull(), qPrintable(error));
        QCOMPARE(read.size(), QSize(6000, 6000));
    }

    void decompressionBombIsRefused()
    {
        const QString file = path(QStringLiteral("bomb.png"));
        // The stated size makes 810000000000 pixels, a count that no longer fits 32 bits, so the
        // refusal also depends on wide enough arithmetic.
        QVERIFY(TestPhotos::writeBombPng(file, {900000, 900000}));
        const ImageLimits::Check verdict = admittedForEditing(file);
        QVERIFY(!verdict.accepted);
        QCOMPARE(verdict.size, QSize(900000, 900000));
        QVERIFY2(verdict.message.contains("900000 x 900000"), qPrintable(verdict.message));
        // The decoding route has to stop at the same verdict and pass its message on unchanged.
        QString error;
        QVERIFY(readAdmitted(file, true, &error).isNull());
        QCOMPARE(error, verdict.message);
        // Its properties come from the header alone.
        QCOMPARE(ImagePropertiesReader::read(file)->value("PixelWidth").toInt(), 900000);
    }

    void readAppliesTheOrientation_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("applyOrientation");
        for (const char *format : {"jpeg", "png"}) {
            QTest::addRow("%s upright", format) << format << true;
            QTest::addRow("%s as stored", format) << format << false;
        }
    }

    void readAppliesTheOrientation()
    {
        QFETCH(QString, format);
        QFETCH(bool, applyOrientation);
        const QString file = path(QStringLiteral("turned-for-limits.") + format);
        TestPhotos::Metadata m;
        m.orientation = 6;
        // Orientation 6 is undone on the 60 x 40 pattern, which leaves 40 x 60 pixels in the file
        // plus the tag that says how to turn them back.
        const QImage stored = TestPhotos::toStoredLayout(TestPhotos::pattern({60, 40}), 6);
        QVERIFY(format == "jpeg" ? TestPhotos::writeJpeg(file, stored, m)
                                 : TestPhotos::writePng(file, stored, m));
        const QImage read = readAdmitted(file, applyOrientation);
        QCOMPARE(read.size(), applyOrientation ? QSize(60, 40) : QSize(40, 60));
        // Checks the content as well as the size: the pixels read as stored must not look upright,
        // or the test could not tell a turn from none.
        QCOMPARE(TestPhotos::looksUpright(read), applyOrientation);
    }

    void limitsDecideFormatFromContent()
    {
        const QString file = path(QStringLiteral("png-with-jpeg-extension.jpg"));
        QVERIFY(TestPhotos::writePng(file, TestPhotos::pattern({12, 8})));
        QString error;
        // Goes through admission and decoding, so both have to ignore the misleading extension.
        const QImage read = readAdmitted(file, false, &error);
        QVERIFY2(!read.isNull(), qPrintable(error));
        QCOMPARE(read.size(), QSize(12, 8));
    }
};

// Supplies main and the application object, then runs the private slots with their data rows. The
// generated moc code is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestImageProperties)
#include "tst_imageproperties.moc"
