// Hiding places the search for picture signatures cannot know: a picture in a format or an
// encoding of its own, in any free-form field. Each is a small generated fixture with an
// unblurred copy of the photo; for JPEG, TIFF and PNG sources into JPEG, TIFF and PNG outputs,
// no value of the output holds more than the bound, the copy's bytes are gone, and no embedded
// picture that resembles the photo is found (every candidate is decoded and compared).
#include "effects/CoreFilterObject.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/GifEncoder.h"
#include "imagefiles/ImageFileWriter.h"
#include "imagefiles/MetadataTransferBounds.h"
#include "imagefiles/PhotoFile.h"
#include "support/EmbeddedImages.h"
#include "support/HostileFiles.h"
#include "support/TestPhotos.h"
#include "support/TestProfiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <zlib.h>

namespace {

// Plants an unblurred copy of a photo in a metadata field, exports the photo fully blurred and
// searches the result for that copy. The small encoders turn one JPEG into many disguises,
// `plant()` puts a disguise into a field with exiv2, and the data function crosses disguises with
// source and output formats. The main test then inspects the export three ways: value by value
// through `valuesOf()`, as raw bytes, and as extracted pictures, where 25 dB or more against the
// photo counts as resembling it. A second test calls the writer directly to check that padding is
// cut from texts without losing them.
constexpr double kResembles = 25.0;
using Bounds = std::pair<qsizetype, qsizetype>;

// An unreadable file looks the same as an empty one. Code that checks for the absence of bytes
// must first know the file was written, as the export test does through `outcome.written->ok`.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives an empty array when the format cannot be written. The test rejects an empty payload, so a
// missing image plugin fails the row instead of testing nothing.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(80);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray gzipped(const QByteArray &bytes)
{
    z_stream stream{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer in place of
    // its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // `deflateBound` needs the initialised stream, hence its place after `deflateInit2`. With that
    // much room a single `deflate` call with `Z_FINISH` can take the whole input.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts off the uninitialised tail of the buffer: `total_out` is the length really produced.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray zlibbed(const QByteArray &bytes)
{
    // The prefix is Qt's own, four bytes long. What remains without it is an ordinary zlib stream.
    QByteArray compressed = qCompress(bytes, 9);
    return compressed.mid(4); // qCompress puts the length first
}

// Widens each byte with a zero after it, which is little-endian UTF-16 for Latin-1 text only: "Qu"
// becomes 51 00 75 00.
QByteArray utf16(const QByteArray &latin1)
{
    QByteArray out;
    for (const char c : latin1)
        out.append(c).append('\0');
    return out;
}

// The separator follows the last piece too: 130 characters broken at 61 give pieces of 61, 61 and
// 8, with three separators. `every` must be above zero or the loop never advances.
QByteArray brokenBy(const QByteArray &text, const QByteArray &separator, qsizetype every)
{
    QByteArray out;
    for (qsizetype at = 0; at < text.size(); at += every)
        out += text.mid(at, every) + separator;
    return out;
}

QByteArray hexWithSpaces(const QByteArray &bytes)
{
    return bytes.toHex(' ');
}

// The type decides how the entry is stored. Undefined suits comments and maker-note data, while
// the XP tags are byte arrays and pass `unsignedByte`.
Exiv2::DataValue bytesValue(const QByteArray &bytes, Exiv2::TypeId type = Exiv2::undefined)
{
    Exiv2::DataValue value(type);
    value.read(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
               Exiv2Compat::Size(bytes.size()));
    return value;
}

// Where a payload goes.
enum class Field
{
    UserComment,      // EXIF UserComment, undefined character set
    UnicodeComment,   // EXIF UserComment, "UNICODE" character set: UTF-16 text
    XpComment,        // EXIF XPComment: UTF-16 text
    Description,      // EXIF ImageDescription
    IptcKeyword,      // IPTC 2:25
    IptcCaption,      // IPTC 2:120
    XmpDescription,   // XMP dc:description, written as it is (character references stay)
    CanonDustRemoval, // a Canon maker-note binary entry under the old size cap
    PrivateIccTag,    // a private tag of the colour profile
};

struct Hiding
{
    Field field;
    // For the two UTF-16 fields `plant()` widens this first, so there the file holds a zero after
    // each payload byte.
    QByteArray payload; // the bytes as they stand in the field
};

// The raw XMP packet with one dc:description.
std::string xmpPacket(const QByteArray &text)
{
    // The text is spliced in unescaped, which is what lets `&#10;` reach the file as a reference;
    // a payload with a bare `<` or `&` would break the packet. The title is repeated here because
    // this packet replaces the XMP already in the file, and the test later expects "Quay" to
    // survive.
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
           "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Quay</rdf:li></rdf:Alt></dc:title>"
           "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
           text.toStdString() +
           "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>"
           "<?xpacket end='w'?>";
}

// Changes the file in place. An exiv2 error becomes a logged warning and `false`, which the test
// turns into a failed row.
bool plant(const QString &path, const Hiding &hiding)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // `writeMetadata()` writes back the whole set held in memory. Without this read the make,
        // keyword and title put there by the fixture would be lost.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        const QByteArray &p = hiding.payload;
        switch (hiding.field) {
        case Field::UserComment: {
            // The first eight bytes of a UserComment name its character set, and eight zeros mean
            // undefined.
            const Exiv2::DataValue value = bytesValue(QByteArray(8, '\0') + p);
            exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
            break;
        }
        case Field::UnicodeComment: {
            // The explicit length keeps the closing NUL; taken as a C string the code would be
            // seven bytes and shift the text after it.
            const Exiv2::DataValue value = bytesValue(QByteArray("UNICODE\0", 8) + utf16(p));
            exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
            break;
        }
        case Field::XpComment: {
            // The two zero bytes at the end are the UTF-16 terminator.
            const Exiv2::DataValue value =
                bytesValue(utf16(p) + QByteArray(2, '\0'), Exiv2::unsignedByte);
            exif.add(Exiv2::ExifKey("Exif.Image.XPComment"), &value);
            break;
        }
        case Field::Description:
            exif["Exif.Image.ImageDescription"] = p.toStdString();
            break;
        case Field::IptcKeyword:
        case Field::IptcCaption: {
            // Keywords may repeat, so `add` sets the payload beside the existing "harbour" keyword
            // instead of replacing it.
            Exiv2::StringValue value(p.toStdString());
            image->iptcData().add(Exiv2::IptcKey(hiding.field == Field::IptcKeyword
                                                     ? "Iptc.Application2.Keywords"
                                                     : "Iptc.Application2.Caption"),
                                  &value);
            break;
        }
        case Field::XmpDescription:
            // The other metadata is written first. Then the raw packet is set and exiv2 is told to
            // write that text itself; building the packet from parsed properties would resolve the
            // character references and undo the disguise. The common `writeMetadata()` below does
            // the writing.
            image->writeMetadata();
            image->clearXmpData();
            image->setXmpPacket(xmpPacket(p));
            image->writeXmpFromPacket(true);
            break;
        case Field::CanonDustRemoval: {
            // exiv2 picks the maker-note reader by the camera make, so the Canon entry is only
            // understood again under a Canon make. This replaces the fixture's "Kestrel".
            exif["Exif.Image.Make"] = "Canon";
            exif["Exif.Image.Model"] = "Canon EOS 5D";
            exif["Exif.Canon.OwnerName"] = "Harbour Master";
            const Exiv2::DataValue value = bytesValue(p);
            exif.add(Exiv2::ExifKey("Exif.Canon.DustRemovalData"), &value);
            break;
        }
        case Field::PrivateIccTag: {
            // The payload goes into an otherwise ordinary RGB profile, under a four-character tag
            // signature as ICC profiles require.
            const QByteArray profile = TestProfiles::withPrivateTag(
                TestProfiles::rgb(TestProfiles::Gamut::AdobeRgb, QStringLiteral("Adobe RGB")),
                "prvt", p);
            Exiv2Compat::setIccProfile(*image, profile.constData(), size_t(profile.size()));
            break;
        }
        }
        image->writeMetadata();
    } catch (const std::exception &error) {
        qWarning() << "cannot plant in" << path << error.what();
        return false;
    }
    return true;
}

// Every value of the file's metadata as exiv2 reads it, with its size and whether it is made of
// numbers, the colour profile and the regenerated thumbnail aside.
struct Value
{
    std::string key;
    qsizetype bytes = 0;
    // True only for numeric types with at most eight components. Three fractions of a GPS latitude
    // qualify, while a long array of numbers could hold pixels and is counted as free-form.
    bool numbers = false;
    std::string text;
};

// Lists EXIF, then IPTC, then XMP. The skipped keys are layout entries, the thumbnail and blocks
// that carry other metadata whole, which would be counted twice or measured as something they are
// not. The raw byte search in the test still covers their contents.
QList<Value> valuesOf(const QString &path)
{
    QList<Value> values;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
        const std::string key = datum.key();
        // The maker note's entries are read one by one; the file's own layout is not metadata.
        if (key == "Exif.Photo.MakerNote" || datum.groupName() == "Thumbnail" ||
            key == "Exif.Image.StripOffsets" || key == "Exif.Image.StripByteCounts" ||
            key == "Exif.Image.InterColorProfile" || key == "Exif.Image.XMLPacket" ||
            key == "Exif.Image.IPTCNAA" || key == "Exif.Image.ImageResources")
            continue;
        // Text, comment and byte types can hold arbitrary data whatever their length, so they
        // never count as numbers.
        const Exiv2::TypeId type = datum.typeId();
        const bool numbers = type != Exiv2::asciiString && type != Exiv2::undefined &&
                             type != Exiv2::unsignedByte && type != Exiv2::signedByte &&
                             type != Exiv2::comment;
        values.append(
            {key, qsizetype(datum.size()), numbers && datum.count() <= 8, datum.toString()});
    }
    for (const Exiv2::Iptcdatum &datum : image->iptcData())
        values.append({datum.key(), qsizetype(datum.size()), false, datum.toString()});
    // The length of the printed text stands for the size of an XMP value, which is text in the
    // file as well.
    for (const Exiv2::Xmpdatum &datum : image->xmpData())
        values.append({datum.key(), qsizetype(datum.toString().size()), false, datum.toString()});
    return values;
}

} // namespace

// Rows reuse the same file names in one scratch folder, so each overwrites the files of the row
// before it. A result may only be read after its export has reported success.
class TestHiddenChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nothingLongerThanTheBoundLeaves_data();
    void nothingLongerThanTheBoundLeaves();
    void paddingIsTrimmedNotDropped_data();
    void paddingIsTrimmedNotDropped();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QStringLiteral(BV_TEST_TMP_DIR "/hidden-XXXXXX")};
    // Set in `initTestCase()`, which Qt Test runs before the data functions that scale copies from
    // it.
    QImage m_photo;
};

// Lets QTest carry a `Hiding` through its data table. The macro has to stand at global scope,
// hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Hiding)

void TestHiddenChannels::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_photo = HostileFiles::detailedPhoto(QSize(320, 240));
}

void TestHiddenChannels::nothingLongerThanTheBoundLeaves_data()
{
    QTest::addColumn<Hiding>("hiding");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    const QImage copy = m_photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Small enough for raw pixels to pass as one modest value: 40 x 30 x 3 is 3600 bytes, under
    // the 4096 checked below. A row of 120 bytes is a multiple of four, so QImage adds no padding
    // that would end up in the payload.
    const QImage small = m_photo.scaled(40, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray jpeg = HostileFiles::jpegOf(copy, 75);
    const QImage rgb = small.convertToFormat(QImage::Format_RGB888);
    const QByteArray raw(reinterpret_cast<const char *>(rgb.constBits()), rgb.sizeInBytes());
    const QByteArray base64 = jpeg.toBase64();
    QVERIFY(!jpeg.isEmpty() && raw.size() < 4096);

    // The disguises avoid the patterns a signature search relies on. For example a JPEG starts FF
    // D8 FF, which is "/9j/" in base64; with one byte "x" in front the groups of three shift and
    // the text starts "eP/Y". Breaking the text at 61 or 57 characters, swapping the URL-safe
    // alphabet or compressing first has a like effect.
    QList<std::pair<const char *, Hiding>> hidings = {
        // Pictures in formats a signature search does not know.
        {"GIF in a private ICC tag", {Field::PrivateIccTag, GifEncoder::encode(copy, 1)}},
        {"WebP in UserComment", {Field::UserComment, encoded(copy, "webp")}},
        {"raw RGB in an IPTC keyword", {Field::IptcKeyword, raw}},
        {"zlib JPEG in a private ICC tag", {Field::PrivateIccTag, zlibbed(jpeg)}},
        {"zlib JPEG in UserComment", {Field::UserComment, zlibbed(jpeg)}},
        {"GIF in a Canon maker-note entry",
         {Field::CanonDustRemoval, GifEncoder::encode(small, 1)}},
        {"raw RGB in a Canon maker-note entry", {Field::CanonDustRemoval, raw}},
        // Encodings a signature search does not know.
        {"base64 in UTF-16 UserComment", {Field::UnicodeComment, base64}},
        {"base64 in UTF-16 XPComment", {Field::XpComment, base64}},
        {"base64 broken by line feeds", {Field::Description, brokenBy(base64, "\n", 61)}},
        {"base64 broken by character references",
         {Field::XmpDescription, brokenBy(base64, "&#10;", 57)}},
        {"base64 shifted by one byte", {Field::IptcCaption, ("x" + jpeg).toBase64()}},
        {"URL-safe base64", {Field::XmpDescription, jpeg.toBase64(QByteArray::Base64UrlEncoding)}},
        {"hex with spaces", {Field::Description, hexWithSpaces(zlibbed(jpeg))}},
        {"gzip then base64", {Field::IptcCaption, gzipped(jpeg).toBase64()}},
    };
    // 15 payloads, 3 sources and 3 outputs make 135 rows.
    for (const auto &[name, hiding] : hidings)
        for (const char *source : {"jpg", "tif", "png"})
            for (const char *output : {"jpeg", "tiff", "png"})
                QTest::addRow("%s, %s to %s", name, source, output)
                    << hiding << QString::fromLatin1(source) << QString::fromLatin1(output);
}

void TestHiddenChannels::nothingLongerThanTheBoundLeaves()
{
    QFETCH(Hiding, hiding);
    QFETCH(QString, source);
    QFETCH(QString, output);
    QVERIFY(!hiding.payload.isEmpty());
    const QString in = path(QStringLiteral("hidden.") + source);
    const QString out = path(QStringLiteral("hidden-result.") + output);
    TestPhotos::Metadata metadata;
    metadata.make = QStringLiteral("Kestrel");
    metadata.keywords = {QStringLiteral("harbour")};
    metadata.xmp.insert(QStringLiteral("Xmp.dc.title"), QStringLiteral("Quay"));
    const bool made = source == u"jpg"   ? TestPhotos::writeJpeg(in, m_photo, metadata)
                      : source == u"tif" ? TestPhotos::writeTiff(in, m_photo, metadata)
                                         : TestPhotos::writePng(in, m_photo, metadata);
    QVERIFY(made);
    QVERIFY(plant(in, hiding));
    // The source does carry the payload.
    const QByteArray sample = hiding.payload.mid(hiding.payload.size() / 2, 24);
    const QByteArray planted = readAll(in);
    // The plain sample cannot be expected in two cases: UTF-16 fields have zeros between its
    // bytes, and PNG can keep metadata compressed.
    QVERIFY(planted.contains(sample) || hiding.field == Field::UnicodeComment ||
            hiding.field == Field::XpComment || source == u"png");

    auto settings = std::make_shared<CoreFilterObject>();
    // Full blur under a white mask over the whole photo is needed for the last check: the exported
    // picture is itself among those extracted and must stay below 25 dB.
    settings->setBlurAmount(100.0f);
    settings->setVignetteAmount(0.0f);
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    QVERIFY(photo);
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    QImage mask(m_photo.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    request.maskImage = mask;
    request.outputPath = out;
    request.writing = ExportPipeline::writingContext(*photo, {output}, output, 0.9f);
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));

    qsizetype freeForm = 0;
    QStringList texts;
    // Two limits apply: one for each value, and one for the sum of the free-form values, which
    // stops a payload from being split over many fields of permitted size.
    for (const Value &value : valuesOf(out)) {
        texts << QString::fromStdString(value.text);
        QVERIFY2(value.bytes <= MetadataTransferBounds::kMaxValueBytes,
                 qPrintable(QStringLiteral("%1 holds %2 bytes")
                                .arg(QString::fromStdString(value.key))
                                .arg(value.bytes)));
        if (!value.numbers)
            freeForm += value.bytes;
    }
    // The XMP and IPTC values the exporter itself writes (dimensions, orientation) are few.
    QVERIFY2(freeForm <= MetadataTransferBounds::kMaxFreeFormBytes + 64,
             qPrintable(QString::number(freeForm)));
    // Looks at the whole file, so it also reaches places `valuesOf()` skips or exiv2 does not
    // list. The sample is tried as it was and widened to UTF-16.
    const QByteArray bytes = readAll(out);
    QVERIFY(!bytes.contains(sample));
    QVERIFY(!bytes.contains(utf16(sample)));
    for (const auto &found : EmbeddedImages::extract(bytes))
        QVERIFY2(EmbeddedImages::psnr(found.image, m_photo) < kResembles, qPrintable(found.where));
    // What the payload was not in stays.
    QVERIFY(texts.contains(QLatin1String("lang=\"x-default\" Quay")));
    // Holds for the keyword payload too: the oversized keyword goes and its neighbour stays.
    QVERIFY(texts.contains(QLatin1String("harbour")));
}

void TestHiddenChannels::paddingIsTrimmedNotDropped_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QByteArray>("kept");
    // 264 zeros are the eight-byte character code and 256 bytes of padding. The code alone must
    // remain.
    QTest::newRow("empty, no character set") << QByteArray(264, '\0') << QByteArray(8, '\0');
    const QByteArray ascii("ASCII\0\0\0", 8);
    QTest::newRow("ASCII, blanks") << ascii + "Quay" + QByteArray(300, ' ') << ascii + "Quay";
    const QByteArray unicode("UNICODE\0", 8);
    // The odd count of 401 ends the padding in the middle of a UTF-16 unit. "Quay" itself ends in
    // a zero byte, the upper half of "y", so cutting all trailing zeros would leave 7 bytes of
    // text where 8 are expected.
    QTest::newRow("UTF-16, NULs") << unicode + utf16("Quay") + QByteArray(401, '\0')
                                  << unicode + utf16("Quay");
}

// Cameras pad their texts to a fixed size with NULs or blanks: the padding goes, the text stays.
void TestHiddenChannels::paddingIsTrimmedNotDropped()
{
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, kept);
    const QString in = path(QStringLiteral("padded.jpg"));
    QVERIFY(TestPhotos::writeJpeg(in, m_photo, {}));
    {
        // The block ends the exiv2 image's life before the writer opens the same file.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(in).toStdString());
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // 22 characters of text and 300 blanks; only the 22 may come out.
        exif["Exif.Image.ImageDescription"] =
            (QByteArray("OLYMPUS DIGITAL CAMERA") + QByteArray(300, ' ')).toStdString();
        const Exiv2::DataValue value = bytesValue(comment);
        exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
        image->writeMetadata();
    }
    const QString out = path(QStringLiteral("padded-result.jpg"));
    ImageExportContext context;
    context.sourceFilePath = in;
    context.metaInfoDict = QVariantMap();
    // Calls the writer without the pipeline, since no blur is needed to judge the metadata.
    const ImageWriteResult result =
        ImageFileWriter::saveDenoisedImageInDirectoryPath(out, m_photo, context);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    // Cutting padding loses nothing, so it must not raise a warning either.
    QVERIFY2(result.metadataWarnings.isEmpty(), qPrintable(result.metadataWarnings.join('\n')));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    const auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
    QVERIFY(description != exif.end());
    QCOMPARE(QString::fromStdString(description->toString()),
             QStringLiteral("OLYMPUS DIGITAL CAMERA"));
    const auto written = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
    QVERIFY(written != exif.end());
    // Sized from the entry before copying, so the comparison checks the length as well as the
    // bytes. Byte order has no effect on single bytes.
    QByteArray bytes(qsizetype(written->size()), '\0');
    written->copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::littleEndian);
    QCOMPARE(bytes, kept);
}

QTEST_GUILESS_MAIN(TestHiddenChannels)
#include "tst_hiddenchannels.moc"
