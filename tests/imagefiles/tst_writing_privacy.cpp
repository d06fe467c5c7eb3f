// The privacy choices of an export, checked with a metadata reader of its own (ExifTool), not the
// library that wrote the entries: what the choice removes is gone from JPEG, TIFF and PNG, and
// what it keeps is still there.
#include "effects/CoreFilterObject.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/MetadataPrivacy.h"
#include "imagefiles/MetadataPrivacyFilter.h"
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
#include <exiv2/exiv2.hpp>

namespace {

// Every tag ExifTool finds, as "Group:Tag" (family 1 groups: IFD0, GPS, XMP-photoshop, IPTC...).
QVariantMap readWithExifTool(const QString &path, QString *error)
{
    QProcess exiftool;
    // -a keeps tags that occur more than once, -G1 puts the group before each name, -n gives plain
    // numbers (orientation 6, not a phrase), and -struct keeps XMP structures nested. With -struct
    // the fields inside a structure are not keys of the returned map, so they are looked for
    // through everything() rather than found().
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-json"), QStringLiteral("-a"), QStringLiteral("-G1"),
                    QStringLiteral("-n"), QStringLiteral("-struct"), path});
    // A timeout after 60 seconds, a program that does not start and a non-zero exit code all end
    // here. Callers recognise failure by the empty map; the error text is just for the message.
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0) {
        *error = QString::fromLocal8Bit(exiftool.readAllStandardError());
        return {};
    }
    // The JSON output is an array with one object per file, and one path was passed, so the first
    // object is the whole answer. Output that does not parse gives an empty array, hence an empty
    // map with the error text left untouched.
    const QJsonArray files = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    return files.isEmpty() ? QVariantMap() : files.first().toObject().toVariantMap();
}

QString tagName(const QString &key)
{
    // "IFD0:Orientation" gives "Orientation"; a key without a colon, such as "SourceFile", comes
    // back whole.
    return key.section(QLatin1Char(':'), -1);
}

QString groupName(const QString &key)
{
    // "IFD0:Orientation" gives "IFD0". A key without a colon comes back whole here too, so it
    // looks like a group of its own name.
    return key.section(QLatin1Char(':'), 0, 0);
}

// The keys whose tag name is one of `names`, or contains "GPS" when names holds "GPS*".
QStringList found(const QVariantMap &tags, const QStringList &names)
{
    QStringList result;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        // The group is ignored, so a tag present in two groups gives two results: a city in both
        // IPTC and XMP counts as 2, which the size checks below rely on. Names must match exactly,
        // including case; "GPS*" alone is a substring match.
        const QString tag = tagName(it.key());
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
// The photo made in initTestCase() carries these five, and the tests expect exactly five hits.
// Losing one or gaining a copy in another group changes the count.
const QStringList identityTags = {"Make", "Model", "Software", "Keywords", "Creator"};

// What a file holds besides its metadata: the container, the pixels' layout, the colour profile
// and what ExifTool works out itself.
const QStringList structureGroups = {"ExifTool", "System",   "File",        "JFIF",
                                     "PNG",      "PNG-pHYs", "ICC_Profile", "ICC-header",
                                     "ICC-view", "ICC-meas", "Composite"};
// Allowed in IFD0 alone, where TIFF keeps the description of its pixels next to descriptive tags
// such as Make. Orientation is listed because the strictest choice keeps it.
const QStringList tiffLayoutTags = {
    "SubfileType",     "ImageWidth",          "ImageHeight",
    "BitsPerSample",   "Compression",         "PhotometricInterpretation",
    "StripOffsets",    "SamplesPerPixel",     "RowsPerStrip",
    "StripByteCounts", "PlanarConfiguration", "XResolution",
    "YResolution",     "ResolutionUnit",      "ExtraSamples",
    "SampleFormat",    "Predictor",           "Orientation"};

// The faces the camera's maker note records.
QStringList cameraFaces(const QVariantMap &tags)
{
    // Limited to the maker note's group, so face regions stored in XMP do not count here and the
    // two kinds of record can be checked apart.
    QStringList faces;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        if (groupName(it.key()) == u"Panasonic" &&
            tagName(it.key()).contains(QLatin1String("Face")))
            faces << it.key();
    return faces;
}

// Everything ExifTool reads of a file, as one text to search.
QString everything(const QVariantMap &tags)
{
    // Keys and nested structures are part of the text, not just top-level values, so a search also
    // hits tag names. JSON escapes quotes and backslashes, so a searched text should contain
    // neither.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(tags)).toJson());
}

void addBag(Exiv2::XmpData &xmp, const char *key, const QStringList &items)
{
    // Each read() on an XMP array value appends one item instead of replacing the earlier ones, so
    // the loop builds the bag in the order of the list.
    auto value = Exiv2::Value::create(Exiv2::xmpBag);
    for (const QString &item : items)
        value->read(item.toStdString());
    xmp.add(Exiv2::XmpKey(key), value.get());
}

void addStruct(Exiv2::XmpData &xmp, const char *key)
{
    // The value has no text and carries just the structure marker. The parent has to be added
    // before its fields, which are then assigned through paths such as
    // "Regions/mwg-rs:RegionList". Exiv2 clones the value, so a local one is enough.
    Exiv2::XmpTextValue value;
    value.setXmpStruct();
    xmp.add(Exiv2::XmpKey(key), &value);
}

void addBagOfStructs(Exiv2::XmpData &xmp, const char *key)
{
    // An empty bag, whose items come into being when a path with an index is assigned, for example
    // "RegionList[1]/mwg-rs:Name". XMP counts items from 1.
    Exiv2::XmpTextValue value;
    value.setXmpArrayType(Exiv2::XmpValue::xaBag);
    xmp.add(Exiv2::XmpKey(key), &value);
}

// A photo of a person whose name and face the metadata gives in every form, taken in a place
// that its metadata names in every form beyond GPS and the usual location fields.
bool writePeopleAndPlaces(const QString &path)
{
    // Works in two passes: TestPhotos writes a plain JPEG, then Exiv2 reopens it and adds what the
    // Metadata struct is not used for here. Returns false if either pass fails.
    TestPhotos::Metadata m;
    // Exiv2 chooses how to read a maker note by the make, so this has to agree with the maker-note
    // keys set further down.
    m.make = QStringLiteral("Panasonic");
    m.model = QStringLiteral("DMC-GX7");
    m.keywords = {QStringLiteral("regatta")};
    if (!TestPhotos::writeJpeg(path, TestPhotos::pattern(QSize(48, 32)), m))
        return false;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // writeMetadata() writes the metadata held in memory, so without this read the make, model
        // and keyword from the first pass would be lost.
        image->readMetadata();
        Exiv2::XmpData &xmp = image->xmpData();
        // The plain name, without a suffix. The region names below each end in their own suffix,
        // so a failing check tells which form was left or lost.
        addBag(xmp, "Xmp.iptcExt.PersonInImage", {QStringLiteral("Alice Martin")});
        addStruct(xmp, "Xmp.mwg-rs.Regions");
        addBagOfStructs(xmp, "Xmp.mwg-rs.Regions/mwg-rs:RegionList");
        xmp["Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name"] = "Alice Martin (MWG)";
        xmp["Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Type"] = "Face";
        addBagOfStructs(xmp, "Xmp.iptcExt.ImageRegion");
        xmp["Xmp.iptcExt.ImageRegion[1]/iptcExt:Name"] = "Alice Martin (IPTC region)";
        addStruct(xmp, "Xmp.MP.RegionInfo");
        addBagOfStructs(xmp, "Xmp.MP.RegionInfo/MPRI:Regions");
        xmp["Xmp.MP.RegionInfo/MPRI:Regions[1]/MPReg:PersonDisplayName"] =
            "Alice Martin (Microsoft)";
        xmp["Xmp.MP.RegionInfo/MPRI:Regions[1]/MPReg:Rectangle"] = "0.1, 0.2, 0.3, 0.4";

        xmp["Xmp.dc.coverage"] = "Brest, Finistere";
        // Two of these paths name a place and one does not. "Trips|Finistere" gives no hint in its
        // first part, but repeats the name that photoshop.State holds; locationGoneMeansGone()
        // expects it gone and "Events|Regatta" kept.
        addBag(xmp, "Xmp.lr.hierarchicalSubject",
               {QStringLiteral("Places|France|Brest"), QStringLiteral("Events|Regatta"),
                QStringLiteral("Trips|Finistere")});
        xmp["Xmp.photoshop.State"] = "Finistere";
        // The structure mixes address fields with an e-mail that names no place. Dropping the
        // structure as a whole would therefore fail locationGoneMeansGone(), which still looks for
        // the e-mail.
        addStruct(xmp, "Xmp.iptc.CreatorContactInfo");
        xmp["Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity"] = "Quimper";
        xmp["Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr"] = "12 Rue du Port";
        xmp["Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrPcode"] = "29000";
        xmp["Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork"] = "studio@example.org";

        Exiv2::ExifData &exif = image->exifData();
        // This make keeps its texts as undefined bytes.
        const auto addBytes = [&exif](const char *key, const QByteArray &bytes) {
            Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                   long(bytes.size()));
            exif.add(Exiv2::ExifKey(key), &value);
        };
        // The lengths include the closing zero byte: ten letters plus one is 11, and fourteen
        // characters plus one is 15 on the next line.
        addBytes("Exif.Panasonic.City", QByteArray("Douarnenez", 11));
        addBytes("Exif.Panasonic.Landmark", QByteArray("Phare du Minou", 15));
        exif["Exif.Panasonic.FacesDetected"] = uint16_t(1);
        // The explicit 6 is needed because the prefix contains zero bytes; without it QByteArray
        // would stop after the first byte. The text part is 21 characters plus its closing zero,
        // 22.
        addBytes("Exif.Panasonic.FaceRecInfo",
                 QByteArray("\1\0\0\0\0\0", 6) + QByteArray("Alice Martin (camera)", 22));
        exif["Exif.Panasonic.Quality"] = uint16_t(2);
        // The edits above live in memory until this call puts them into the file.
        image->writeMetadata();
    } catch (const std::exception &error) {
        // Exiv2 reports errors by throwing. Turning that into false lets the caller's QVERIFY fail
        // in the usual way, with the cause in the log.
        qWarning() << "cannot write" << path << error.what();
        return false;
    }
    return true;
}

} // namespace

// Lets the enum travel through QTest::addColumn and QFETCH. It has to stand at global scope,
// outside the anonymous namespace, and before its first use in a data function.
Q_DECLARE_METATYPE(MetadataPrivacy)

class TestWritingPrivacy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choices_data();
    void choices();
    void optionNames();
    void peopleGoWithTheirFaces_data();
    void peopleGoWithTheirFaces();
    void paintingDecidesForThePeople_data();
    void paintingDecidesForThePeople();
    void locationGoneMeansGone_data();
    void locationGoneMeansGone();
    void makerNoteNamesTellPlacesAndFaces_data();
    void makerNoteNamesTellPlacesAndFaces();

private:
    // One directory serves the whole run, unlike a fresh one per test, so output names have to
    // tell the rows apart or a later row meets an earlier row's file.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/privacy-XXXXXX")};
    // Both source photos are written once in initTestCase(); the tests after it just read them.
    QString m_source;
    QString m_peopleAndPlaces;
};

// Builds the two source photos and proves with ExifTool that they hold what later tests expect to
// vanish. If a check here fails, Qt Test runs none of the test functions, so a missing tool or a
// poor fixture cannot pass for a successful removal.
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
    m.iptc.insert(QStringLiteral("Iptc.Application2.City"), QStringLiteral("Brest"));
    m.iptc.insert(QStringLiteral("Iptc.Application2.CountryName"), QStringLiteral("France"));
    m.iptc.insert(QStringLiteral("Iptc.Application2.SubLocation"), QStringLiteral("Port"));
    m.xmp.insert(QStringLiteral("Xmp.dc.creator"), QStringLiteral("A. Photographer"));
    m.xmp.insert(QStringLiteral("Xmp.photoshop.City"), QStringLiteral("Brest"));
    m.xmp.insert(QStringLiteral("Xmp.photoshop.Country"), QStringLiteral("France"));
    m.xmp.insert(QStringLiteral("Xmp.iptc.Location"), QStringLiteral("Port de commerce"));
    // The same position as the EXIF latitude and longitude, in XMP's degrees and minutes: 0.3904 ×
    // 60 = 23.424 minutes north and 0.4861 × 60 = 29.166 minutes west, where the letter replaces
    // the minus sign.
    m.xmp.insert(QStringLiteral("Xmp.exif.GPSLatitude"), QStringLiteral("48,23.424N"));
    m.xmp.insert(QStringLiteral("Xmp.exif.GPSLongitude"), QStringLiteral("4,29.166W"));
    m.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("Studio RGB"));
    // A thumbnail has its own directory, IFD1, which neither allow list names, so the strictest
    // choice fails if it is left in.
    m.exifThumbnail = true;
    m_source = m_dir.filePath(QStringLiteral("IMG_0001.JPG"));
    // The 6 is the EXIF orientation that choices() expects to find again in the JPEG and TIFF
    // exports.
    QVERIFY(TestPhotos::writeOrientedJpeg(m_source, QSize(48, 32), 6, m));

    QString error;
    const QVariantMap tags = readWithExifTool(m_source, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    // The fixture holds what the choices are about.
    QVERIFY(found(tags, {"GPS*"}).size() >= 4);
    // One city comes from IPTC and one from XMP, so a removal that handles just one of the two
    // would be noticed.
    QCOMPARE(found(tags, {"City"}).size(), 2);
    QVERIFY(!found(tags, {"Location"}).isEmpty());
    QCOMPARE(found(tags, identityTags).size(), 5);

    m_peopleAndPlaces = m_dir.filePath(QStringLiteral("P1000001.JPG"));
    QVERIFY(writePeopleAndPlaces(m_peopleAndPlaces));
    const QString all = everything(readWithExifTool(m_peopleAndPlaces, &error));
    // Later tests pass when such texts are absent, so their presence, readable by ExifTool, has to
    // be established first.
    for (const char *text :
         {"Alice Martin (MWG)", "Alice Martin (IPTC region)", "Alice Martin (Microsoft)",
          "Douarnenez", "Phare du Minou", "Places|France|Brest", "Quimper", "12 Rue du Port"})
        QVERIFY2(all.contains(QLatin1String(text)), text);
    QVERIFY(cameraFaces(readWithExifTool(m_peopleAndPlaces, &error)).size() >= 2);
}

void TestWritingPrivacy::choices_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<MetadataPrivacy>("privacy");
    // Three containers times three choices give nine rows.
    for (const char *extension : {"jpg", "tiff", "png"}) {
        QTest::addRow("%s, keep all", extension) << extension << MetadataPrivacy::KeepAll;
        QTest::addRow("%s, remove location", extension)
            << extension << MetadataPrivacy::RemoveLocation;
        QTest::addRow("%s, orientation and profile only", extension)
            << extension << MetadataPrivacy::KeepOrientationAndProfile;
    }
}

void TestWritingPrivacy::choices()
{
    QFETCH(QString, extension);
    QFETCH(MetadataPrivacy, privacy);

    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(m_source);
    QVERIFY(photo);
    ImageExportContext context;
    context.sourceFilePath = m_source;
    context.sourceFileExtension = photo->fileExtension();
    context.metaInfoDict = photo->metaInfoDict();
    context.privacy = privacy;
    // Choice and extension are both in the name, so the nine rows write nine different files. The
    // last arg() fills %2 and %3 together.
    const QString target =
        m_dir.filePath(QStringLiteral("out-%1-%2.%3").arg(int(privacy)).arg(extension, extension));
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(48, 32)), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));

    QString error;
    const QVariantMap tags = readWithExifTool(target, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    const auto dump = [&tags] {
        QStringList keys = tags.keys();
        return keys.join(QLatin1Char(' ')).toLocal8Bit();
    };

    // The colour profile always stays, and so does the orientation where the pixels need it.
    QCOMPARE(tags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(),
             QStringLiteral("Studio RGB"));
    const int orientation = extension == u"png" ? 1 : 6;
    // A missing tag counts as 1, the upright position, so a PNG passes with or without the tag.
    // JPEG and TIFF need an actual 6.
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
        QVERIFY2(location.isEmpty(), qPrintable(location.join(QLatin1Char(' '))));
        // Guards against removing too much: the camera, software, keyword and creator must outlive
        // the location.
        QVERIFY2(identity.size() == 5, qPrintable(identity.join(QLatin1Char(' '))));
        break;
    case MetadataPrivacy::KeepOrientationAndProfile:
        // Works as an allow list: whatever is not named as structure or layout fails, so an
        // unforeseen kind of tag is reported instead of slipping through.
        for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
            const QString group = groupName(it.key());
            // SourceFile is ExifTool's own entry for the path it was given and has no group, so it
            // is matched by its full key.
            if (it.key() == u"SourceFile" || structureGroups.contains(group))
                continue;
            // Both parts must hold: IFD0:XResolution passes, IFD0:Make fails by its name, and a
            // tag in the GPS group fails by its group.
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
    // "all" says what is removed, not what is kept, so it maps to the strictest choice and not to
    // KeepAll.
    QCOMPARE(MetadataPrivacyChoices::fromOptionName(QStringLiteral("all")),
             MetadataPrivacy::KeepOrientationAndProfile);
    // Names are case-sensitive: "gps" is known, "GPS" gives no choice.
    QVERIFY(!MetadataPrivacyChoices::fromOptionName(QStringLiteral("GPS")));
    QVERIFY(!MetadataPrivacyChoices::fromOptionName(QString()));
    // Name and choice must lead back to each other, so renaming one side alone breaks this.
    for (MetadataPrivacy choice :
         {MetadataPrivacy::RemoveLocation, MetadataPrivacy::KeepOrientationAndProfile})
        QCOMPARE(MetadataPrivacyChoices::fromOptionName(MetadataPrivacyChoices::optionName(choice)),
                 choice);
}

void TestWritingPrivacy::peopleGoWithTheirFaces_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<bool>("keepPeople");
    // The three combinations per container separate the two conditions: people go when something
    // is painted and they are not explicitly kept.
    for (const char *extension : {"jpg", "tiff", "png"}) {
        QTest::addRow("%s, painted", extension) << extension << true << false;
        QTest::addRow("%s, painted, people kept", extension) << extension << true << true;
        QTest::addRow("%s, nothing painted", extension) << extension << false << false;
    }
}

void TestWritingPrivacy::peopleGoWithTheirFaces()
{
    QFETCH(QString, extension);
    QFETCH(bool, painted);
    QFETCH(bool, keepPeople);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(m_peopleAndPlaces);
    QVERIFY(photo);
    ImageExportContext context;
    context.sourceFilePath = m_peopleAndPlaces;
    context.metaInfoDict = photo->metaInfoDict();
    // The flags are set by hand here, while paintingDecidesForThePeople() has them derived from a
    // mask. The privacy choice keeps its default, and the place is expected to survive in every
    // row.
    context.anythingPainted = painted;
    context.keepPeople = keepPeople;
    // A painted export without people kept becomes "people-1-0.jpg", so the rows do not share a
    // file.
    const QString target = m_dir.filePath(
        QStringLiteral("people-%1-%2.%3").arg(painted).arg(keepPeople).arg(extension));
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(48, 32)), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));

    QString error;
    const QVariantMap tags = readWithExifTool(target, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    const QString all = everything(tags);
    const bool gone = painted && !keepPeople;
    // Comparing with != checks both directions: the name must be missing when gone is true and
    // present when it is false.
    for (const char *name :
         {"Alice Martin (MWG)", "Alice Martin (IPTC region)", "Alice Martin (Microsoft)"})
        QVERIFY2(all.contains(QLatin1String(name)) != gone, name);
    // The plain name is also part of the suffixed ones, so a text search could not single out this
    // entry; its tag name can.
    QCOMPARE(found(tags, {"PersonInImage"}).isEmpty(), gone);
    QCOMPARE(cameraFaces(tags).isEmpty(), gone);
    // Only the people: the place, the keywords and the camera stay.
    QVERIFY(all.contains(QLatin1String("Douarnenez")));
    QVERIFY(all.contains(QLatin1String("regatta")));
    // Removing people must be reported in exactly one warning containing "people", and keeping
    // them must not be mentioned at all.
    QCOMPARE(result.metadataWarnings.filter(QStringLiteral("people")).size(), gone ? 1 : 0);
}

void TestWritingPrivacy::paintingDecidesForThePeople_data()
{
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<bool>("gone");
    QImage white(48, 32, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(48, 32, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The copy shares its pixels with black until setPixel() detaches it, so black itself stays
    // black for the "painted and erased" row.
    QImage dot = black;
    // The faintest mark possible: one pixel with one colour channel at 1 of 255. A check that used
    // a threshold or sampled the mask would miss it.
    dot.setPixel(40, 3, qRgb(0, 1, 0));
    QTest::newRow("painted all over") << white << true;
    QTest::newRow("one painted pixel") << dot << true;
    QTest::newRow("painted and erased") << black << false;
    // A null image means no mask was given, which must count the same as an entirely black one.
    QTest::newRow("no mask") << QImage() << false;
}

// The editor's export decides from the mask it is given.
void TestWritingPrivacy::paintingDecidesForThePeople()
{
    QFETCH(QImage, mask);
    QFETCH(bool, gone);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(m_peopleAndPlaces);
    QVERIFY(photo);
    for (const char *extension : {"jpeg", "png"}) {
        ExportPipeline::Request request;
        request.imageUrl = m_peopleAndPlaces;
        request.settings = std::make_shared<CoreFilterObject>();
        request.maskImage = mask;
        request.outputPath = m_dir.filePath(QStringLiteral("painted.") + extension);
        // Nothing about painting is passed here, so the outcome can differ between rows only
        // through request.maskImage.
        request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, 0.9f);
        const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
        // Checked before the file is read, because the rows share the two output names and an
        // earlier row's file could otherwise be read instead. The first operand guards the
        // dereference in the second.
        QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
        QString error;
        const QString all = everything(readWithExifTool(request.outputPath, &error));
        // The plain name is contained in each of the suffixed forms, so a single survivor of any
        // form is found.
        QVERIFY2(all.contains(QLatin1String("Alice Martin")) != gone, extension);
    }
}

void TestWritingPrivacy::locationGoneMeansGone_data()
{
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"jpg", "tiff", "png"})
        QTest::newRow(extension) << extension;
}

void TestWritingPrivacy::locationGoneMeansGone()
{
    QFETCH(QString, extension);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(m_peopleAndPlaces);
    QVERIFY(photo);
    ImageExportContext context;
    context.sourceFilePath = m_peopleAndPlaces;
    context.metaInfoDict = photo->metaInfoDict();
    context.privacy = MetadataPrivacy::RemoveLocation;
    // Keeps the rule about people out of this test, so the name still found at the end shows that
    // removing places leaves people alone.
    context.anythingPainted = false;
    const QString target = m_dir.filePath(QStringLiteral("no-places.") + extension);
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, TestPhotos::pattern(QSize(48, 32)), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QString error;
    const QVariantMap tags = readWithExifTool(target, &error);
    QVERIFY2(!tags.isEmpty(), qPrintable(error));
    // This text also contains the path of the exported file, so a temporary directory whose path
    // includes one of the names below would fail the test.
    const QString all = everything(tags);
    for (const char *place :
         {"Brest", "Finistere", "Quimper", "Rue du Port", "29000", "Douarnenez", "Phare du Minou"})
        QVERIFY2(!all.contains(QLatin1String(place)), place);
    // Tag names are checked besides values, since a tag left in place with an emptied or altered
    // value would get past the text search.
    QVERIFY(found(tags, {"Coverage", "City", "Landmark", "CreatorCity"}).isEmpty());
    // What names no place stays: other keyword paths, the contact's e-mail, the camera.
    QVERIFY(all.contains(QLatin1String("Events|Regatta")));
    QVERIFY(all.contains(QLatin1String("studio@example.org")));
    QVERIFY(all.contains(QLatin1String("Alice Martin")));
    QCOMPARE(tags.value(QStringLiteral("IFD0:Model")).toString(), QStringLiteral("DMC-GX7"));
}

void TestWritingPrivacy::makerNoteNamesTellPlacesAndFaces_data()
{
    // The rows take tags from several camera makes, because each names its places and faces
    // differently. No row is both place and person, and the last four are neither.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("place");
    QTest::addColumn<bool>("person");
    QTest::newRow("Canon time-zone city") << "Exif.CanonTi.TimeZoneCity" << true << false;
    QTest::newRow("Pentax home town") << "Exif.Pentax.Hometown" << true << false;
    QTest::newRow("Pentax destination") << "Exif.Pentax.Destination" << true << false;
    // A time zone counts as a place, as it tells roughly where the camera was.
    QTest::newRow("Nikon world time zone") << "Exif.NikonWt.Timezone" << true << false;
    QTest::newRow("Casio home-town city") << "Exif.Casio2.HometownCity" << true << false;
    QTest::newRow("Samsung location name") << "Exif.Samsung2.LocationName" << true << false;
    QTest::newRow("Canon faces") << "Exif.Canon.FaceDetect1" << false << true;
    QTest::newRow("Casio faces detected") << "Exif.Casio2.FacesDetected" << false << true;
    QTest::newRow("Panasonic recognised faces") << "Exif.Panasonic.FaceRecInfo" << false << true;
    // A word inside another is not the word.
    QTest::newRow("daylight white balance")
        << "Exif.Pentax.WB_RGGBLevelsDaylight" << false << false;
    // Holds a person's name, yet isPerson() must say no: here it stands for recorded faces, not
    // for the camera's owner.
    QTest::newRow("owner") << "Exif.Canon.OwnerName" << false << false;
    QTest::newRow("shot info") << "Exif.Nikon3.ShotInfo" << false << false;
    QTest::newRow("standard EXIF") << "Exif.Photo.SubjectArea" << false << false;
}

void TestWritingPrivacy::makerNoteNamesTellPlacesAndFaces()
{
    QFETCH(QString, key);
    QFETCH(bool, place);
    QFETCH(bool, person);
    // The datum has a key and no value, so the answers can depend on the key alone. ExifKey throws
    // for a name Exiv2 does not know, so a misspelt row fails instead of passing as neither.
    const Exiv2::Exifdatum datum{Exiv2::ExifKey(key.toStdString())};
    QCOMPARE(MetadataPrivacyFilter::isLocation(datum), place);
    QCOMPARE(MetadataPrivacyFilter::isPerson(datum), person);
}

// Starts the tests with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestWritingPrivacy)
#include "tst_writing_privacy.moc"
