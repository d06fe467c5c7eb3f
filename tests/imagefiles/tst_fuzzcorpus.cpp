// The fuzzers' seed corpus: small files of every kind the readers meet, sound and hostile,
// written where BRUSHVEIL_FUZZ_CORPUS points (`make fuzz` sets it), else into a scratch folder.
// Each seed is read here once, so a seed that stops being what it claims shows up as a failure.
#include "imagefiles/ImageEncoder.h"
#include "imagefiles/ImageSource.h"
#include "support/GeneratedPngs.h"
#include "support/HostileFiles.h"
#include "support/TestPhotos.h"
#include "support/TiledTiffs.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

// After the program's headers: libtiff's global TIFF would shadow their enumerators.
#include "PhotoCodecFixtures.h"

// Writes a folder of small image files and then reads it back as a check on itself. One test does
// the whole job: helpers make each file, `seed()` gives its path, and the names that must open are
// gathered in `readable`. Once the last file is on disk, that list goes through
// `ImageSource::open`, two of the hostile files must be turned away, and the folder is checked for
// file count and file size. A new seed that should open has to join `readable`, otherwise only its
// size is checked.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds this through the private slot section, so a plain private method would compile
    // and never run.
    void writesTheSeeds();

private:
    // Made even when the environment names another folder, and deleted with its contents when the
    // test object goes.
    QTemporaryDir m_scratch{QStringLiteral(BV_TEST_TMP_DIR "/corpus-XXXXXX")};
};

void TestFuzzCorpus::writesTheSeeds()
{
    QVERIFY(m_scratch.isValid());
    const QString root = qEnvironmentVariableIsSet("BRUSHVEIL_FUZZ_CORPUS")
                             ? qEnvironmentVariable("BRUSHVEIL_FUZZ_CORPUS")
                             : m_scratch.path();
    const QDir folder(root);
    // `mkpath` also succeeds on a folder that exists, so a corpus can be written again in place.
    // Files from earlier runs stay there and count in the checks at the end.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("seeds"))));
    const auto seed = [&](const QString &name) {
        return folder.filePath(QStringLiteral("seeds/") + name);
    };

    // Kept tiny so that even uncompressed seeds stay far below the size limit checked last.
    const QImage photo = HostileFiles::detailedPhoto(QSize(64, 48));
    // One record goes into JPEG, TIFF and PNG alike, so the three seeds ask for the same metadata
    // in three containers.
    TestPhotos::Metadata everything;
    // Orientation 6 is a quarter turn: the 64 x 48 pixels stored are shown as 48 x 64.
    everything.orientation = 6;
    everything.make = QStringLiteral("Kestrel");
    everything.model = QStringLiteral("K-7");
    everything.dpiX = everything.dpiY = 300;
    everything.focalLength = 35;
    // The negative numbers are deliberate: EXIF has a signed fraction for exposure bias, but keeps
    // the signs of longitude and altitude in separate reference tags.
    everything.exposureBias = -0.33;
    everything.isoSpeedRatings = {100, 200};
    everything.latitude = 43.3;
    everything.longitude = -5.4;
    everything.altitude = -12;
    everything.keywords = QStringList{QStringLiteral("harbour"), QStringLiteral("dawn")};
    everything.xmp.insert(QStringLiteral("Xmp.dc.title"), QStringLiteral("Quay"));
    everything.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("Harbour RGB"));
    everything.exifThumbnail = true;

    QStringList readable;
    QVERIFY(TestPhotos::writeJpeg(seed("everything.jpg"), photo, everything));
    QVERIFY(TestPhotos::writeTiff(seed("everything.tif"), photo, everything));
    QVERIFY(TestPhotos::writePng(seed("everything.png"), photo, everything));
    QVERIFY(TestPhotos::writeGreyJpeg(seed("grey.jpg"), QSize(32, 24)));
    QVERIFY(TestPhotos::writeCmykJpeg(seed("cmyk.jpg"), QSize(32, 24)));
    QVERIFY(TestPhotos::write16BitPng(seed("deep.png"), QSize(32, 24)));
    QVERIFY(TestPhotos::writeMultiPageTiff(seed("pages.tif"), {QSize(32, 24), QSize(8, 6)}));
    for (const char *format : {"bmp", "webp"})
        QVERIFY(QImageWriter(seed(QStringLiteral("plain.") + QLatin1String(format)), format)
                    .write(photo));
    // Qt reads GIF but has no writer for it, so this seed comes from the program's own encoder.
    QVERIFY(HostileFiles::save(seed("plain.gif"),
                               ImageEncoder::encode(photo, ImageFileFormat::GIF, 1.0f)));
    readable << "everything.jpg"
             << "everything.tif"
             << "everything.png"
             << "grey.jpg"
             << "cmyk.jpg"
             << "deep.png"
             << "pages.tif"
             << "plain.bmp"
             << "plain.gif"
             << "plain.webp";

    // Only the EXIF block is damaged in these. The four names join `readable`, so bad metadata
    // alone must not stop a photo from opening.
    const std::pair<const char *, TestPhotos::CraftedExif> crafted[] = {
        {"looping", TestPhotos::CraftedExif::LoopingOffsets},
        {"zero", TestPhotos::CraftedExif::ZeroDenominators},
        {"truncated", TestPhotos::CraftedExif::Truncated},
        {"garbage", TestPhotos::CraftedExif::Garbage}};
    for (const auto &[name, kind] : crafted) {
        const QString file = QStringLiteral("exif-%1.jpg").arg(QLatin1String(name));
        QVERIFY(TestPhotos::writeCraftedExifJpeg(seed(file), QSize(32, 24), kind));
        readable << file;
    }
    using HostileFiles::HiddenCopy;
    // Seven hiding places in three containers give 21 files. The name holds the enumerator's
    // integer value, so reordering `HiddenCopy` renames seeds and leaves the old ones behind in a
    // reused folder.
    for (HiddenCopy how :
         {HiddenCopy::XmpGImage, HiddenCopy::IptcPreview, HiddenCopy::MakerNotePreview,
          HiddenCopy::UnknownMakerNote, HiddenCopy::PrivateExifTag, HiddenCopy::DngOriginalRaw,
          HiddenCopy::XmpThumbnail})
        for (const char *extension : {"jpg", "tif", "png"}) {
            const QString file =
                QStringLiteral("hidden-%1.%2").arg(int(how)).arg(QLatin1String(extension));
            QVERIFY(HostileFiles::writeWithHiddenCopy(seed(file), photo, how));
            readable << file;
        }
    QVERIFY(HostileFiles::save(seed("xmp.png"), HostileFiles::pngWithXmpOf(2048)));
    readable << "xmp.png";

    // Masks of every plain layout (grey, colour, colour with alpha) and a progressive JPEG, for
    // the mask decoder and the row decoder.
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    // Alpha rises by 4 a column, from 0 at x = 0 to 252 at x = 63. A photo wider than 64 would
    // wrap: x = 64 gives 256, which the shift pushes out of the 32 bits.
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xFFFFFF) | uint(x * 4) << 24);
    const std::pair<const char *, QImage> masks[] = {
        {"mask-grey.png", photo.convertToFormat(QImage::Format_Grayscale8)},
        {"mask-colour.png", photo},
        {"mask-alpha.png", translucent}};
    for (const auto &[name, image] : masks) {
        QVERIFY(QImageWriter(seed(QLatin1String(name)), "png").write(image));
        readable << QLatin1String(name);
    }
    // PNGs of the layouts the photo decoder sets libpng up for, and a tiled TIFF.
    {
        using namespace GeneratedPngs;
        struct Kind
        {
            const char *name;
            Colour colour;
            int depth;
            bool transparency, interlaced, profile;
        };
        const Kind kinds[] = {{"png-grey2.png", Grey, 2, false, false, false},
                              {"png-grey16-trns.png", Grey, 16, true, false, false},
                              {"png-greyalpha16.png", GreyAlpha, 16, false, false, false},
                              {"png-rgb16-profile.png", Rgb, 16, false, false, true},
                              {"png-rgb-trns.png", Rgb, 8, true, false, false},
                              {"png-palette4-trns.png", Palette, 4, true, false, false},
                              {"png-palette1.png", Palette, 1, false, false, false},
                              {"png-rgba-interlaced.png", Rgba, 8, false, true, false}};
        for (const Kind &kind : kinds) {
            Layout layout;
            // A width of 21 leaves rows that do not end on a byte: 21 bits at depth 1, 42 at depth
            // 2 and 84 at depth 4, padded to 3, 6 and 11 bytes.
            layout.size = QSize(21, 13);
            layout.colour = kind.colour;
            layout.depth = kind.depth;
            layout.transparency = kind.transparency;
            layout.interlaced = kind.interlaced;
            layout.iccProfile = kind.profile;
            QVERIFY(HostileFiles::save(seed(QLatin1String(kind.name)), write(layout)));
            readable << QLatin1String(kind.name);
        }
    }
    // 64 x 48 in tiles of 16 makes 4 x 3 whole tiles, none of them partial. TIFF wants tile sides
    // in multiples of 16.
    QVERIFY(HostileFiles::save(seed("tiled.tif"), TiledTiffs::write(photo, {16, 16})));
    readable << "tiled.tif";
    QImageWriter progressive(seed("progressive.jpg"), "jpeg");
    progressive.setProgressiveScanWrite(true);
    QVERIFY(progressive.write(photo));
    readable << "progressive.jpg";

    // Hostile ones, refused or partly read.
    QVERIFY(HostileFiles::save(seed("huge.jpg"), HostileFiles::jpegStatingSize({38000, 38000})));
    QVERIFY(HostileFiles::save(seed("grey-huge.png"),
                               HostileFiles::greyPngStatingSize({30000, 30000})));
    QVERIFY(HostileFiles::save(seed("liar-before.png"),
                               HostileFiles::pngWithLyingChunk(0x7FFFFFFF, true)));
    QVERIFY(HostileFiles::save(seed("liar-after.png"),
                               HostileFiles::pngWithLyingChunk(0x7FFFFFFF, false)));
    QVERIFY(HostileFiles::save(seed("cut.jpg"), HostileFiles::cutJpeg(photo, 900)));
    QVERIFY(HostileFiles::save(seed("drawing.svg"), HostileFiles::svg({64, 48})));
    // The phone and camera formats, read by their own libraries.
    const QByteArray exif = PhotoCodecFixtures::exif("Kestrel", 6);
    QVERIFY(HostileFiles::save(seed("phone.heic"),
                               PhotoCodecFixtures::heif(photo, false, 6, exif, {})));
    QVERIFY(
        HostileFiles::save(seed("phone.avif"), PhotoCodecFixtures::heif(photo, true, 1, exif, {})));
    const quint16 sensor[3] = {3000, 6000, 4500};
    QVERIFY(HostileFiles::save(seed("camera.dng"), PhotoCodecFixtures::dng({32, 24}, sensor)));
    readable << QStringLiteral("phone.heic") << QStringLiteral("phone.avif")
             << QStringLiteral("camera.dng");
    // An empty result means the fixture could not be made here. The seed is then left out, and the
    // count below follows because it starts from `readable`.
    if (const QByteArray jxl = PhotoCodecFixtures::jxlFromJpeg(photo, exif, {}); !jxl.isEmpty()) {
        QVERIFY(HostileFiles::save(seed("phone.jxl"), jxl));
        readable << QStringLiteral("phone.jxl");
    }

    for (const QString &file : readable)
        QVERIFY2(ImageSource::open(seed(file)), qPrintable(file));
    // An SVG is no raster image, and the false chunk length stands before the picture data, so
    // nothing usable has been read by then.
    QVERIFY(!ImageSource::open(seed("drawing.svg")));
    QVERIFY(!ImageSource::open(seed("liar-before.png")));
    const QStringList written =
        QDir(folder.filePath(QStringLiteral("seeds"))).entryList(QDir::Files);
    // The 6 are the hostile files kept out of `readable`: huge, grey-huge, liar-before,
    // liar-after, cut and drawing. With 52 readable names, or 53 with JPEG XL, at least 58 or 59
    // files must exist, so two seeds sharing a name show up. More are allowed, for a folder used
    // before.
    QVERIFY(written.size() >= readable.size() + 6);
    // Covers whatever lies in the folder, not just this run's seeds.
    for (const QString &file : written)
        QVERIFY2(QFileInfo(seed(file)).size() < 256 * 1024, qPrintable(file));
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
