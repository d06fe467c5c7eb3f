// The writing stage of an export: pixel size, stored orientation and the source's metadata,
// read back through exiv2 and Qt's reader.
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/FileUtils.h"
#include "imagefiles/IccRebuild.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/MetadataTransfer.h"
#include "imagefiles/MetadataTransferBounds.h"
#include "imagefiles/PhotoFile.h"
#include "support/TestPhotos.h"
#include "support/TestProfiles.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <exiv2/exiv2.hpp>

namespace {

// A plain copy of what exiv2 found in one file, so that tests can go on asking after the file is
// closed. An unreadable file gives the same empty members as a file without metadata; only opened
// tells the two apart.
struct ReadBack
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
    int previews = 0;
    std::vector<Exiv2::PreviewProperties> previewList;
    bool opened = false;
};

// Collects through exiv2 and turns an exception into a logged warning, so a test fails on its next
// comparison with the reason in the log. After a throw the members filled so far are kept and
// returned.
ReadBack readBack(const QString &path)
{
    ReadBack back;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        back.exif = image->exifData();
        back.iptc = image->iptcData();
        back.xmp = image->xmpData();
        // Without a profile icc stays empty, which is what the tests compare against. The
        // QByteArray copies the bytes, since the image that owns them is gone when the try block
        // ends.
        if (image->iccProfileDefined())
            back.icc =
                QByteArray(reinterpret_cast<const char *>(
                               Exiv2Compat::bufferData(*Exiv2Compat::iccProfile(*image))),
                           qsizetype(Exiv2Compat::bufferSize(*Exiv2Compat::iccProfile(*image))));
        // The manager works on the open image, so the list is taken here as plain property records
        // that outlive it.
        Exiv2::PreviewManager previews(*image);
        back.previewList = previews.getPreviewProperties();
        back.previews = int(back.previewList.size());
        // Set last: a throw in any step above leaves it false, even if EXIF or IPTC data had
        // already been copied.
        back.opened = true;
    } catch (const std::exception &error) {
        qWarning() << "exiv2:" << error.what();
    }
    return back;
}

// An absent key gives a null string, which compares equal to an empty one, so a test for a given
// text fails plainly. Trimming removes padding that some text entries carry.
QString exifText(const ReadBack &back, const char *key)
{
    const auto it = back.exif.findKey(Exiv2::ExifKey(key));
    return it == back.exif.end() ? QString() : QString::fromStdString(it->toString()).trimmed();
}

// The default of -1 stands for an absent entry: the tags asked for here hold unsigned numbers, so
// it cannot be mistaken for a stored value.
long exifNumber(const ReadBack &back, const char *key, long missing = -1)
{
    const auto it = back.exif.findKey(Exiv2::ExifKey(key));
    return it == back.exif.end() ? missing : long(Exiv2Compat::toInteger(*it));
}

// Returned as exiv2 prints it, without trimming. An array with a single item, such as one
// dc:creator, prints as that item alone.
QString xmpText(const ReadBack &back, const char *key)
{
    const auto it = back.xmp.findKey(Exiv2::XmpKey(key));
    return it == back.xmp.end() ? QString() : QString::fromStdString(it->toString());
}

// The group is the middle part of an exiv2 key: "Thumbnail" in Exif.Thumbnail.Compression. One
// entry is enough to say that the whole directory is there.
bool hasGroup(const Exiv2::ExifData &exif, const std::string &group)
{
    for (const auto &datum : exif)
        if (datum.groupName() == group)
            return true;
    return false;
}

// A prefix is needed because exiv2 flattens nested XMP into many keys: Xmp.xmp.Thumbnails also
// appears as Xmp.xmp.Thumbnails[1]/xmpGImg:width. Searching backwards from position 0 can match
// only at the start of the key.
bool hasXmpPrefix(const Exiv2::XmpData &xmp, const std::string &prefix)
{
    for (const auto &datum : xmp)
        if (datum.key().rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The image as a viewer that honours the orientation entry would show it; null if it cannot be
// read. Together with storedSize it separates the turning of pixels from the entry that describes
// it.
QImage readShown(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// The size before any turning: a photo shown at 80 x 60 with orientation 6 reports 60 x 80 here.
QSize storedSize(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.size();
}

// Builds what the writer is told about an export. An orientation of nullopt leaves the entry out
// of the dictionary, which is a different case from having no dictionary at all.
ImageExportContext contextFor(const QString &sourcePath, const QString &fileType,
                              std::optional<int> orientation)
{
    ImageExportContext context;
    context.fileTypeToExportImage = fileType;
    context.sourceFilePath = sourcePath;
    context.sourceFileExtension = QFileInfo(sourcePath).suffix();
    // The property dictionary's orientation entry is all the writer reads from it.
    QVariantMap properties;
    if (orientation)
        properties.insert(QStringLiteral("Orientation"), *orientation);
    // Assigned even when the map is empty, so the optional holds a value. The test without
    // properties has to reset it for that reason.
    context.metaInfoDict = properties;
    return context;
}

// Metadata of many kinds at once, with some values chosen to be wrong for the written image, so
// that metadataRoundTrip can tell what is carried over from what has to be updated.
TestPhotos::Metadata cameraMetadata()
{
    TestPhotos::Metadata m;
    m.make = QStringLiteral("Kestrel");
    m.model = QStringLiteral("K-7 Mark II");
    m.software = QStringLiteral("Firmware 1.2");
    m.focalLength = 35.0;
    m.latitude = 48.8584;
    // Negative, so that the hemisphere has to survive as the separate reference "W"; the positive
    // latitude gives "N".
    m.longitude = -2.2945;
    m.keywords = {QStringLiteral("harbour"), QStringLiteral("boats")};
    m.xmp.insert(QStringLiteral("Xmp.dc.creator"), QStringLiteral("A. Photographer"));
    m.xmp.insert(QStringLiteral("Xmp.tiff.Orientation"), QStringLiteral("1"));
    // Stale on purpose, like the EXIF dimensions below: no test image is 4000 pixels wide, so a
    // value merely copied from the source is noticed.
    m.xmp.insert(QStringLiteral("Xmp.exif.PixelXDimension"), QStringLiteral("4000"));
    m.iccProfile = TestPhotos::iccProfileNamed(QStringLiteral("Studio RGB"));
    m.exifPixelDimensions = QSize(4000, 3000);
    m.exifThumbnail = true;
    return m;
}

// An ICC header for a grey device: what must not describe RGB pixels.
QByteArray greyIccProfile()
{
    // 128 bytes of header and a tag count of four zero bytes: a profile with no tags.
    QByteArray profile(132, '\0');
    // The first four bytes hold the profile's size, high byte first. 132 fits into one byte, so
    // the other three stay zero.
    profile[3] = char(132);
    // Each replacement puts four characters in place of four, so the array keeps its length and
    // the later offsets still hold. Offset 12 is the device class, 16 the colour space of the
    // pixels, 20 the connection space and 36 the signature that marks an ICC profile.
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "GRAY");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    profile[8] = 2;
    return profile;
}

// An RGB profile of some 400 KB, more than two JPEG segments hold even once rebuilt: a large
// colour table, and a private tag of text that the rebuild leaves behind.
QByteArray largeIccProfile()
{
    // The phrase is 40 bytes long, so the loop stops after 4608 rounds at exactly 184320 bytes. A
    // JPEG segment holds less than 64 KB, so the notes alone would need three.
    QByteArray notes;
    while (notes.size() < 180 * 1024)
        notes += "a calibration note that goes on and on; ";
    return TestProfiles::withPrivateTag(TestProfiles::withLargeTable(), "zzzz", notes);
}

// Counts how often the marker's bytes occur in the raw file, without parsing it, so a second copy
// in a place that readers ignore is found too. A file that cannot be opened counts as 0, which
// fails the checks made with it here: they expect one or more.
int fileCount(const QString &path, const QByteArray &marker)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return int(file.readAll().count(marker));
}

} // namespace

// Qt Test runs each private slot, once per row where a slot of the same name ending in _data fills
// a table. Most tests follow one path: write a source photo, read it as shown, export it with
// ImageFileWriter, then check the target with readBack and Qt's reader. The tests share one
// directory, so the file names have to differ between tests and rows.
class TestWritingMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orientationWrittenBackIntoTheStoredLayout_data();
    void orientationWrittenBackIntoTheStoredLayout();
    void formatsWithoutAnOrientationStayUpright_data();
    void formatsWithoutAnOrientationStayUpright();
    void pixelSizeMatchesTheSource();
    void orientedPngSourceThroughTheFullReading_data();
    void orientedPngSourceThroughTheFullReading();

    void metadataRoundTrip_data();
    void metadataRoundTrip();
    void tiffKeepsCameraEntriesAndLzw();
    void tiffLayoutTagsDoNotReachOtherFormats();
    void tiffMakerNoteStillPointsAtItsEntries();
    void blocksLargerThanASegment_data();
    void blocksLargerThanASegment();
    void noPreviewOfTheOriginalSurvives();
    void nonRgbProfileLeftOut();
    void craftedExifNeverBlocksThePixels_data();
    void craftedExifNeverBlocksThePixels();
    void withoutPropertiesTheImageIsWrittenUprightAndBare();
    void anUnwritableEncodingIsLeftAsItWas();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The X's are replaced to give a fresh directory for each run, and the directory goes with its
    // contents when the test object is destroyed.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/writing-metadata-XXXXXX")};
};

// Sixteen rows, two formats by eight orientations. Values 5 to 8 swap width and height, 2 to 4
// mirror or half-turn without changing the size.
void TestWritingMetadata::orientationWrittenBackIntoTheStoredLayout_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("extension");
    for (const QString &extension : {QStringLiteral("jpeg"), QStringLiteral("tiff")})
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%s %d", qPrintable(extension), orientation) << orientation << extension;
}

// The rendering handed to the writer is already upright, so the writer has to undo the turn and
// keep the entry. With orientation 6 an upright 64 x 48 becomes 48 x 64 in the file. Doing one
// without the other shows the photo turned.
void TestWritingMetadata::orientationWrittenBackIntoTheStoredLayout()
{
    QFETCH(int, orientation);
    QFETCH(QString, extension);
    // Both row values go into the name; with the orientation alone the jpeg and tiff rows would
    // share one source file.
    const QString source =
        path(QStringLiteral("oriented-%1-%2.jpg").arg(orientation).arg(extension));
    const QString target = path(QStringLiteral("written-%1.%2").arg(orientation).arg(extension));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(64, 48), orientation, metadata));

    const QImage rendered = readShown(source);
    // Checks the starting point first, so that a failure further down can only come from the
    // export.
    QVERIFY(TestPhotos::looksUpright(rendered));
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, rendered, contextFor(source, extension, orientation));
    QVERIFY2(result.ok, qPrintable(result.errorString));

    // Stored as the camera stored it, with the entry kept, so that it shows upright.
    QCOMPARE(storedSize(target), storedSize(source));
    const ReadBack back = readBack(target);
    QCOMPARE(exifNumber(back, "Exif.Image.Orientation"), long(orientation));
    QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    // Reading with the entry applied joins both halves of the check. The size reveals a missing
    // quarter turn; a mirrored or half-turned picture has the right size, and only the pattern
    // gives it away.
    const QImage shown = readShown(target);
    QCOMPARE(shown.size(), QSize(64, 48));
    QString why;
    QVERIFY2(TestPhotos::looksUpright(shown, &why), qPrintable(why));
}

void TestWritingMetadata::formatsWithoutAnOrientationStayUpright_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("carriesMetadata");
    QTest::newRow("png") << "png" << true;
    QTest::newRow("bmp") << "bmp" << false;
    QTest::newRow("gif") << "gif" << false;
}

// Orientation 6 is a quarter turn, so pixels written in the source's layout would show at once as
// 48 x 64.
void TestWritingMetadata::formatsWithoutAnOrientationStayUpright()
{
    QFETCH(QString, extension);
    QFETCH(bool, carriesMetadata);
    const QString source = path(QStringLiteral("six-for-%1.jpg").arg(extension));
    const QString target = path(QStringLiteral("six.%1").arg(extension));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(64, 48), 6, metadata));

    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, readShown(source), contextFor(source, extension, 6));
    QVERIFY2(result.ok, qPrintable(result.errorString));

    // Readers of these formats do not turn pixels, so the pixels are written upright.
    QImageReader plain(target);
    // A QImageReader does not apply the orientation unless asked to, so these are the pixels as
    // they lie in the file.
    const QImage stored = plain.read();
    QCOMPARE(stored.size(), QSize(64, 48));
    QString why;
    QVERIFY2(TestPhotos::looksUpright(stored, &why), qPrintable(why));

    const ReadBack back = readBack(target);
    if (carriesMetadata) {
        // The entry has to become 1 along with the upright pixels. If the source's 6 were kept, a
        // viewer that honours it would turn them a second time.
        QCOMPARE(exifNumber(back, "Exif.Image.Orientation"), 1L);
        QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    } else {
        QVERIFY(back.exif.empty());
    }
}

// The target size has to come from the source and be applied before the turn or with its sides
// swapped: stretching the 40 x 30 rendering straight to 60 x 80 and then turning it would give the
// wrong stored size.
void TestWritingMetadata::pixelSizeMatchesTheSource()
{
    const QString source = path(QStringLiteral("size-source.jpg"));
    const QString target = path(QStringLiteral("size-target.jpeg"));
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(80, 60), 6));
    // A rendering at another size is brought to the source's: 80 x 60 upright, 60 x 80 stored.
    const QImage small = readShown(source).scaled(40, 30);
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, small, contextFor(source, "jpeg", 6));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(storedSize(target), QSize(60, 80));
    QCOMPARE(readShown(target).size(), QSize(80, 60));
    QVERIFY(TestPhotos::looksUpright(readShown(target)));
}

void TestWritingMetadata::orientedPngSourceThroughTheFullReading_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("jpeg") << "jpeg";
    QTest::newRow("tiff") << "tiff";
    QTest::newRow("png") << "png";
}

// Unlike the tests that use readShown and a hand-made dictionary, this one takes pixels from
// FileUtils and properties from PhotoFile, so the two readings and the writer have to agree on the
// orientation.
void TestWritingMetadata::orientedPngSourceThroughTheFullReading()
{
    // A PNG keeps its orientation in a text chunk that Qt's decoder does not see; the reading
    // applies it from the metadata, and the writer must size and turn the result alike.
    QFETCH(QString, extension);
    const QString source = path(QStringLiteral("oriented-source-%1.png").arg(extension));
    const QString target = path(QStringLiteral("oriented-png-result.%1").arg(extension));
    TestPhotos::Metadata metadata;
    metadata.orientation = 6;
    metadata.make = QStringLiteral("Kestrel");
    // The 80 x 60 pattern is laid out as 60 x 80 and marked with orientation 6, so the file's
    // pixels lie on their side and only the metadata says so.
    QVERIFY(TestPhotos::writePng(
        source, TestPhotos::toStoredLayout(TestPhotos::pattern(QSize(80, 60)), 6), metadata));

    const QImage rendered = FileUtils::sharedUtils().getImageWithFixedOrientionFromUrl(source);
    QCOMPARE(rendered.size(), QSize(80, 60));
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(source);
    // No orientation is given because the next line replaces the dictionary with the one read from
    // the file; the value 6 has to arrive that way.
    ImageExportContext context = contextFor(source, extension, std::nullopt);
    context.metaInfoDict = photo->metaInfoDict();
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(target, rendered, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));

    const ReadBack back = readBack(target);
    // A PNG result is upright with entry 1, while JPEG and TIFF get the stored layout back with
    // entry 6. The last check reads the target through FileUtils again, which has to show the same
    // picture in either case.
    if (extension == QLatin1String("png")) {
        QCOMPARE(storedSize(target), QSize(80, 60));
        QCOMPARE(exifNumber(back, "Exif.Image.Orientation"), 1L);
    } else {
        QCOMPARE(storedSize(target), QSize(60, 80));
        QCOMPARE(exifNumber(back, "Exif.Image.Orientation"), 6L);
    }
    QString why;
    QVERIFY2(TestPhotos::looksUpright(
                 FileUtils::sharedUtils().getImageWithFixedOrientionFromUrl(target), &why),
             qPrintable(why));
}

void TestWritingMetadata::metadataRoundTrip_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("jpeg") << "jpeg";
    QTest::newRow("tiff") << "tiff";
    QTest::newRow("png") << "png";
}

// Sends the full camera metadata through an export and sorts the outcome in three: values carried
// over unchanged, values that have to describe the new image, and previews that must not come from
// the original.
void TestWritingMetadata::metadataRoundTrip()
{
    QFETCH(QString, extension);
    const QString source = path(QStringLiteral("camera-for-%1.jpg").arg(extension));
    const QString target = path(QStringLiteral("camera.%1").arg(extension));
    const TestPhotos::Metadata metadata = cameraMetadata();
    QVERIFY(TestPhotos::writeJpeg(source, TestPhotos::pattern(QSize(120, 90)), metadata));

    // The result looks nothing like the source: any preview of the original would show.
    QImage rendered(120, 90, QImage::Format_RGB32);
    rendered.fill(qRgb(128, 128, 128));
    // As read from the source, the pixels carry its colour space.
    rendered.setColorSpace(QColorSpace::fromIccProfile(metadata.iccProfile));
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, rendered, contextFor(source, extension, 1));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    // None of this metadata is a reason for a warning, so any warning here means that something
    // was dropped or could not be written.
    QVERIFY2(result.metadataWarnings.isEmpty(), qPrintable(result.metadataWarnings.join('\n')));

    const ReadBack back = readBack(target);
    QVERIFY(back.opened);
    QCOMPARE(exifText(back, "Exif.Image.Make"), metadata.make);
    QCOMPARE(exifText(back, "Exif.Image.Model"), metadata.model);
    QCOMPARE(exifText(back, "Exif.Image.Software"), metadata.software);
    // EXIF stores the focal length as a fraction, and it has to come through unreduced: 35.0 is
    // held as 3500/100, not 35/1.
    QCOMPARE(exifText(back, "Exif.Photo.FocalLength"), QStringLiteral("3500/100"));
    QCOMPARE(exifText(back, "Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N"));
    QCOMPARE(exifText(back, "Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("W"));
    QVERIFY(!exifText(back, "Exif.GPSInfo.GPSLatitude").isEmpty());
    // The pixel-dimension tags describe the written image, not the stale 4000 x 3000.
    QCOMPARE(exifNumber(back, "Exif.Photo.PixelXDimension"), 120L);
    QCOMPARE(exifNumber(back, "Exif.Photo.PixelYDimension"), 90L);
    // The XMP copy of the width has to follow the EXIF one; otherwise the two would contradict
    // each other, 4000 against 120.
    QCOMPARE(xmpText(back, "Xmp.exif.PixelXDimension"), QStringLiteral("120"));
    QCOMPARE(xmpText(back, "Xmp.tiff.Orientation"), QStringLiteral("1"));

    // The keywords are repeated entries under one key, so they are gathered in file order.
    // Comparing lists also catches a duplicate or a changed order.
    QStringList keywords;
    for (const auto &datum : back.iptc)
        if (datum.key() == "Iptc.Application2.Keywords")
            keywords << QString::fromStdString(datum.toString());
    QCOMPARE(keywords, metadata.keywords);
    QCOMPARE(xmpText(back, "Xmp.dc.creator"), QStringLiteral("A. Photographer"));
    // The profile is expected in its rebuilt form, not byte for byte as in the source, so the same
    // rebuild supplies the expected bytes. The description on the next line shows that the
    // profile's name survives this.
    QCOMPARE(back.icc, IccRebuild::rebuild(metadata.iccProfile).profile);
    QCOMPARE(QColorSpace::fromIccProfile(back.icc).description(), QStringLiteral("Studio RGB"));
    // The length of 12 takes in the zero byte after the eleven letters, as in the identifier that
    // opens each ICC segment of a JPEG. One hit means one segment and no second profile.
    if (extension == QLatin1String("jpeg"))
        QCOMPARE(fileCount(target, QByteArray("ICC_PROFILE", 12)), 1);
    // Written once, in the one place readers look (a TIFF's metadata goes in with its pixels).
    if (extension != QLatin1String("png"))
        QCOMPARE(fileCount(target, metadata.model.toLatin1()), 1);
    // iCCP is the type name of the PNG chunk that holds a profile and stands uncompressed in the
    // file, so counting it counts the chunks.
    if (extension == QLatin1String("png"))
        QCOMPARE(fileCount(target, "iCCP"), 1);

    if (extension == QLatin1String("jpeg")) {
        // The thumbnail is made anew from the written pixels.
        QCOMPARE(back.previews, 1);
        // Takes the thumbnail's own JPEG bytes out of the EXIF block, so that its pixels can be
        // examined and not just its presence.
        const Exiv2::ExifThumbC thumb(back.exif);
        const Exiv2::DataBuf data = thumb.copy();
        QImage small;
        QVERIFY(small.loadFromData(Exiv2Compat::bufferData(data),
                                   qsizetype(Exiv2Compat::bufferSize(data)), "JPEG"));
        QVERIFY(small.width() <= 160 && small.height() <= 160);
        // The rendering is a flat grey of 128, while the source shows the pattern. The margin of
        // 12 leaves room for JPEG loss but not for the source's colours.
        const QColor centre = small.pixelColor(small.width() / 2, small.height() / 2);
        QVERIFY2(qAbs(centre.red() - 128) < 12 && qAbs(centre.green() - 128) < 12,
                 qPrintable(centre.name()));
        // The centre alone would miss a dark border around a scaled picture; a point two pixels in
        // from the corner would show it.
        const QColor corner = small.pixelColor(2, 2);
        QVERIFY2(qAbs(corner.red() - 128) < 12, qPrintable(corner.name()));
    } else {
        QVERIFY(!hasGroup(back.exif, "Thumbnail"));
        // exiv2 may list a file's main image among its previews. An entry of the full 120 x 90 is
        // accepted for that reason, and any other size would be a leftover.
        for (const auto &preview : back.previewList)
            QCOMPARE(QSize(int(preview.width_), int(preview.height_)), QSize(120, 90));
    }
}

// From TIFF to TIFF with orientation 8: the camera entries and the orientation stay, and the
// pixels are compressed anew.
void TestWritingMetadata::tiffKeepsCameraEntriesAndLzw()
{
    const QString source = path(QStringLiteral("camera-source.tiff"));
    const QString target = path(QStringLiteral("camera-result.tiff"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.model = QStringLiteral("K-7 Mark II");
    metadata.orientation = 8;
    QVERIFY(TestPhotos::writeTiff(
        source, TestPhotos::toStoredLayout(TestPhotos::pattern({50, 40}), 8), metadata));

    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, readShown(source), contextFor(source, "", 8));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(QImageReader::imageFormat(target), QByteArray("tiff"));
    const ReadBack back = readBack(target);
    // 5 is the TIFF code for LZW compression.
    QCOMPARE(exifNumber(back, "Exif.Image.Compression"), 5L);
    QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    QCOMPARE(exifText(back, "Exif.Image.Model"), QStringLiteral("K-7 Mark II"));
    QCOMPARE(exifNumber(back, "Exif.Image.Orientation"), 8L);
    // Orientation 8 is a quarter turn, so the 50 x 40 picture lies in the file as 40 x 50.
    QCOMPARE(storedSize(target), QSize(40, 50));
    QVERIFY(TestPhotos::looksUpright(readShown(target)));
}

// In a TIFF the camera's entries share a directory with the tags that locate and describe the
// pixel data. Copied into a JPEG, those tags would describe strips that do not exist there, so the
// entries have to be separated.
void TestWritingMetadata::tiffLayoutTagsDoNotReachOtherFormats()
{
    const QString source = path(QStringLiteral("layout-source.tiff"));
    const QString target = path(QStringLiteral("layout-result.jpeg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeTiff(source, TestPhotos::pattern({50, 40}), metadata));

    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, readShown(source), contextFor(source, "jpeg", 1));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    const ReadBack back = readBack(target);
    QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    // -1 is exifNumber's answer for an absent entry, so this asks that none of the four tags is
    // there, whatever its value.
    for (const char *key : {"Exif.Image.StripOffsets", "Exif.Image.Compression",
                            "Exif.Image.ImageWidth", "Exif.Image.BitsPerSample"})
        QVERIFY2(exifNumber(back, key) == -1, key);
}

void TestWritingMetadata::tiffMakerNoteStillPointsAtItsEntries()
{
    // A maker note's entries lie at offsets from the start of the EXIF block's TIFF header, which
    // in a TIFF is the start of the file: written anywhere else they would read as garbage.
    const QString source = path(QStringLiteral("maker-note.jpg"));
    const QString target = path(QStringLiteral("maker-note-result.tiff"));
    QVERIFY(TestPhotos::writeJpeg(source, TestPhotos::pattern(QSize(64, 48))));
    {
        // exiv2 itself writes the maker note into the plain JPEG. The enclosing block closes the
        // image before the writer opens the same file.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        image->readMetadata();
        // exiv2 chooses how to read a maker note by the camera make, so this entry has to be
        // present and fit the maker keys below.
        image->exifData()["Exif.Image.Make"] = std::string("Canon");
        image->exifData()["Exif.Image.Model"] = std::string("Canon EOS 5D");
        // A TIFF entry holds at most four bytes in place and otherwise an offset to its value.
        // These texts are longer, 26 characters here, so they read back correctly only if the
        // offsets still point at them.
        image->exifData()["Exif.Canon.OwnerName"] = std::string("Harbour Master of the Quay");
        image->exifData()["Exif.Canon.FirmwareVersion"] = std::string("Firmware Version 1.1.1");
        image->writeMetadata();
    }
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, readShown(source), contextFor(source, "tiff", 1));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QVERIFY2(result.metadataWarnings.isEmpty(), qPrintable(result.metadataWarnings.join('\n')));
    const ReadBack back = readBack(target);
    QCOMPARE(exifText(back, "Exif.Image.Model"), QStringLiteral("Canon EOS 5D"));
    QCOMPARE(exifText(back, "Exif.Canon.OwnerName"), QStringLiteral("Harbour Master of the Quay"));
    QCOMPARE(exifText(back, "Exif.Canon.FirmwareVersion"),
             QStringLiteral("Firmware Version 1.1.1"));
    QVERIFY(TestPhotos::looksUpright(readShown(target)));
}

void TestWritingMetadata::blocksLargerThanASegment_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("largeProfile"); // else a long keyword list
    for (const char *extension : {"jpeg", "tiff"}) {
        QTest::addRow("%s, large profile", extension) << extension << true;
        QTest::addRow("%s, 96 KB of keywords", extension) << extension << false;
    }
}

// Each row makes one block too large for a single JPEG segment. A profile may be split over
// several segments and has to arrive complete, while the keyword list is cut at a bound and the
// cut is reported.
void TestWritingMetadata::blocksLargerThanASegment()
{
    QFETCH(QString, extension);
    QFETCH(bool, largeProfile);
    const QString source = path(QStringLiteral("large-%1-%2.jpg").arg(extension).arg(largeProfile));
    const QString target =
        path(QStringLiteral("large-%1-result.%2").arg(largeProfile).arg(extension));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    // Each keyword is 27 bytes, its number padded to four digits. With the five-byte header of an
    // IPTC entry that makes 32, and 3000 of them make 96000 bytes.
    if (largeProfile)
        metadata.iccProfile = largeIccProfile();
    else
        for (int i = 0; i < 3000; ++i)
            metadata.keywords
                << QStringLiteral("keyword %1 of a long list").arg(i, 4, 10, QLatin1Char('0'));
    QVERIFY(TestPhotos::writeJpeg(source, TestPhotos::pattern(QSize(64, 48)), metadata));
    // Makes sure that the source really holds the profile it was given, so that a profile lost in
    // preparing the test is not taken for one lost in the export.
    QCOMPARE(readBack(source).icc, metadata.iccProfile);

    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, readShown(source), contextFor(source, extension, 1));

    QVERIFY2(result.ok, qPrintable(result.errorString));
    // A keyword list this long is free text beyond the bound: the keywords that fit stay, in
    // their order, and one warning names what was left out.
    QCOMPARE(result.metadataWarnings.size(), largeProfile ? 0 : 1);
    const ReadBack back = readBack(target);
    QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    // The profile goes rebuilt: its private notes stay behind.
    QCOMPARE(back.icc, IccRebuild::rebuild(metadata.iccProfile).profile);
    QStringList keywords;
    // Adds up the size of the values alone, without entry headers, for the comparison with the
    // bound below.
    qsizetype keywordBytes = 0;
    for (const auto &datum : back.iptc)
        if (datum.key() == "Iptc.Application2.Keywords") {
            keywords << QString::fromStdString(datum.toString());
            keywordBytes += qsizetype(datum.size());
        }
    if (largeProfile) {
        // Each segment of a split profile repeats the identifier, so two or more hits show that
        // the profile was divided.
        if (extension == QLatin1String("jpeg"))
            QVERIFY(fileCount(target, QByteArray("ICC_PROFILE", 12)) >= 2);
    } else {
        QVERIFY(result.metadataWarnings.first().contains(QLatin1String("Keywords")));
        // Needed before the next check, since an empty list would equal an empty beginning of the
        // original and pass.
        QVERIFY(!keywords.isEmpty());
        // Compares with the first keywords of the source, as many as were kept. Leaving one out in
        // the middle would shift the rest and fail.
        QCOMPARE(keywords, metadata.keywords.mid(0, keywords.size()));
        QVERIFY(keywordBytes <= MetadataTransferBounds::kMaxFreeFormBytes);
    }
    QVERIFY(TestPhotos::looksUpright(readShown(target)));
}

// The source gets two previews, one in EXIF and one in XMP, and is exported to three formats.
// Neither may survive, as both would still show the picture from before the export.
void TestWritingMetadata::noPreviewOfTheOriginalSurvives()
{
    const QString source = path(QStringLiteral("previews-source.jpg"));
    const QString target = path(QStringLiteral("previews-result.png"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.exifThumbnail = true;
    QVERIFY(TestPhotos::writeJpeg(source, TestPhotos::pattern({96, 64}), metadata));
    {
        // An XMP thumbnail as editors embed it.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        image->readMetadata();
        Exiv2::XmpData &xmp = image->xmpData();
        Exiv2::XmpTextValue array;
        // The array has to exist, with its type, before the items below are set, as their keys
        // address entries inside it. XMP counts items from 1.
        array.setXmpArrayType(Exiv2::XmpValue::xaAlt);
        xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &array);
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:width"] = "96";
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:height"] = "64";
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = "JPEG";
        QFile thumbnail(source);
        thumbnail.open(QIODevice::ReadOnly);
        // The embedded picture is the source file itself, in base64 as XMP requires, read before
        // writeMetadata changes that file.
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = thumbnail.readAll().toBase64().toStdString();
        image->writeMetadata();
    }
    const ReadBack before = readBack(source);
    // Proves that exiv2 sees both thumbnails in the source; otherwise their absence later would
    // mean nothing.
    QCOMPARE(before.previews, 2);

    QImage rendered(96, 64, QImage::Format_RGB32);
    rendered.fill(Qt::darkGray);
    for (const QString &name :
         {QStringLiteral("previews-result.png"), QStringLiteral("previews-result.jpeg"),
          QStringLiteral("previews-result.tiff")}) {
        const QString out = path(name);
        const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
            out, rendered, contextFor(source, QFileInfo(name).suffix(), 1));
        QVERIFY2(result.ok, qPrintable(result.errorString));
        const ReadBack back = readBack(out);
        QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
        // The embedded thumbnail is 96 x 64, the same as the written image, so the comparison of
        // sizes below would let it through. This check by key is the one that finds it.
        QVERIFY2(!hasXmpPrefix(back.xmp, "Xmp.xmp.Thumbnails"), qPrintable(name));
        // Only the JPEG's thumbnail, which is made from the written pixels.
        int foreign = 0;
        for (const auto &preview : back.previewList)
            if (QSize(int(preview.width_), int(preview.height_)) != QSize(96, 64) &&
                !name.endsWith(QLatin1String(".jpeg")))
                ++foreign;
        QCOMPARE(foreign, 0);
        // Works in both directions: the JPEG must have a thumbnail directory, and the PNG and TIFF
        // must not.
        QCOMPARE(hasGroup(back.exif, "Thumbnail"), name.endsWith(QLatin1String(".jpeg")));
    }
    Q_UNUSED(target);
}

// A grey profile fits the source's single channel but not the RGB pixels that are written. It has
// to be dropped with a warning, and the rest of the metadata must not be lost with it.
void TestWritingMetadata::nonRgbProfileLeftOut()
{
    const QString source = path(QStringLiteral("grey-profile.jpg"));
    const QString target = path(QStringLiteral("grey-profile-result.jpeg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.iccProfile = greyIccProfile();
    QVERIFY(TestPhotos::writeGreyJpeg(source, QSize(40, 30), metadata));
    QCOMPARE(readBack(source).icc, metadata.iccProfile);

    // Stands for a rendering that has become RGB, although its source was grey.
    const QImage rendered = readShown(source).convertToFormat(QImage::Format_RGB32);
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, rendered, contextFor(source, "jpeg", std::nullopt));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    const ReadBack back = readBack(target);
    QVERIFY(back.icc.isEmpty());
    QCOMPARE(exifText(back, "Exif.Image.Make"), QStringLiteral("Kestrel"));
    QVERIFY(result.metadataWarnings.join(' ').contains(QLatin1String("ICC")));
}

// Twelve rows: four kinds of damaged EXIF block in a JPEG source, each exported to three formats.
void TestWritingMetadata::craftedExifNeverBlocksThePixels_data()
{
    QTest::addColumn<TestPhotos::CraftedExif>("kind");
    QTest::addColumn<QString>("extension");
    const std::pair<const char *, TestPhotos::CraftedExif> kinds[] = {
        {"looping", TestPhotos::CraftedExif::LoopingOffsets},
        {"zero denominators", TestPhotos::CraftedExif::ZeroDenominators},
        {"truncated", TestPhotos::CraftedExif::Truncated},
        {"garbage", TestPhotos::CraftedExif::Garbage}};
    for (const auto &[name, kind] : kinds)
        for (const char *extension : {"jpeg", "tiff", "png"})
            QTest::addRow("%s %s", name, extension) << kind << extension;
}

// Asks only for a successful write and the right picture. What becomes of the damaged metadata is
// left open, so warnings are not checked.
void TestWritingMetadata::craftedExifNeverBlocksThePixels()
{
    QFETCH(TestPhotos::CraftedExif, kind);
    QFETCH(QString, extension);
    const QString source = path(QStringLiteral("crafted-%1-%2.jpg").arg(int(kind)).arg(extension));
    const QString target = path(QStringLiteral("crafted-%1.%2").arg(int(kind)).arg(extension));
    QVERIFY(TestPhotos::writeCraftedExifJpeg(source, QSize(64, 48), kind));

    // Whatever orientation the reader made of the block, the written file shows the rendering.
    const QImage rendered = readShown(source);
    QVERIFY(!rendered.isNull());
    const ImageWriteResult result = ImageFileWriter::saveDenoisedImageInDirectoryPath(
        target, rendered, contextFor(source, extension, 1));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    const QImage back = readShown(target);
    QCOMPARE(back.size(), rendered.size());
    // Takes one point from the middle of each quarter: for 64 x 48 these are (16, 12), (48, 12),
    // (16, 36) and (48, 36). A turned or mirrored picture would put other colours there.
    for (const QPoint probe : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
        const QPoint at(probe.x() * back.width() / 4, probe.y() * back.height() / 4);
        const QColor seen = back.pixelColor(at);
        const QColor want = rendered.pixelColor(at);
        // The differences of the three channels are added up and have to stay below 60, so 20 + 20
        // + 19 passes. That allows for JPEG loss, which makes an exact comparison impossible.
        QVERIFY2(qAbs(seen.red() - want.red()) + qAbs(seen.green() - want.green()) +
                         qAbs(seen.blue() - want.blue()) <
                     60,
                 qPrintable(seen.name() + " vs " + want.name()));
    }
}

// Without a property dictionary the writer is expected to write no EXIF at all, even though the
// context still names the source file. With no entry to explain a turn, the pixels have to be
// upright.
void TestWritingMetadata::withoutPropertiesTheImageIsWrittenUprightAndBare()
{
    const QString source = path(QStringLiteral("no-properties.jpg"));
    const QString target = path(QStringLiteral("no-properties-result.jpeg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeOrientedJpeg(source, QSize(64, 48), 6, metadata));

    ImageExportContext context = contextFor(source, "jpeg", 6);
    // Removes the dictionary altogether, and with it the orientation 6 passed just above.
    context.metaInfoDict.reset();
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(target, readShown(source), context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    // Read without turning, so that 64 x 48 describes the pixels themselves.
    QImageReader plain(target);
    const QImage stored = plain.read();
    QCOMPARE(stored.size(), QSize(64, 48));
    QVERIFY(TestPhotos::looksUpright(stored));
    QVERIFY(readBack(target).exif.empty());
}

// Calls MetadataTransfer directly, without ImageFileWriter, to check what it promises on failure:
// the encoded bytes stay as they were, and the outcome says whether the orientation can be relied
// on.
void TestWritingMetadata::anUnwritableEncodingIsLeftAsItWas()
{
    const QString source = path(QStringLiteral("for-garbage.jpg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    QVERIFY(TestPhotos::writeJpeg(source, TestPhotos::pattern(QSize(16, 16)), metadata));
    const MetadataTransfer transfer = MetadataTransfer::fromFile(source);
    // With nothing to transfer, the failing write below would not be put to the test.
    QVERIFY(!transfer.isEmpty());

    // Bytes no metadata writer can open: every attempt fails, the bytes stay, and the caller
    // learns that no orientation entry could be written.
    const QByteArray garbage = QByteArrayLiteral("\xff\xd8 this is not really a JPEG");
    // writeInto works on the array it is given, so a second copy is kept for comparison.
    QByteArray encoded = garbage;
    MetadataTransfer::WrittenImage written;
    written.format = ImageFileFormat::JPEG;
    written.pixelSize = QSize(16, 16);
    // A value other than 1 makes the entry necessary: pixels laid out this way would show turned
    // without it.
    written.orientation = 6;
    const MetadataTransfer::Outcome outcome = transfer.writeInto(encoded, written);
    QCOMPARE(encoded, garbage);
    QVERIFY(!outcome.orientationWritten);
    QVERIFY(!outcome.warnings.isEmpty());

    // BMP carries nothing: untouched, and fine only for upright pixels.
    written.format = ImageFileFormat::BMP;
    // The format has no place for the entry, so with orientation 6 the answer has to be false.
    // With 1 it is true although nothing is written, because upright pixels need no entry.
    QVERIFY(!transfer.writeInto(encoded, written).orientationWritten);
    written.orientation = 1;
    QVERIFY(transfer.writeInto(encoded, written).orientationWritten);
    QCOMPARE(encoded, garbage);
}

// Creates only a core application, so the tests run without a display; reading and writing images
// does not need one.
QTEST_GUILESS_MAIN(TestWritingMetadata)
#include "tst_writing_metadata.moc"
