// The colour profile an export writes: made anew from the source profile's colour, so that
// colour-managed viewers show the output as they showed the source, and nothing the source
// profile held besides its colour (private tags, long texts, pictures) reaches the file, on
// every road an export takes, with the privacy choice "orientation and profile only" too.
#include "effects/CoreFilterObject.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/IccRebuild.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/PhotoFile.h"
#include "support/EmbeddedImages.h"
#include "support/HostileFiles.h"
#include "support/TestPhotos.h"
#include "support/TestProfiles.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <exiv2/exiv2.hpp>

namespace {

// What the rebuild may write: the colour-defining tags and the two short texts.
const QList<QByteArray> kColourTags = {"wtpt", "bkpt", "chad", "rXYZ", "gXYZ", "bXYZ", "rTRC",
                                       "gTRC", "bTRC", "kTRC", "chrm", "A2B0", "A2B1", "A2B2",
                                       "B2A0", "B2A1", "B2A2", "desc", "cprt"};
// A copy this close to the photo would show what was hidden; the blurred export stays far below.
constexpr double kResembles = 25.0;

// A file that cannot be opened gives an empty array, the same as an empty file, so the tests call
// this only after profileOf has found a profile in that file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the profile back out of a finished file through exiv2. An empty result means either that
// there is no profile or that exiv2 threw. The exception is logged and stopped here, so the
// calling test fails on its own comparison.
QByteArray profileOf(const QString &path)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        if (!image->iccProfileDefined())
            return {};
        // The QByteArray constructor copies the bytes, so the result stays valid after image is
        // destroyed on return.
        const auto *profile = Exiv2Compat::iccProfile(*image);
        return QByteArray(reinterpret_cast<const char *>(Exiv2Compat::bufferData(*profile)),
                          qsizetype(Exiv2Compat::bufferSize(*profile)));
    } catch (const std::exception &error) {
        qWarning() << "exiv2:" << error.what();
        return {};
    }
}

// Gives the signatures outside kColourTags, joined by spaces, so the result serves as both the
// check and its failure message: tags "wtpt", "rXYZ" and "prvt" give "prvt", and an empty string
// means that nothing extra was found.
QString notColourTags(const QByteArray &profile)
{
    QStringList extra;
    for (const QByteArray &tag : TestProfiles::tagSignatures(profile))
        if (!kColourTags.contains(tag))
            extra << QString::fromLatin1(tag);
    return extra.join(QLatin1Char(' '));
}

} // namespace

// Lets the enum travel through a QTest data column and QFETCH, which store values as QVariant. The
// macro has to stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(MetadataPrivacy)

class TestColourProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rebuiltKeepsColour_data();
    void rebuiltKeepsColour();
    void rebuiltLeavesTheRestBehind();
    void unusableProfilesAreLeftOut_data();
    void unusableProfilesAreLeftOut();
    void aMarkerInAColourTableIsNoPicture_data();
    void aMarkerInAColourTableIsNoPicture();
    void everyRoadWritesTheRebuiltProfile_data();
    void everyRoadWritesTheRebuiltProfile();
    void withoutMetadataTheEncoderRebuildsToo_data();
    void withoutMetadataTheEncoderRebuildsToo();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The macro must expand to a string literal, since it is joined to the suffix at compile time.
    // The X characters become a unique name, and the directory is removed with the test object.
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/profile-XXXXXX")};
    // The sharp picture that the tests embed, export and compare against. It is set once in
    // initTestCase and must stay unchanged afterwards.
    QImage m_photo;
    QByteArray m_hidingProfile; // Display P3 with the unblurred photo in a private tag
};

// QTest runs this before the first data function, which matters because
// unusableProfilesAreLeftOut_data already reads m_hidingProfile and m_photo. A failure here keeps
// the other tests from running.
void TestColourProfile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = HostileFiles::detailedPhoto(QSize(64, 48));
    const QByteArray copy = HostileFiles::jpegOf(m_photo, 90);
    m_hidingProfile = TestProfiles::withPrivateTag(
        TestProfiles::rgb(TestProfiles::Gamut::DisplayP3, QStringLiteral("Display P3")), "prvt",
        copy);
    // The later checks that the picture is gone mean something only if the whole JPEG really is in
    // the profile to begin with.
    QVERIFY(m_hidingProfile.contains(copy));
    // withoutMetadataTheEncoderRebuildsToo tags its pixels through Qt, so Qt has to accept the
    // profile despite its private tag.
    QVERIFY(QColorSpace::fromIccProfile(m_hidingProfile).isValid());
}

void TestColourProfile::rebuiltKeepsColour_data()
{
    // The rows cover different ways for a profile to define colour: parametric curves, a plain
    // gamma and a lookup table.
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("Display P3, parametric curves")
        << TestProfiles::rgb(TestProfiles::Gamut::DisplayP3, QStringLiteral("Display P3"));
    QTest::newRow("Adobe RGB, gamma")
        << TestProfiles::rgb(TestProfiles::Gamut::AdobeRgb, QStringLiteral("Adobe RGB (1998)"));
    QTest::newRow("colour table") << TestProfiles::withLargeTable();
}

void TestColourProfile::rebuiltKeepsColour()
{
    QFETCH(QByteArray, source);
    const IccRebuild::Rebuilt rebuilt = IccRebuild::rebuild(source);
    QVERIFY2(rebuilt, qPrintable(rebuilt.failure));
    const double deltaE = TestProfiles::maxDeltaE2000(source, rebuilt.profile);
    // The lower bound makes a negative result fail as well, and NaN fails both comparisons. A
    // difference of about 1 is commonly taken as just visible, so 0.5 leaves some margin.
    QVERIFY2(deltaE >= 0 && deltaE <= 0.5, qPrintable(QString::number(deltaE)));
    QVERIFY2(notColourTags(rebuilt.profile).isEmpty(), qPrintable(notColourTags(rebuilt.profile)));
    // This equality needs a source description that fits IccRebuild::kMaxTextCharacters, because
    // longer ones come back shortened, as rebuiltLeavesTheRestBehind checks.
    QCOMPARE(QColorSpace::fromIccProfile(rebuilt.profile).description(),
             QColorSpace::fromIccProfile(source).description());
    // The same source gives the same bytes: no clock, no chance in them.
    QCOMPARE(IccRebuild::rebuild(source).profile, rebuilt.profile);
}

// Works with two sources: one has a long description and a picture in a private tag, the other has
// marked header fields and a text in a second private tag.
void TestColourProfile::rebuiltLeavesTheRestBehind()
{
    QByteArray source = TestProfiles::withPrivateTag(m_hidingProfile, "zzzz",
                                                     "Owner: A. Photographer, serial 1234567");
    // The header's free fields: manufacturer, model, attributes and creator.
    source.replace(48, 4, "OWNR");
    // Every replacement is as long as the field it overwrites (4, 4, 8 and 4 bytes), so the
    // profile keeps its size and the tag offsets stay right.
    source.replace(52, 4, "SRL1");
    source.replace(56, 8, "ATTRIBS!");
    source.replace(80, 4, "WHO?");
    const QString longText = QStringLiteral("Calibrated for A. Photographer at 48.3904 N 4.4861 W, "
                                            "serial 1234567, by the studio on the quay");
    const IccRebuild::Rebuilt rebuilt = IccRebuild::rebuild(
        TestProfiles::withPrivateTag(TestProfiles::rgb(TestProfiles::Gamut::DisplayP3, longText),
                                     "prvt", HostileFiles::jpegOf(m_photo, 90)));
    QVERIFY2(rebuilt, qPrintable(rebuilt.failure));
    QVERIFY(!TestProfiles::tagSignatures(rebuilt.profile).contains("prvt"));
    // These three bytes open a JPEG stream, so this finds the picture even if it had been moved
    // under another tag.
    QVERIFY(!rebuilt.profile.contains("\xFF\xD8\xFF"));
    const QString description = QColorSpace::fromIccProfile(rebuilt.profile).description();
    // The cut may fall right after a space, hence trimmed() on the expected text.
    QCOMPARE(description, longText.left(IccRebuild::kMaxTextCharacters).trimmed());

    const IccRebuild::Rebuilt header = IccRebuild::rebuild(source);
    QVERIFY2(header, qPrintable(header.failure));
    // "Owner" comes from the private tag and the other four from the header. The search is
    // case-sensitive, so "Owner" and "OWNR" are separate checks.
    for (const char *text : {"Owner", "OWNR", "SRL1", "ATTRIBS", "WHO?"})
        QVERIFY2(!header.profile.contains(text), text);
    QVERIFY(!TestProfiles::tagSignatures(header.profile).contains("zzzz"));
}

void TestColourProfile::unusableProfilesAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("source");
    // The reasons are compared word for word with Rebuilt::failure, so rewording one in IccRebuild
    // means changing it here too.
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a profile") << QByteArray(400, 'x') << "it cannot be read";
    QByteArray cut = m_hidingProfile;
    // 200 bytes hold the 128-byte header, the 4-byte tag count, five 12-byte tag entries and 8
    // bytes more, so the tag data is lost while the header still states the full size.
    cut.truncate(200);
    QTest::newRow("cut short") << cut << "it cannot be read";
    QByteArray cmyk = TestProfiles::rgb(TestProfiles::Gamut::AdobeRgb, QStringLiteral("x"));
    // Offset 16 holds the colour space signature. Only this label changes and the RGB tags stay,
    // so the refusal has to come from the header.
    cmyk.replace(16, 4, "CMYK");
    QTest::newRow("CMYK") << cmyk << "not an RGB or grey profile";
    // A complete JPEG in the table is refused, whereas aMarkerInAColourTableIsNoPicture expects
    // the marker bytes alone to pass.
    QTest::newRow("a picture in its colour table")
        << TestProfiles::withTableHolding(HostileFiles::jpegOf(m_photo, 90))
        << "its colour tables hold a picture";
    QByteArray link = TestProfiles::rgb(TestProfiles::Gamut::AdobeRgb, QStringLiteral("x"));
    // Offset 12 holds the profile class.
    link.replace(12, 4, "link");
    QTest::newRow("device link") << link << "not a device or colour space profile";
}

void TestColourProfile::unusableProfilesAreLeftOut()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, reason);
    const IccRebuild::Rebuilt rebuilt = IccRebuild::rebuild(source);
    QVERIFY(!rebuilt);
    QVERIFY(rebuilt.profile.isEmpty());
    QCOMPARE(rebuilt.failure, reason);
}

void TestColourProfile::aMarkerInAColourTableIsNoPicture_data()
{
    QTest::addColumn<QString>("output");
    // QTest stores a C string as a QString, which is why it fits the QString column declared
    // above.
    for (const char *output : {"jpeg", "tiff", "png"})
        QTest::newRow(output) << output;
}

// A printer profile whose table holds the bytes of a JPEG start marker keeps the photo's colours.
void TestColourProfile::aMarkerInAColourTableIsNoPicture()
{
    QFETCH(QString, output);
    const QByteArray printer = TestProfiles::printerWithMarkerInTable();
    const QByteArray rebuilt = IccRebuild::rebuild(printer).profile;
    // Makes sure the marker survives the rebuild, since otherwise the export below would not meet
    // the case under test.
    QVERIFY(rebuilt.contains(QByteArray("\xFF\xD8\xFF\xE0", 4)));
    const QString in = path(QStringLiteral("printer.jpg"));
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.iccProfile = printer;
    QVERIFY(TestPhotos::writeJpeg(in, m_photo, metadata));
    ImageExportContext context;
    context.sourceFilePath = in;
    // The source path and this dictionary are set here, even though the dictionary is empty;
    // withoutMetadataTheEncoderRebuildsToo leaves both as constructed.
    context.metaInfoDict = QVariantMap();
    const QString out = path(QStringLiteral("printer-result.") + output);
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(out, m_photo, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QVERIFY2(result.metadataWarnings.isEmpty(), qPrintable(result.metadataWarnings.join('\n')));
    QCOMPARE(profileOf(out), rebuilt);
}

void TestColourProfile::everyRoadWritesTheRebuiltProfile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<MetadataPrivacy>("privacy");
    QTest::addColumn<bool>("masked");
    // Three sources, three outputs and three variants make 27 rows. The rows with nothing painted
    // use the restricted privacy choice only.
    for (const char *source : {"jpg", "tif", "png"})
        for (const char *output : {"jpeg", "tiff", "png"}) {
            QTest::addRow("%s to %s, keep all", source, output)
                << source << output << MetadataPrivacy::KeepAll << true;
            QTest::addRow("%s to %s, orientation and profile only", source, output)
                << source << output << MetadataPrivacy::KeepOrientationAndProfile << true;
            QTest::addRow("%s to %s, nothing painted", source, output)
                << source << output << MetadataPrivacy::KeepOrientationAndProfile << false;
        }
}

// The source's only metadata is a wide-gamut profile that hides the unblurred photo.
void TestColourProfile::everyRoadWritesTheRebuiltProfile()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(MetadataPrivacy, privacy);
    QFETCH(bool, masked);
    const QString in = path(QStringLiteral("only-profile.") + source);
    // The name carries every column, so each row writes its own output and cannot pass on a file
    // left by another row.
    const QString out = path(QStringLiteral("only-profile-%1-%2-%3.%4")
                                 .arg(source)
                                 .arg(int(privacy))
                                 .arg(masked)
                                 .arg(output));
    TestPhotos::Metadata metadata;
    metadata.iccProfile = m_hidingProfile;
    const bool made = source == u"jpg"   ? TestPhotos::writeJpeg(in, m_photo, metadata)
                      : source == u"tif" ? TestPhotos::writeTiff(in, m_photo, metadata)
                                         : TestPhotos::writePng(in, m_photo, metadata);
    QVERIFY(made);
    // Confirms that the input file carries the hiding profile unaltered before anything is
    // concluded from the output.
    QCOMPARE(profileOf(in), m_hidingProfile);

    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(100.0f);
    settings->setVignetteAmount(0.0f);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    QVERIFY(photo);
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    // A white mask of the photo's size paints the whole picture, so all of it gets blurred.
    // Without a mask the request keeps its default image, meaning nothing is painted.
    if (masked) {
        QImage mask(m_photo.size(), QImage::Format_RGB32);
        mask.fill(Qt::white);
        request.maskImage = mask;
    }
    request.outputPath = out;
    request.writing = ExportPipeline::writingContext(*photo, {output}, output, 0.9f);
    // Has to follow the writingContext call, whose result replaces the whole writing member.
    request.writing.privacy = privacy;
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    // QVERIFY2 returns from the test on failure, so the lines below may dereference
    // outcome.written.
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    const QString warnings = outcome.written->metadataWarnings.join(QLatin1Char('\n'));
    QVERIFY2(!warnings.contains(QLatin1String("ICC")), qPrintable(warnings));

    const QByteArray written = profileOf(out);
    // The expected bytes are the same for every format and privacy choice. Calling rebuild again
    // works as a reference because its output is repeatable.
    QCOMPARE(written, IccRebuild::rebuild(m_hidingProfile).profile);
    QVERIFY2(notColourTags(written).isEmpty(), qPrintable(notColourTags(written)));
    const double deltaE = TestProfiles::maxDeltaE2000(m_hidingProfile, written);
    QVERIFY2(deltaE >= 0 && deltaE <= 0.5, qPrintable(QString::number(deltaE)));
    const QByteArray bytes = readAll(out);
    // Searches the whole file, while the tag check above works on the unpacked profile. PNG needs
    // that one, as it stores the profile compressed.
    QVERIFY(!bytes.contains("prvt"));
    // With everything blurred, each picture found in the file, the main one included, must score
    // below kResembles against the sharp photo; a higher PSNR means more alike. With nothing
    // painted the main picture rightly resembles the photo, so the check turns to position: the
    // only picture allowed is the one starting at byte 0, the file itself.
    if (masked)
        for (const auto &found : EmbeddedImages::extract(bytes))
            QVERIFY2(EmbeddedImages::psnr(found.image, m_photo) < kResembles,
                     qPrintable(found.where));
    else
        for (const auto &found : EmbeddedImages::extract(bytes))
            QVERIFY2(found.where.contains(QLatin1String("at byte 0 of the file")),
                     qPrintable(found.where));
}

void TestColourProfile::withoutMetadataTheEncoderRebuildsToo_data()
{
    QTest::addColumn<QString>("output");
    for (const char *output : {"jpeg", "tiff", "png"})
        QTest::newRow(output) << output;
}

// An export that carries no metadata at all still describes its pixels, with the rebuilt
// profile of the colour space they are in.
void TestColourProfile::withoutMetadataTheEncoderRebuildsToo()
{
    QFETCH(QString, output);
    QImage pixels = m_photo;
    // Only labels the pixels and converts no values. The copy detaches from m_photo here, so the
    // shared photo stays untagged for other tests.
    pixels.setColorSpace(QColorSpace::fromIccProfile(m_hidingProfile));
    QVERIFY(pixels.colorSpace().isValid());
    ImageExportContext context;
    const QString out = path(QStringLiteral("no-metadata.") + output);
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(out, pixels, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    const QByteArray written = profileOf(out);
    // Comes before the comparison because two empty arrays would count as equal.
    QVERIFY(!written.isEmpty());
    // The context names no source file, so the expected profile is derived from the colour space
    // attached to the pixels.
    QCOMPARE(written, IccRebuild::forColorSpace(pixels.colorSpace()));
    QVERIFY2(notColourTags(written).isEmpty(), qPrintable(notColourTags(written)));
    QVERIFY(!readAll(out).contains("prvt"));
    QVERIFY(TestProfiles::maxDeltaE2000(m_hidingProfile, written) <= 0.5);
}

// Runs the tests under QCoreApplication, so no display is needed; QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestColourProfile)
#include "tst_colourprofile.moc"
