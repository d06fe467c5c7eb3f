// The privacy choices of an export, checked with a metadata reader of its own (ExifTool), not the
// library that wrote the entries: what the choice removes is gone from JPEG, TIFF and PNG, and
// what it keeps is still there.
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/MetadataPrivacy.h"
#include "imagefiles/PhotoFile.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every tag ExifTool finds, as "Group:Tag" (family 1 groups: IFD0, GPS, XMP-photoshop, IPTC...).
QVariantMap readWithExifTool(const QString &path, QString *error)
{
    // The tool runs as a separate process. -a keeps tags that occur more than once, -G1 puts the
    // group before each name, and -n leaves values as numbers, which lets choices() read the
    // orientation as 6 and not as a sentence.
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-json"), QStringLiteral("-a"), QStringLiteral("-G1"),
                    QStringLiteral("-n"), QStringLiteral("-struct"), path});
    // waitForFinished() is also false when the program could not be started or runs longer than a
    // minute. The caller sees each of these failures as an empty map, with the tool's error output
    // as the reason.
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0) {
        *error = QString::fromLocal8Bit(exiftool.readAllStandardError());
        return {};
    }
    // One path was passed, so the JSON array holds one object. Output that can't be parsed gives
    // an empty array and therefore an empty map.
    const QJsonArray files = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    return files.isEmpty() ? QVariantMap() : files.first().toObject().toVariantMap();
}

QString tagName(const QString &key)
{
    // The last part after a colon: "IFD0:Make" gives "Make". A key without a colon, such as
    // "SourceFile", comes back whole.
    return key.section(QLatin1Char(':'), -1);
}

QString groupName(const QString &key)
{
    return key.section(QLatin1Char(':'), 0, 0);
}

// The keys whose tag name is one of `names`, or contains "GPS" when names holds "GPS*".
QStringList found(const QVariantMap &tags, const QStringList &names)
{
    // Keys are collected, not distinct tag names, so a City in IPTC and another in XMP count as
    // two. The size checks in this test depend on that.
    QStringList result;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        const QString tag = tagName(it.key());
        // Names match whole and with their case: "Location" doesn't find "LocationCreated", which
        // is why locationTags lists both. Only "GPS*" searches inside the tag name.
        if (names.contains(tag) ||
            (names.contains(QLatin1String("GPS*")) && tag.contains(QLatin1String("GPS"))))
            result << it.key();
    }
    return result;
}

// Place names in XMP and IPTC; "GPS*" stands for every GPS tag of EXIF and XMP.
const QStringList locationTags = {
    "GPS*",    "City",        "Sub-location", "Province-State",  "State",
    "Country", "CountryCode", "Location",     "LocationCreated", "Country-PrimaryLocationName"};
// The source photo yields exactly five matches for this list, so a size of 5 after an export means
// that none was lost or doubled.
const QStringList identityTags = {"Make", "Model", "Software", "Keywords", "Creator"};

// What a file holds besides its metadata: the container, the pixels' layout, the colour profile
// and what ExifTool works out itself.
const QStringList structureGroups = {"ExifTool", "System",   "File",        "JFIF",
                                     "PNG",      "PNG-pHYs", "ICC_Profile", "ICC-header",
                                     "ICC-view", "ICC-meas", "Composite"};
// These tags are accepted only in group IFD0, where a TIFF describes its own pixels. Orientation
// is among them because the strictest choice keeps it.
const QStringList tiffLayoutTags = {
    "SubfileType",     "ImageWidth",          "ImageHeight",
    "BitsPerSample",   "Compression",         "PhotometricInterpretation",
    "StripOffsets",    "SamplesPerPixel",     "RowsPerStrip",
    "StripByteCounts", "PlanarConfiguration", "XResolution",
    "YResolution",     "ResolutionUnit",      "ExtraSamples",
    "SampleFormat",    "Predictor",           "Orientation"};

} // namespace

// Lets the enum travel through a test data column and be fetched again by type.
Q_DECLARE_METATYPE(MetadataPrivacy)

class TestWritingPrivacy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choices_data();
    void choices();
    void optionNames();

private:
    // One folder serves all rows: the source photo is written there once and each row adds its own
    // output, so output names must not collide.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/privacy-XXXXXX")};
    QString m_source;
};

// Writes the one source photo that all rows of choices() export, then reads it back to prove that
// it holds what the rows look for. Without that, a check that something is gone could pass because
// it was never there. A failure here keeps the other tests from running.
void TestWritingPrivacy::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(),
             "exiftool is missing: install libimage-exiftool-perl (make deps does)");
    TestPhotos::Metadata m;
    m.make = QStringLiteral("Kestrel");
    m.model = QStringLiteral("K-7");
    m.software = QStringLiteral("Firmware 1.2");
    m.latitude = 48.3904;
    m.longitude = -4.4861;
    m.altitude = 12.5;
    m.keywords = {QStringLiteral("harbour")};
    // The same place is written as IPTC and again as XMP below, because an export has to clear
    // both. This is where the two City matches come from.
    m.iptc.insert(QStringLiteral("Iptc.Application2.City"), QStringLiteral("Brest"));
    m.iptc.insert(QStringLiteral("Iptc.Application2.CountryName"), QStringLiteral("France"));
    m.iptc.insert(QStringLiteral("Iptc.Application2.SubLocation"), QStringLiteral("Port"));
    m.xmp.insert(QStringLiteral("Xmp.dc.creator"), QStringLiteral("A. Photographer"));
    m.xmp.insert(QStringLiteral("Xmp.photoshop.City"), QStringLiteral("Brest"));
    m.xmp.insert(QStringLiteral("Xmp.photoshop.Country"), QStringLiteral("France"));
    m.xmp.insert(QStringLiteral("Xmp.iptc.Location"), QStringLiteral("Port de commerce"));
    // The same position as the decimal degrees above, in XMP notation: 48 + 23.424/60 = 48.3904
    // north and 4 + 29.166/60 = 4.4861 west. With it, GPS tags exist in XMP as well as in EXIF.
    m.xmp.insert(QStringLiteral("Xmp.exif.GPSLatitude"), QStringLiteral("48,23.424N"));
    m.xmp.insert(QStringLiteral("Xmp.exif.GPSLongitude"), QStringLiteral("4,29.166W"));
    m.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("Studio RGB"));
    m.exifThumbnail = true;
    m_source = m_dir.filePath(QStringLiteral("IMG_0001.JPG"));
    // Orientation 6 is the value that choices() expects to find again in JPEG and TIFF exports.
    QVERIFY(TestPhotos::writeOrientedJpeg(m_source, QSize(48, 32), 6, m));

    QString error;
    const QVariantMap tags = readWithExifTool(m_source, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    // The fixture holds what the choices are about.
    QVERIFY(found(tags, {"GPS*"}).size() >= 4);
    // One from IPTC and one from XMP-photoshop.
    QCOMPARE(found(tags, {"City"}).size(), 2);
    QVERIFY(!found(tags, {"Location"}).isEmpty());
    QCOMPARE(found(tags, identityTags).size(), 5);
}

void TestWritingPrivacy::choices_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<MetadataPrivacy>("privacy");
    // Three formats with three choices each make nine rows. The row name carries both, so a
    // failure says which combination broke.
    for (const char *extension : {"jpg", "tiff", "png"}) {
        QTest::addRow("%s, keep all", extension) << extension << MetadataPrivacy::KeepAll;
        QTest::addRow("%s, remove location", extension)
            << extension << MetadataPrivacy::RemoveLocation;
        QTest::addRow("%s, orientation and profile only", extension)
            << extension << MetadataPrivacy::KeepOrientationAndProfile;
    }
}

// Exports the shared photo with one choice to one format, then reads the result with the outside
// tool. The profile and orientation checks apply to every row; the switch adds what differs by
// choice.
void TestWritingPrivacy::choices()
{
    QFETCH(QString, extension);
    QFETCH(MetadataPrivacy, privacy);

    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(m_source);
    QVERIFY(photo);
    ImageExportContext context;
    context.sourceFilePath = m_source;
    context.sourceFileExtension = photo->fileExtension();
    // The metadata read from the source goes into the context next to the path of the source; the
    // image passed to the writer below is a generated pattern and carries none of it.
    context.metaInfoDict = photo->metaInfoDict();
    context.privacy = privacy;
    // The choice's number and the extension are both in the name, so no row overwrites another's
    // output. The first arg() fills %1, and the second fills %2 and %3 together.
    const QString target =
        m_dir.filePath(QStringLiteral("out-%1-%2.%3").arg(int(privacy)).arg(extension, extension));
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(48, 32)), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));

    QString error;
    const QVariantMap tags = readWithExifTool(target, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    // Lists all keys for the failure message. The returned bytes live until the end of the
    // expression that uses them, which is long enough for constData() in the checks below.
    const auto dump = [&tags] {
        QStringList keys = tags.keys();
        return keys.join(QLatin1Char(' ')).toLocal8Bit();
    };

    // The colour profile always stays, and so does the orientation where the pixels need it.
    QCOMPARE(tags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(),
             QStringLiteral("Studio RGB"));
    // A PNG is expected to need no turning, while JPEG and TIFF have to keep the 6 of the source.
    const int orientation = extension == u"png" ? 1 : 6;
    // The default of 1 stands in for a missing tag, so a PNG passes without the tag or with 1. A
    // JPEG or TIFF that lost its tag reads as 1 and fails against 6.
    QCOMPARE(tags.value(QStringLiteral("IFD0:Orientation"), 1).toInt(), orientation);

    const QStringList location = found(tags, locationTags);
    const QStringList identity = found(tags, identityTags);
    switch (privacy) {
    case MetadataPrivacy::KeepAll:
        QVERIFY2(found(tags, {"GPS*"}).size() >= 4, dump().constData());
        QCOMPARE(found(tags, {"City"}).size(), 2);
        QCOMPARE(identity.size(), 5);
        break;
    case MetadataPrivacy::RemoveLocation:
        // No place may be left in any group, and the message lists the keys that are. The next
        // check makes sure that the removal did not take camera, software, keyword or creator
        // entries along.
        QVERIFY2(location.isEmpty(), qPrintable(location.join(QLatin1Char(' '))));
        QVERIFY2(identity.size() == 5, qPrintable(identity.join(QLatin1Char(' '))));
        break;
    case MetadataPrivacy::KeepOrientationAndProfile:
        // Works from a list of what may stay, not of what must go, so a kind of metadata nobody
        // thought of fails too. "IFD0:Orientation" passes as layout; "IFD0:Make" would stop the
        // test with "IFD0:Make remains".
        for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
            const QString group = groupName(it.key());
            if (it.key() == u"SourceFile" || structureGroups.contains(group))
                continue;
            const bool layout = group == u"IFD0" && tiffLayoutTags.contains(tagName(it.key()));
            QVERIFY2(layout, qPrintable(QStringLiteral("%1 remains").arg(it.key())));
        }
        break;
    }
}

void TestWritingPrivacy::optionNames()
{
    QCOMPARE(MetadataPrivacyChoices::fromOptionName(QStringLiteral("gps")),
             MetadataPrivacy::RemoveLocation);
    // The option names what is removed, not what is kept: "all" gives the strictest choice, not
    // KeepAll.
    QCOMPARE(MetadataPrivacyChoices::fromOptionName(QStringLiteral("all")),
             MetadataPrivacy::KeepOrientationAndProfile);
    // Names are matched with their case, and an unknown or empty name gives no choice at all
    // instead of a default.
    QVERIFY(!MetadataPrivacyChoices::fromOptionName(QStringLiteral("GPS")));
    QVERIFY(!MetadataPrivacyChoices::fromOptionName(QString()));
    // Name and choice must convert both ways for the two choices that remove something.
    for (MetadataPrivacy choice :
         {MetadataPrivacy::RemoveLocation, MetadataPrivacy::KeepOrientationAndProfile})
        QCOMPARE(MetadataPrivacyChoices::fromOptionName(MetadataPrivacyChoices::optionName(choice)),
                 choice);
}

QTEST_GUILESS_MAIN(TestWritingPrivacy)
#include "tst_writing_privacy.moc"
