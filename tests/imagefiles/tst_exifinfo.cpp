/*
 * Qt Test checks of how ExifInfo turns an image property dictionary into numbers and display
 * strings. Most tests build a QVariantMap in memory, pass it to initWithDict and compare the
 * getters. Others call commmonInit or resetAllWithDict on an existing object to see which values
 * survive a second read. The last two write files to a temporary directory and go through
 * initWithFile, so the path from disk to dictionary is covered as well.
 */
#include "imagefiles/ExifInfo.h"
#include "support/TestPhotos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Plain entries sit at the top level, and the grouped ones sit in nested maps whose keys carry
// braces. Orientation appears both at the top level and in {TIFF} with the same value 6, so a test
// using this map cannot tell which one was read; orientationComesFromTheTiffDictionary separates
// them.
QVariantMap photoDictionary()
{
    return {
        {"PixelWidth", 4000},
        {"PixelHeight", 3000},
        {"ColorModel", "RGB"},
        {"ProfileName", "sRGB IEC61966-2.1"},
        {"Orientation", 6},
        {"DPIWidth", 72.0},
        {"DPIHeight", 72.0},
        {"{Exif}", QVariantMap{{"FocalLength", 50},
                               {"ExposureBiasValue", -0.333},
                               {"ISOSpeedRatings", QVariantList{100, 200}},
                               {"ExposureProgram", 2},
                               {"MeteringMode", 5},
                               {"LightSource", 4},
                               {"SensingMethod", 2},
                               {"SceneCaptureType", 0},
                               {"DigitalZoomRatio", 1.5},
                               {"ColorSpace", 1},
                               {"Flash", 16},
                               {"UserComment", "Harbour"},
                               {"Rating", 3}}},
        {"{TIFF}",
         QVariantMap{
             {"Make", "Canon"}, {"Model", "EOS 5D"}, {"Orientation", 6}, {"Software", "Darkroom"}}},
        {"{GPS}", QVariantMap{{"Latitude", 48.8584},
                              {"Longitude", 2.2945},
                              {"LatitudeRef", "N"},
                              {"LongitudeRef", "W"},
                              {"Altitude", 35.5}}},
        {"{IPTC}", QVariantMap{{"Keywords", QVariantList{"harbour", "night"}}}},
        {"{ExifAux}", QVariantMap{{"LensModel", "EF50mm f/1.8"}}},
    };
}

using Text = ExifInfo::Text;

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. The tests build their own ExifInfo objects, so they do
// not depend on running order.
class TestExifInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fillsEveryFieldFromTheDictionary()
    {
        const ExifInfo info = ExifInfo::initWithDict(photoDictionary());
        QCOMPARE(info.pixelWidth(), 4000);
        QCOMPARE(info.pixelHeight(), 3000);
        QCOMPARE(info.imageSize(), Text("4000 x 3000"));
        // Orientation 6 is a quarter turn, so the display size swaps the sides while imageSize
        // keeps the stored 4000 x 3000.
        QCOMPARE(info.imageSizeToDisplay(), Text("3000 x 4000"));
        QCOMPARE(info.colorModel(), Text("RGB"));
        QCOMPARE(info.profileName(), Text("sRGB IEC61966-2.1"));
        QCOMPARE(info.imageDPI(), Text("72.0 x 72.0"));
        QCOMPARE(info.dpiWidth(), 72.0);
        QCOMPARE(info.dpiHeight(), 72.0);
        QCOMPARE(info.folcalLength(), Text("50 mm"));
        // The bias is rounded to two decimals, so -0.333 becomes -0.33 before the unit is added.
        QCOMPARE(info.exposureBias(), Text("-0.33 EV"));
        // List entries are joined with a bare comma, without a space; keywords below follow the
        // same form.
        QCOMPARE(info.isoSpeedRating(), Text("100,200"));
        // Coded entries come out as the number in text form, not as a readable name.
        QCOMPARE(info.exposureProgram(), Text("2"));
        QCOMPARE(info.meteringMode(), Text("5"));
        QCOMPARE(info.lightSource(), Text("4"));
        QCOMPARE(info.sensingMethod(), Text("2"));
        QCOMPARE(info.sceneCaptureType(), Text("0"));
        QCOMPARE(info.digitalZoomRatio(), Text("1.5"));
        QCOMPARE(info.colorSpace(), Text("1"));
        QCOMPARE(info.flashFired(), 1);
        QCOMPARE(info.userComment(), Text("Harbour"));
        QCOMPARE(info.rating(), Text("3"));
        QCOMPARE(info.cameraMaker(), Text("Canon"));
        QCOMPARE(info.cameraModel(), Text("EOS 5D"));
        QCOMPARE(info.orientation(), 6);
        QCOMPARE(info.editingSoftware(), Text("Darkroom"));
        QCOMPARE(info.gpsLatitude(), 48.8584);
        QCOMPARE(info.gpsLongitude(), 2.2945);
        QCOMPARE(info.gpsLatitudeRef(), Text("N"));
        // The reference letter and the coordinate are carried over independently: the longitude
        // stays positive although its reference is W.
        QCOMPARE(info.gpsLongitudeRef(), Text("W"));
        QCOMPARE(info.gpsAltitude(), 35.5);
        QCOMPARE(info.keywords(), Text("harbour,night"));
        QCOMPARE(info.cameraLensModel(), Text("EF50mm f/1.8"));
        // Not the reader's to fill.
        QCOMPARE(info.exposureMode(), Text());
        QCOMPARE(info.fileName(), Text());
        QCOMPARE(info.fileSize(), 0u);
        QVERIFY(!info.captureDate().has_value());
    }

    void displaySizeTurnsForQuarterTurns_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("shown");
        // Values 5 to 8 include a quarter turn and swap the sides; 1 to 4 only mirror or turn by
        // 180 degrees, so the size stays as stored. Row 0 stands for a dictionary with no
        // orientation at all.
        for (int o = 0; o <= 8; ++o)
            QTest::addRow("orientation %d", o) << o << (o >= 5 ? "3000 x 4000" : "4000 x 3000");
    }

    void displaySizeTurnsForQuarterTurns()
    {
        QFETCH(int, orientation);
        QFETCH(QString, shown);
        QVariantMap d{{"PixelWidth", 4000}, {"PixelHeight", 3000}};
        // Row 0 must leave the key out rather than insert a zero, so that the absent case is what
        // gets tested.
        if (orientation)
            d.insert("Orientation", orientation);
        // The dictionary has no {TIFF} map, so these rows show that the display size follows the
        // top-level Orientation, unlike orientation(), which reads the nested one.
        const ExifInfo info = ExifInfo::initWithDict(d);
        QCOMPARE(info.imageSize(), Text("4000 x 3000"));
        QCOMPARE(info.imageSizeToDisplay(), Text(shown));
    }

    void orientationComesFromTheTiffDictionary_data()
    {
        QTest::addColumn<QVariantMap>("dict");
        QTest::addColumn<int>("orientation");
        // A top-level 6 with no {TIFF} must give 0, which proves that orientation() does not fall
        // back to the top-level entry.
        QTest::newRow("no {TIFF}") << QVariantMap{{"Orientation", 6}} << 0;
        QTest::newRow("{TIFF} without entry")
            << QVariantMap{{"Orientation", 6}, {"{TIFF}", QVariantMap{{"Make", "Canon"}}}} << 0;
        QTest::newRow("{TIFF} entry")
            << QVariantMap{{"{TIFF}", QVariantMap{{"Orientation", 8}}}} << 8;
    }

    void orientationComesFromTheTiffDictionary()
    {
        QFETCH(QVariantMap, dict);
        QFETCH(int, orientation);
        QCOMPARE(ExifInfo::initWithDict(dict).orientation(), orientation);
    }

    void texts_data()
    {
        QTest::addColumn<QVariantMap>("exif");
        QTest::addColumn<QString>("focal");
        QTest::addColumn<QString>("bias");
        QTest::addColumn<QString>("iso");
        QTest::newRow("examples") << QVariantMap{{"FocalLength", 50},
                                                 {"ExposureBiasValue", -0.333},
                                                 {"ISOSpeedRatings", QVariantList{100, 200}}}
                                  << "50 mm"
                                  << "-0.33 EV"
                                  << "100,200";
        // The focal length keeps its decimals (4.25), whereas the bias is rounded (0.6666 gives
        // 0.67). A list with one entry gets no comma.
        QTest::newRow("fractions") << QVariantMap{{"FocalLength", 4.25},
                                                  {"ExposureBiasValue", 0.6666},
                                                  {"ISOSpeedRatings", QVariantList{400}}}
                                   << "4.25 mm"
                                   << "0.67 EV"
                                   << "400";
    }

    void texts()
    {
        QFETCH(QVariantMap, exif);
        QFETCH(QString, focal);
        QFETCH(QString, bias);
        QFETCH(QString, iso);
        const ExifInfo info = ExifInfo::initWithDict(QVariantMap{{"{Exif}", exif}});
        QCOMPARE(info.folcalLength(), Text(focal));
        QCOMPARE(info.exposureBias(), Text(bias));
        QCOMPARE(info.isoSpeedRating(), Text(iso));
    }

    void missingEntries()
    {
        const ExifInfo info = ExifInfo::initWithDict(
            QVariantMap{{"PixelHeight", 3000}, {"DPIWidth", 72.0}, {"{Exif}", QVariantMap{}}});
        // The two size strings treat a missing width differently: imageSize prints (null) in its
        // place, while imageSizeToDisplay works with numbers and shows 0.
        QCOMPARE(info.imageSize(), Text("(null) x 3000"));
        QCOMPARE(info.imageSizeToDisplay(), Text("0 x 3000"));
        // One resolution entry is not a resolution.
        QCOMPARE(info.imageDPI(), Text());
        // The width is given as 72.0 here, yet the getter stays at 0.0 because the height is
        // missing; the numbers are taken as a pair, like the text.
        QCOMPARE(info.dpiWidth(), 0.0);
        QCOMPARE(info.folcalLength(), Text());
        QCOMPARE(info.exposureBias(), Text());
        QCOMPARE(info.isoSpeedRating(), Text());
        // A missing Flash entry reads as 0 here, which differs from the -1 that commmonInit sets.
        QCOMPARE(info.flashFired(), 0);
        QCOMPARE(info.colorModel(), Text());
    }

    void missingDictionaryChangesNothing()
    {
        ExifInfo info;
        info.commmonInit();
        // With no dictionary the call returns without writing, so the values from commmonInit,
        // including the -1 markers, must still be there. An empty dictionary is a different case
        // and does overwrite top-level fields.
        info.resetAllWithDict(std::nullopt);
        QCOMPARE(info.imageSize(), Text(""));
        QCOMPARE(info.orientation(), -1);
        QCOMPARE(info.flashFired(), -1);

        ExifInfo filled = ExifInfo::initWithDict(photoDictionary());
        filled.resetAllWithDict(std::nullopt);
        QCOMPARE(filled.cameraMaker(), Text("Canon"));
        QCOMPARE(filled.imageSize(), Text("4000 x 3000"));
    }

    void secondDictionaryOverwritesWhatItReaches()
    {
        ExifInfo info = ExifInfo::initWithDict(photoDictionary());
        // This dictionary holds the pixel size and a {TIFF} map with one entry. It therefore
        // exercises three cases at once: top-level keys that are missing, a nested map that is
        // present but incomplete, and nested maps that are absent.
        info.resetAllWithDict(QVariantMap{
            {"PixelWidth", 10}, {"PixelHeight", 20}, {"{TIFF}", QVariantMap{{"Make", "Nikon"}}}});
        QCOMPARE(info.imageSize(), Text("10 x 20"));
        QCOMPARE(info.profileName(), Text());           // top level is always read
        QCOMPARE(info.imageDPI(), Text("72.0 x 72.0")); // only written when both are present
        // The number falls back to zero while the resolution text above keeps its earlier value,
        // so after a second read the two can disagree.
        QCOMPARE(info.dpiWidth(), 0.0);
        QCOMPARE(info.cameraMaker(), Text("Nikon"));
        QCOMPARE(info.cameraModel(), Text()); // {TIFF} present: its fields are read again
        // The first dictionary gave 6; the new {TIFF} has no Orientation, so the value drops to 0
        // instead of being kept.
        QCOMPARE(info.orientation(), 0);
        QCOMPARE(info.gpsLatitude(), 48.8584); // no {GPS}: kept
        QCOMPARE(info.keywords(), Text("harbour,night"));
        QCOMPARE(info.folcalLength(), Text("50 mm"));
    }

    void commmonInitDefaults()
    {
        ExifInfo info;
        info.commmonInit();
        // The getters' results are gathered in one list so that a single comparison covers them. A
        // failure stops the test at the first mismatch and reports the loop variable, not the
        // getter it came from.
        for (const Text &text : {info.profileName(),
                                 info.imageSize(),
                                 info.colorModel(),
                                 info.imageDPI(),
                                 info.rating(),
                                 info.folcalLength(),
                                 info.exposureBias(),
                                 info.isoSpeedRating(),
                                 info.exposureMode(),
                                 info.exposureProgram(),
                                 info.lightSource(),
                                 info.sensingMethod(),
                                 info.sceneCaptureType(),
                                 info.digitalZoomRatio(),
                                 info.colorSpace(),
                                 info.cameraMaker(),
                                 info.cameraModel(),
                                 info.editingSoftware(),
                                 info.gpsLatitudeRef(),
                                 info.gpsLongitudeRef(),
                                 info.keywords(),
                                 info.cameraLensModel(),
                                 info.imageSizeToDisplay(),
                                 info.userComment()})
            QCOMPARE(text, Text(""));
        // Kept out of the list above because its expected value is written as Text(), not
        // Text("").
        QCOMPARE(info.meteringMode(), Text());
        QVERIFY(!info.captureDate().has_value());
        QCOMPARE(info.pixelWidth(), 0);
        QCOMPARE(info.dpiHeight(), 0.0);
        QCOMPARE(info.orientation(), -1);
        QCOMPARE(info.flashFired(), -1);
        // The initialisers leave it alone.
        QCOMPARE(ExifInfo::initWithDict(QVariantMap{}).orientation(), 0);
        // An empty dictionary still produces a display size, built from two zero sides, whereas
        // commmonInit leaves that text empty.
        QCOMPARE(ExifInfo::initWithDict(QVariantMap{}).imageSizeToDisplay(), Text("0 x 0"));
    }

    void fromRealFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("IMG_0042.JPG");
        TestPhotos::Metadata m;
        m.orientation = 6;
        m.make = "Canon";
        m.focalLength = 35;
        m.exposureBias = -0.333;
        m.isoSpeedRatings = {800};
        // South is given as a negative number. After the round trip it is expected as the positive
        // 33.8568 with the reference S.
        m.latitude = -33.8568;
        m.longitude = 151.2153;
        m.keywords = {"opera", "sydney"};
        m.dpiX = 72;
        m.dpiY = 72;
        // The picture is 400 wide and 300 high as stored; with orientation 6 it must be shown as
        // 300 x 400. Checking the write first keeps a failed fixture from looking like a reader
        // error.
        QVERIFY(TestPhotos::writeJpeg(file, TestPhotos::pattern({400, 300}), m));
        const ExifInfo info = ExifInfo::initWithFile(file);
        QCOMPARE(info.imageSize(), Text("400 x 300"));
        QCOMPARE(info.imageSizeToDisplay(), Text("300 x 400"));
        QCOMPARE(info.orientation(), 6);
        QCOMPARE(info.imageDPI(), Text("72.0 x 72.0"));
        QCOMPARE(info.cameraMaker(), Text("Canon"));
        QCOMPARE(info.folcalLength(), Text("35 mm"));
        QCOMPARE(info.exposureBias(), Text("-0.33 EV"));
        QCOMPARE(info.isoSpeedRating(), Text("800"));
        QCOMPARE(info.gpsLatitudeRef(), Text("S"));
        // Compared with a tolerance because EXIF stores coordinates as fractions, so the value
        // read back need not equal the decimal exactly.
        QVERIFY(qAbs(info.gpsLatitude() - 33.8568) < 1e-6);
        QCOMPARE(info.keywords(), Text("opera,sydney"));
        QCOMPARE(info.colorModel(), Text("RGB"));

        const QString grey = dir.filePath("grey.jpg");
        QVERIFY(TestPhotos::writeGreyJpeg(grey, {16, 16}));
        QCOMPARE(ExifInfo::initWithFile(grey).colorModel(), Text("Gray"));
    }

    void notAnImageGivesAnEmptyRecord()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("notes.jpg");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("shopping list");
        // Closing flushes the buffered text to disk before the reader opens the same path.
        out.close();
        // Two failures are covered: a file that exists but holds plain text despite its .jpg name,
        // and a path where no file exists.
        for (const QString &path : {file, dir.filePath("missing.jpg")}) {
            QVERIFY(!ExifInfo::exifForFile(path).has_value());
            // exifForFile reports the failure through an empty optional, but initWithFile still
            // returns a usable record. Its orientation is 0, not the -1 of commmonInit, and its
            // display size is empty, not the "0 x 0" that an empty dictionary gives.
            const ExifInfo info = ExifInfo::initWithFile(path);
            QCOMPARE(info.imageSize(), Text());
            QCOMPARE(info.imageSizeToDisplay(), Text());
            QCOMPARE(info.colorModel(), Text());
            QCOMPARE(info.orientation(), 0);
            QCOMPARE(info.pixelWidth(), 0);
        }
    }
};

// Supplies main and runs the slots. The .moc include after it is needed because the Q_OBJECT class
// is declared in this source file, not in a header.
QTEST_MAIN(TestExifInfo)
#include "tst_exifinfo.moc"
