// Metadata kept as far as it parses: a block with one bad or repeated property keeps every
// other one, read here and written into the export, where ExifTool finds it.
#include "effects/CoreFilterObject.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/ExportPipeline.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/PhotoFile.h"
#include "support/HostileFiles.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <numeric>
#include <zlib.h>

namespace {

// A JPEG of `image` carrying `packet` as its XMP segment, right after the start marker.
QByteArray jpegWithXmp(const QImage &image, const QByteArray &packet)
{
    // The packet goes between the two bytes of the start marker and everything that followed them,
    // so the rest of the JPEG is untouched.
    const QByteArray jpeg = HostileFiles::jpegOf(image);
    // The length is given because the identifier ends in a zero byte, which belongs to it and
    // would otherwise be cut off.
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
    QByteArray segment("\xFF\xE1\0\0", 4);
    // The length field counts itself but not the marker: a packet of 1000 bytes gives a body of
    // 1029 and a field of 1031. With 16 bits for it, the packet can have at most 65504 bytes.
    qToBigEndian<quint16>(quint16(body.size() + 2), segment.data() + 2);
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

// Builds a whole XMP packet around one description. Properties written as elements go inside it,
// simple ones may be given as attributes of its tag. Neither is escaped, so callers pass finished
// XML and may use only the prefixes declared here, or declare more through the attributes.
QByteArray packetWith(const QByteArray &properties, const QByteArray &attributes = {})
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" " +
           attributes + ">" + properties +
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// An unordered list of two items, which the reader under test is expected to return as one text,
// "harbour, dawn".
const QByteArray kKeywords = "<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>dawn</rdf:li>"
                             "</rdf:Bag></dc:subject>";
// A text with language alternatives, of which only the default one is given. A test replaces the
// word Quay in a copy to state the property a second time.
const QByteArray kTitle =
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Quay</rdf:li></rdf:Alt></dc:title>";
// Two properties in attribute form, meant for the second argument of packetWith.
const QByteArray kPlace = "photoshop:City=\"Gijon\" xmp:CreateDate=\"2026-05-01T10:00:00\"";

// ExifTool's reading of `path`, grouped by family 1 (XMP-dc:Subject, ...); empty without it.
QJsonObject exiftool(const QString &path, const QStringList &more = {})
{
    // Looked up on the search path at each call, so the tests need no setting for it and can skip
    // their last part where it is absent.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, QStringList{QStringLiteral("-j"), QStringLiteral("-G1"),
                                    QStringLiteral("-a"), QStringLiteral("-struct")} +
                            more + QStringList{path});
    // False also when the program could not be started. The callers see the same empty object as
    // for a missing tool.
    if (!process.waitForFinished(30000))
        return {};
    // The tool prints an array with one object for each file, and one file is asked for. Output
    // that is not JSON gives an empty array, whose element 0 is undefined and turns into an empty
    // object.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

// The chunk types of a PNG, in order.
QList<QByteArray> chunkTypes(const QByteArray &png)
{
    QList<QByteArray> types;
    // Starts behind the 8-byte signature. A chunk is length, type, data and checksum, so it takes
    // 12 bytes plus its data: the header chunk with 13 bytes of data leads from 8 to 33. A length
    // beyond the end of the file simply ends the loop.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        types << png.mid(at + 4, 4);
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
    return types;
}

// The JPEG of `image` whose JFIF header states only the pixels' aspect, x:y, with no unit.
QByteArray jpegWithAspect(const QImage &image, int x, int y)
{
    QByteArray jpeg = HostileFiles::jpegOf(image);
    // The terminating zero is part of the identifier, so the search covers five bytes. All offsets
    // below count from its first letter: two bytes of version follow it, then the unit at 7 and
    // the densities at 8 and 10.
    const qsizetype jfif = jpeg.indexOf(QByteArray("JFIF\0", 5));
    if (jfif < 0)
        return {};
    // Unit 0 says the two densities are only a ratio. The fields are overwritten in place, so no
    // length in the file changes, but x and y must fit 16 bits.
    jpeg[jfif + 7] = 0;
    qToBigEndian<quint16>(quint16(x), jpeg.data() + jfif + 8);
    qToBigEndian<quint16>(quint16(y), jpeg.data() + jfif + 10);
    return jpeg;
}

// The PNG of `image` with a physical-size chunk of unknown unit, the aspect x:y.
QByteArray pngWithAspect(const QImage &image, quint32 x, quint32 y)
{
    const QByteArray png = HostileFiles::pngOf(image);
    // Length, type, nine bytes of data and checksum. The zero fill already sets the unit byte at
    // offset 16 to "unknown", so only the other fields are written below.
    QByteArray chunk(4 + 4 + 9 + 4, '\0');
    qToBigEndian<quint32>(9, chunk.data());
    chunk.replace(4, 4, "pHYs");
    qToBigEndian<quint32>(x, chunk.data() + 8);
    qToBigEndian<quint32>(y, chunk.data() + 12);
    // A PNG checksum covers the type and the data but not the length, hence the start at offset 4
    // and the 13 bytes.
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(4 + 9)));
    qToBigEndian<quint32>(crc, chunk.data() + 17);
    // After the 8-byte signature and the 25-byte header chunk; Qt writes none of its own.
    QByteArray out = png;
    const qsizetype own = out.indexOf("pHYs");
    // A chunk of this type may occur only once, so one that is already there is cut out whole. Its
    // length field stands four bytes before the type, and 21 is the size of the whole chunk.
    if (own > 0)
        out.remove(own - 4, 21);
    return out.insert(33, chunk);
}

// A camera's JPEG whose maker note holds a focus record: `entry` ("Exif.Canon.AFInfo" for one
// that starts with its own size, "Exif.Canon.0x0012" for the older one that exiv2 splits into
// values, some unnamed), 9 focus points.
bool writeFocusRecord(const QString &path, const char *entry)
{
    if (!HostileFiles::save(path, HostileFiles::jpegOf(HostileFiles::detailedPhoto({96, 64}))))
        return false;
    // Decides on three differences in the record: the two leading values, the number of area sizes
    // and the size filled in at the end.
    const bool sized = QByteArray(entry) == "Exif.Canon.AFInfo";
    const int points = 9;
    // Mode (sized only), points, valid points, the picture's size twice, the areas' size.
    std::vector<uint16_t> values = {uint16_t(points), uint16_t(points), 3504, 2336, 3504, 2336};
    // The leading 0 keeps the place of the record's own size, which is known only when all the
    // values are in.
    if (sized)
        values.insert(values.begin(), {0, 2});
    // The sized record has a width and a height for each of the nine points, 18 values. The older
    // one has a single width and height for all of them.
    for (int row = 0; row < (sized ? 2 : 1); ++row)
        for (int i = 0; i < (sized ? points : 2); ++i)
            values.push_back(151);
    // Nine x positions, then nine y positions, from -200 to 200 in steps of 50. The record holds
    // unsigned 16-bit values, so negative ones go in as two's complement: -200 becomes 65336.
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 0; i < points; ++i)
            values.push_back(uint16_t(int16_t((i - 4) * 50)));
    values.insert(values.end(), {16, 16});
    // Counts bytes and includes itself: 8 + 18 + 18 + 2 = 46 values make 92. It has to come after
    // the last insertion.
    if (sized)
        values[0] = uint16_t(values.size() * 2);
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // Readers tell the layout of a maker note by the camera's make, so the Canon entries below
        // would be unreadable without this one.
        exif["Exif.Image.Make"] = std::string("Canon");
        exif["Exif.Image.Model"] = std::string("Canon EOS 20D");
        exif["Exif.Canon.FirmwareVersion"] = std::string("Firmware Version 1.1.1");
        Exiv2::UShortValue value;
        value.value_.assign(values.begin(), values.end());
        // The entry name comes from the caller. One that exiv2 does not know makes the key throw,
        // which ends in the handler below and a false result.
        exif.add(Exiv2::ExifKey(entry), &value);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ExifTool's reading of the maker note (its "Canon" group), name to value.
QMap<QString, QString> makerNoteTags(const QJsonObject &tags)
{
    // A sorted map makes two notes comparable with a single equality test, whatever order the tool
    // listed them in. Values become text so that numbers and strings compare alike.
    QMap<QString, QString> note;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        if (it.key().startsWith(QLatin1String("Canon:")))
            note.insert(it.key(), it.value().toVariant().toString());
    return note;
}

// A TIFF of `image` whose resolution entries state the aspect x:y with no unit. The entries
// are set in the file's first directory itself: exiv2 leaves a TIFF's layout entries alone.
bool writeTiffWithAspect(const QString &path, const QImage &image, quint32 x, quint32 y)
{
    TestPhotos::Metadata metadata;
    // Any resolution would do: it makes the writer create the three entries, whose values are then
    // replaced below.
    metadata.dpiX = metadata.dpiY = 300;
    if (!TestPhotos::writeTiff(path, image, metadata))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray tiff = file.readAll();
    // The first two letters of a TIFF state the byte order of all its numbers, and both orders are
    // handled so that the test does not depend on the writer's choice.
    const bool little = tiff.startsWith("II");
    const auto get = [&](qsizetype at, int bytes) -> quint32 {
        // An offset outside the file reads as 0, so a damaged directory ends in a count that does
        // not match and a false result.
        if (at < 0 || at + bytes > tiff.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(tiff.constData() + at);
        if (bytes == 2)
            return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    // Writes without a range check, so the place must be known to lie inside the file before the
    // call.
    const auto put = [&](qsizetype at, quint32 value, int bytes) {
        auto *p = reinterpret_cast<uchar *>(tiff.data() + at);
        if (bytes == 2)
            little ? qToLittleEndian<quint16>(quint16(value), p)
                   : qToBigEndian<quint16>(quint16(value), p);
        else
            little ? qToLittleEndian<quint32>(value, p) : qToBigEndian<quint32>(value, p);
    };
    // Bytes 4 to 7 hold the offset of the first directory, which is a 16-bit count followed by
    // entries of 12 bytes each.
    const qsizetype ifd = get(4, 4);
    int found = 0;
    for (quint32 i = 0, n = get(ifd, 2); i < n; ++i) {
        // Within an entry the tag stands at 0 and the value or its offset at 8. Entry 3, for
        // example, begins 2 + 36 bytes after the start of the directory.
        const qsizetype entry = ifd + 2 + 12 * i;
        const quint32 tag = get(entry, 2);
        if (tag == 0x0128) {
            put(entry + 8, 1, 2); // no unit
            ++found;
        } else if ((tag == 0x011A || tag == 0x011B) && get(entry + 8, 4) + 8 <= tiff.size()) {
            // A fraction takes eight bytes and does not fit the entry, which therefore holds the
            // offset of its numerator and denominator. An aspect of 2:1 is written as 2/1 and 1/1.
            const qsizetype value = get(entry + 8, 4);
            put(value, tag == 0x011A ? x : y, 4);
            put(value + 4, 1, 4);
            ++found;
        }
    }
    // All three entries must have been met, or the file would still state a resolution. Reading
    // left the position at the end, so it goes back to the start, and the unchanged length means
    // that nothing old remains behind.
    return found == 3 && file.seek(0) && file.write(tiff) == tiff.size();
}

// Every warning ExifTool has about a file, one a line.
QStringList exiftoolWarnings(const QJsonObject &tags)
{
    QStringList warnings;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        if (it.key().contains(QLatin1String("Warning")))
            warnings << it.value().toVariant().toString();
    // Sorted so that the lists of two files can be compared whatever order their groups come in.
    warnings.sort();
    return warnings;
}

// `streamed`: the rendering is not kept, so the picture goes through in bands where it can.
ExportPipeline::Outcome exported(const QString &in, const QString &out, bool masked,
                                 bool streamed = false)
{
    // Runs the real export on a file and returns its outcome unchecked; the tests look at it
    // themselves. The output format follows from the extension of the path.
    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(30.0f);
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    if (masked) {
        // White all over and of a fixed size, whatever the size of the photo. Without a mask the
        // request keeps its default one.
        QImage mask(64, 48, QImage::Format_RGB32);
        mask.fill(Qt::white);
        request.maskImage = mask;
    }
    request.outputPath = out;
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    const QString extension = QFileInfo(out).suffix();
    request.writing = ExportPipeline::writingContext(*photo, {extension}, extension, 0.9f);
    // When the rendering is not kept, the outcome has no image, which a test uses to confirm that
    // this setting took effect.
    request.keepRendering = !streamed;
    return ExportPipeline::run(request);
}

} // namespace

// Follows metadata from a source file through ImageSource and ExportPipeline into the written
// file. Most tests read the result twice, with the program's own reader and with ExifTool. The
// ExifTool part comes last, so a machine without it skips only those checks after the others have
// run.
class TestMetadataKept : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row.
    void xmpKeepsEveryPropertyThatParses_data();
    void xmpKeepsEveryPropertyThatParses();
    void extendedXmpIsReadAndKept();
    void pngExifIsAnExifChunk_data();
    void pngExifIsAnExifChunk();
    void jpegExifStatesItsLayout();
    void unitlessAspectStaysAnAspect_data();
    void unitlessAspectStaysAnAspect();
    void makerNoteRecordsReadBackAsTheSourceHasThem_data();
    void makerNoteRecordsReadBackAsTheSourceHasThem();

private:
    // Source and output files of all tests end up here, so their names carry the test's row or
    // subject to keep them apart.
    QTemporaryDir m_dir;
};

void TestMetadataKept::xmpKeepsEveryPropertyThatParses_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("salvaged");
    QTest::newRow("sound") << packetWith(kTitle + kKeywords, kPlace) << false;
    // The same title element comes twice, first as Quay and then as Pier. The test expects Quay,
    // so the first statement wins. The replacement works on a copy and leaves the constant alone.
    QTest::newRow("a property stated twice")
        << packetWith(kTitle + kKeywords + QByteArray(kTitle).replace("Quay", "Pier"), kPlace)
        << true;
    // The broken rating has a list directly inside a list, without an item around it. It stands
    // between the title and the keywords, so keeping both shows that reading goes on behind the
    // bad spot.
    QTest::newRow("a malformed structure among sound properties")
        << packetWith(kTitle + "<xmp:Rating><rdf:Bag><rdf:Seq/></rdf:Bag></xmp:Rating>" + kKeywords,
                      kPlace)
        << true;
}

void TestMetadataKept::xmpKeepsEveryPropertyThatParses()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, salvaged);
    QVERIFY(m_dir.isValid());
    // Spaces in the row's name become dashes to give a plain file name.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString in = m_dir.filePath(tag + QStringLiteral(".jpg"));
    QVERIFY(HostileFiles::save(in, jpegWithXmp(HostileFiles::detailedPhoto({64, 48}), packet)));

    const auto source = ImageSource::open(in);
    QVERIFY(source);
    const Exiv2Metadata &read = source->metadata();
    // The four expected values are the same in each row: what is wrong with a packet may not cost
    // any of its sound properties.
    QCOMPARE(read.xmpText(QStringLiteral("Xmp.dc.title")), QStringLiteral("Quay"));
    QCOMPARE(read.xmpText(QStringLiteral("Xmp.dc.subject")), QStringLiteral("harbour, dawn"));
    QCOMPARE(read.xmpText(QStringLiteral("Xmp.photoshop.City")), QStringLiteral("Gijon"));
    QCOMPARE(read.xmpText(QStringLiteral("Xmp.xmp.CreateDate")),
             QStringLiteral("2026-05-01T10:00:00"));
    // Nothing to say about a sound packet.
    QCOMPARE(source->warnings().isEmpty(), !salvaged);
    // The list may hold several warnings, so they are joined and searched as one text. Together
    // with the check above, this asks for this very warning on a salvaged packet and for none on a
    // sound one.
    const bool warned = source->warnings().join('\n').contains(
        QLatin1String("The XMP block could not be read whole"));
    QCOMPARE(warned, salvaged);

    // The export carries them, as ExifTool reads them.
    auto settings = std::make_shared<CoreFilterObject>();
    settings->setBlurAmount(30.0f);
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    request.outputPath = m_dir.filePath(tag + QStringLiteral("-out.jpg"));
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    request.writing = ExportPipeline::writingContext(*photo, {"jpg"}, "jpg", 0.9f);
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    // Two things can go wrong here: the pipeline may stop before it has a write result, or the
    // write itself may fail. The first test keeps the second from looking into an empty result.
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    const QJsonObject tags = exiftool(request.outputPath);
    if (tags.isEmpty())
        QSKIP("exiftool is not installed");
    QCOMPARE(tags.value("XMP-dc:Title").toString(), QStringLiteral("Quay"));
    QCOMPARE(tags.value("XMP-dc:Subject").toArray(), QJsonArray({"harbour", "dawn"}));
    QCOMPARE(tags.value("XMP-photoshop:City").toString(), QStringLiteral("Gijon"));
    // ExifTool prints dates in its own form, with colons in the date and a space for the T. The
    // moment is the one given in the source.
    QCOMPARE(tags.value("XMP-xmp:CreateDate").toString(), QStringLiteral("2026:05:01 10:00:00"));
    QVERIFY2(!tags.contains("ExifTool:Warning"),
             qPrintable(tags.value("ExifTool:Warning").toString()));
}

void TestMetadataKept::extendedXmpIsReadAndKept()
{
    // The main packet names its extension by the digest of the extension's packet, which comes
    // in two segments, the second first.
    const QByteArray description(40000, 'w');
    // A complete packet of its own, holding the long description as an element and a label as an
    // attribute. The label is the short value that can be followed into the export.
    const QByteArray extension =
        packetWith("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + description +
                       "</rdf:li></rdf:Alt></dc:description>",
                   "xmp:Label=\"Second\"");
    // The digest is taken over the whole extension before it is split, and gives 32 hexadecimal
    // digits.
    const QByteArray guid =
        QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    const QByteArray main = packetWith(kTitle, "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
                                               "xmpNote:HasExtendedXMP=\"" +
                                                   guid + "\"");
    // Gets the main packet first. The extension segments are then inserted before it.
    QByteArray jpeg = jpegWithXmp(HostileFiles::detailedPhoto({64, 48}), main);
    const qsizetype half = extension.size() / 2;
    for (const qsizetype offset : {half, qsizetype(0)}) {
        // The part at offset 0 takes the first half and the other one the rest, so an odd byte at
        // the end is not lost.
        const QByteArray part = extension.mid(offset, offset ? -1 : half);
        // The identifier has 35 bytes with its closing zero and the digest 32, which puts the next
        // field at 67.
        QByteArray body = QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + guid;
        // Makes room for two 32-bit numbers, the full size of the extension at 67 and the offset
        // of this part at 71. The text of the part follows at 75.
        body.resize(body.size() + 8);
        qToBigEndian<quint32>(quint32(extension.size()), body.data() + 67);
        qToBigEndian<quint32>(quint32(offset), body.data() + 71);
        body += part;
        QByteArray segment("\xFF\xE1\0\0", 4);
        qToBigEndian<quint16>(quint16(body.size() + 2), segment.data() + 2);
        // Each segment goes in right behind the start marker, so the one added last stands
        // foremost and a reader meets both before the main packet that names them.
        jpeg.insert(2, segment + body);
    }
    const QString in = m_dir.filePath(QStringLiteral("extended.jpg"));
    QVERIFY(HostileFiles::save(in, jpeg));
    const auto source = ImageSource::open(in);
    QVERIFY(source);
    QCOMPARE(source->metadata().xmpText(QStringLiteral("Xmp.dc.title")), QStringLiteral("Quay"));
    QCOMPARE(source->metadata().xmpText(QStringLiteral("Xmp.xmp.Label")), QStringLiteral("Second"));
    QCOMPARE(source->metadata().xmpText(QStringLiteral("Xmp.dc.description")),
             QString::fromLatin1(description));
    // This property only points to the other packet. Once the two are joined it has no meaning,
    // and it must not appear among the properties read.
    QVERIFY(!source->metadata().xmpText(QStringLiteral("Xmp.xmpNote.HasExtendedXMP")));

    auto settings = std::make_shared<CoreFilterObject>();
    ExportPipeline::Request request;
    request.imageUrl = in;
    request.settings = settings;
    request.outputPath = m_dir.filePath(QStringLiteral("extended-out.jpg"));
    const std::shared_ptr<PhotoFile> photo = PhotoFile::initWithFileUrl(in);
    request.writing = ExportPipeline::writingContext(*photo, {"jpg"}, "jpg", 0.9f);
    const ExportPipeline::Outcome outcome = ExportPipeline::run(request);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    const QJsonObject tags = exiftool(request.outputPath);
    if (tags.isEmpty())
        QSKIP("exiftool is not installed");
    QCOMPARE(tags.value("XMP-dc:Title").toString(), QStringLiteral("Quay"));
    // The label existed only in the extension, so finding it here shows that the joined properties
    // reached the export and not just those of the main packet.
    QCOMPARE(tags.value("XMP-xmp:Label").toString(), QStringLiteral("Second"));
    // Read, but longer than a free-form value may be: left out, as any such value is.
    QVERIFY(!tags.contains("XMP-dc:Description"));
    QVERIFY2(!tags.contains("ExifTool:Warning"),
             qPrintable(tags.value("ExifTool:Warning").toString()));
}

void TestMetadataKept::pngExifIsAnExifChunk_data()
{
    QTest::addColumn<bool>("masked");
    QTest::newRow("blurred") << true;
    QTest::newRow("as it is") << false;
}

void TestMetadataKept::pngExifIsAnExifChunk()
{
    QFETCH(bool, masked);
    // A small set that crosses formats: three Exif entries and one XMP title leave a JPEG and have
    // to arrive in a PNG.
    TestPhotos::Metadata camera;
    camera.make = QStringLiteral("Kestrel");
    camera.model = QStringLiteral("K-7");
    camera.focalLength = 35;
    camera.xmp.insert(QStringLiteral("Xmp.dc.title"), QStringLiteral("Quay"));
    const QString in = m_dir.filePath(QStringLiteral("camera.jpg"));
    QVERIFY(TestPhotos::writeJpeg(in, HostileFiles::detailedPhoto({64, 48}), camera));
    // The flag prints as 1 or 0, which gives the two rows separate outputs from a source written
    // anew for each.
    const QString out = m_dir.filePath(QStringLiteral("camera-%1.png").arg(masked));
    const ExportPipeline::Outcome outcome = exported(in, out, masked);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    const QList<QByteArray> types = chunkTypes(png);
    QCOMPARE(types.count("eXIf"), 1);
    // Compares the position with the first data chunk, so the metadata can be read without going
    // through the pixels.
    QVERIFY(types.indexOf("eXIf") < types.indexOf("IDAT"));
    // This is the keyword of the older way to put Exif into a PNG, as a text chunk. Having both
    // would state the metadata twice.
    QVERIFY(!png.contains("Raw profile type exif"));

    // Read back here and by ExifTool, which has nothing to warn about.
    const auto source = ImageSource::open(out);
    QVERIFY(source);
    QCOMPARE(source->metadata().exifText(QStringLiteral("Exif.Image.Make")),
             QStringLiteral("Kestrel"));
    QCOMPARE(source->metadata().exifNumber(QStringLiteral("Exif.Photo.FocalLength")), 35.0);
    const QJsonObject tags = exiftool(out);
    if (tags.isEmpty())
        QSKIP("exiftool is not installed");
    QCOMPARE(tags.value("IFD0:Make").toString(), QStringLiteral("Kestrel"));
    QCOMPARE(tags.value("IFD0:Model").toString(), QStringLiteral("K-7"));
    QCOMPARE(tags.value("XMP-dc:Title").toString(), QStringLiteral("Quay"));
    QVERIFY2(!tags.contains("ExifTool:Warning"),
             qPrintable(tags.value("ExifTool:Warning").toString()));
}

void TestMetadataKept::jpegExifStatesItsLayout()
{
    TestPhotos::Metadata camera;
    camera.make = QStringLiteral("Kestrel");
    // The second directory, IFD1, describes the thumbnail, so the checks on it below need a source
    // that has one.
    camera.exifThumbnail = true;
    const QString in = m_dir.filePath(QStringLiteral("layout.jpg"));
    QVERIFY(TestPhotos::writeJpeg(in, HostileFiles::detailedPhoto({320, 240}), camera));
    const QString out = m_dir.filePath(QStringLiteral("layout-out.jpg"));
    const ExportPipeline::Outcome outcome = exported(in, out, true);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    // Asks for the tool's validation on top of the tags. With -n the values come as numbers, so
    // the unit reads 2 and not a word for inches.
    const QJsonObject tags = exiftool(out, {QStringLiteral("-all"), QStringLiteral("-validate"),
                                            QStringLiteral("-warning"), QStringLiteral("-n")});
    if (tags.isEmpty())
        QSKIP("exiftool is not installed");
    // Where the colour samples sit, and the regenerated thumbnail's resolution.
    QCOMPARE(tags.value("IFD0:YCbCrPositioning").toInt(), 1);
    QCOMPARE(tags.value("IFD1:XResolution").toDouble(), 72.0);
    QCOMPARE(tags.value("IFD1:YResolution").toDouble(), 72.0);
    QCOMPARE(tags.value("IFD1:ResolutionUnit").toInt(), 2);
    QVERIFY(tags.contains("IFD1:ThumbnailImage") || tags.contains("IFD1:ThumbnailOffset"));
    // Nothing of the layout is missing for ExifTool's check.
    QString warnings;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it)
        if (it.key().contains(QLatin1String("Warning")))
            warnings += it.value().toVariant().toString() + '\n';
    // Looks only for the three layout entries by name. Other remarks of the validation do not fail
    // the test, but the full text is shown when it does.
    QVERIFY2(!warnings.contains(QLatin1String("YCbCrPositioning")) &&
                 !warnings.contains(QLatin1String("IFD1:XResolution")) &&
                 !warnings.contains(QLatin1String("IFD1:ResolutionUnit")),
             qPrintable(warnings));
}

void TestMetadataKept::unitlessAspectStaysAnAspect_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QPoint>("aspect");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("unitTag");
    QTest::addColumn<int>("unit"); // the format's "no unit"
    QTest::addColumn<QString>("xTag");
    QTest::addColumn<QString>("yTag");
    QTest::addColumn<bool>("streamed");
    // The names of the unit, x and y tags for each output format, in that order. The rows pick
    // from them by index.
    const QString jfif[] = {"JFIF:ResolutionUnit", "JFIF:XResolution", "JFIF:YResolution"};
    const QString png[] = {"PNG-pHYs:PixelUnits", "PNG-pHYs:PixelsPerUnitX",
                           "PNG-pHYs:PixelsPerUnitY"};
    const QString tiff[] = {"IFD0:ResolutionUnit", "IFD0:XResolution", "IFD0:YResolution"};
    QTest::newRow("JPEG 1:1 to JPEG")
        << "jpg" << QPoint(1, 1) << "jpg" << jfif[0] << 0 << jfif[1] << jfif[2] << false;
    QTest::newRow("JPEG 1:1 to PNG")
        << "jpg" << QPoint(1, 1) << "png" << png[0] << 0 << png[1] << png[2] << false;
    QTest::newRow("JPEG 1:1 to TIFF")
        << "jpg" << QPoint(1, 1) << "tif" << tiff[0] << 1 << tiff[1] << tiff[2] << false;
    // A BMP has no unitless aspect: it states no resolution at all.
    QTest::newRow("JPEG 1:1 to BMP")
        << "jpg" << QPoint(1, 1) << "bmp" << QString() << 0 << "File:PixelsPerMeterX"
        << "File:PixelsPerMeterY" << false;
    QTest::newRow("JPEG 2:1 to JPEG")
        << "jpg" << QPoint(2, 1) << "jpg" << jfif[0] << 0 << jfif[1] << jfif[2] << false;
    QTest::newRow("JPEG 2:1 to TIFF")
        << "jpg" << QPoint(2, 1) << "tif" << tiff[0] << 1 << tiff[1] << tiff[2] << false;
    // The aspect is given as 3000:2000, while the output must state it in lowest terms, 3 and 2.
    QTest::newRow("PNG 3:2 to JPEG")
        << "png" << QPoint(3000, 2000) << "jpg" << jfif[0] << 0 << jfif[1] << jfif[2] << false;
    QTest::newRow("PNG 3:2 to PNG")
        << "png" << QPoint(3000, 2000) << "png" << png[0] << 0 << png[1] << png[2] << false;
    // A TIFF states it in its resolution entries, with the unit "none".
    QTest::newRow("TIFF 2:1 to JPEG")
        << "tif" << QPoint(2, 1) << "jpg" << jfif[0] << 0 << jfif[1] << jfif[2] << false;
    QTest::newRow("TIFF 2:1 to TIFF")
        << "tif" << QPoint(2, 1) << "tif" << tiff[0] << 1 << tiff[1] << tiff[2] << false;
    // The banded export writes the same statement.
    QTest::newRow("JPEG 2:1 to JPEG, in bands")
        << "jpg" << QPoint(2, 1) << "jpg" << jfif[0] << 0 << jfif[1] << jfif[2] << true;
    QTest::newRow("JPEG 2:1 to TIFF, in bands")
        << "jpg" << QPoint(2, 1) << "tif" << tiff[0] << 1 << tiff[1] << tiff[2] << true;
    QTest::newRow("PNG 3:2 to PNG, in bands")
        << "png" << QPoint(3000, 2000) << "png" << png[0] << 0 << png[1] << png[2] << true;
}

void TestMetadataKept::unitlessAspectStaysAnAspect()
{
    QFETCH(QString, source);
    QFETCH(QPoint, aspect);
    QFETCH(QString, output);
    QFETCH(QString, unitTag);
    QFETCH(int, unit);
    QFETCH(QString, xTag);
    QFETCH(QString, yTag);
    QFETCH(bool, streamed);
    QVERIFY(m_dir.isValid());
    // The row's name goes into both paths, so no row can read a file left by another.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString in = m_dir.filePath(tag + QStringLiteral("-in.") + source);
    const QImage photo = HostileFiles::detailedPhoto({96, 64});
    if (source == QLatin1String("tif")) {
        QVERIFY(writeTiffWithAspect(in, photo, quint32(aspect.x()), quint32(aspect.y())));
    } else {
        const QByteArray bytes =
            source == QLatin1String("jpg")
                ? jpegWithAspect(photo, aspect.x(), aspect.y())
                : pngWithAspect(photo, quint32(aspect.x()), quint32(aspect.y()));
        // Empty stands for a JPEG without the expected header, which would make a useless source.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(HostileFiles::save(in, bytes));
    }
    const QString out = m_dir.filePath(tag + QStringLiteral("-out.") + output);
    const ExportPipeline::Outcome outcome = exported(in, out, true, streamed);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    QCOMPARE(outcome.image.isNull(), streamed);

    // Read back here: still no resolution, and the same aspect.
    const auto back = ImageSource::open(out);
    QVERIFY(back);
    // A ratio without a unit must not be taken for dots per inch. If it were, 2:1 would come back
    // as a resolution.
    QVERIFY(!back->properties().contains(QStringLiteral("DPIWidth")));

    const QStringList options = {QStringLiteral("-n")};
    const QJsonObject before = exiftool(in, options);
    const QJsonObject tags = exiftool(out, options);
    if (tags.isEmpty())
        QSKIP("exiftool is not installed");
    const QString sourceUnit = source == QLatin1String("jpg")   ? "JFIF:ResolutionUnit"
                               : source == QLatin1String("png") ? "PNG-pHYs:PixelUnits"
                                                                : "IFD0:ResolutionUnit";
    // The default of -1 keeps a missing tag from passing as 0. The check proves that the source
    // really states "no unit", without which the rest would show nothing. TIFF numbers this case
    // 1, the other two formats 0.
    QCOMPARE(before.value(sourceUnit).toInt(-1), source == QLatin1String("tif") ? 1 : 0);
    // An empty unit tag marks the BMP row, whose header has fields for the resolution but no unit.
    // Both fields must be there and hold 0.
    if (unitTag.isEmpty()) {
        QCOMPARE(tags.value(xTag).toInt(-1), 0);
        QCOMPARE(tags.value(yTag).toInt(-1), 0);
    } else {
        QCOMPARE(tags.value(unitTag).toInt(-1), unit);
        // Turns the aspect into lowest terms: for 3000:2000 the divisor is 1000, so tags of 3 and
        // 2 give 3000 and 2000 again. For 2:1 it is 1 and the tags must match as they stand.
        const int divisor = std::gcd(aspect.x(), aspect.y());
        QCOMPARE(tags.value(xTag).toDouble() * divisor, double(aspect.x()));
        QCOMPARE(tags.value(yTag).toDouble() * divisor, double(aspect.y()));
    }
    // Measured against the source, so that what the tool already says about the input does not
    // count against the export.
    QCOMPARE(exiftoolWarnings(tags), exiftoolWarnings(before));
}

void TestMetadataKept::makerNoteRecordsReadBackAsTheSourceHasThem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("whole"); // else the record is left out, with a warning
    // Two rows for each of the three output formats, as each has its own way of carrying the maker
    // note.
    for (const char *output : {"jpg", "tif", "png"}) {
        QTest::addRow("record kept whole, %s", output) << "Exif.Canon.AFInfo" << output << true;
        QTest::addRow("record with unnamed values, %s", output)
            << "Exif.Canon.0x0012" << output << false;
    }
}

void TestMetadataKept::makerNoteRecordsReadBackAsTheSourceHasThem()
{
    QFETCH(QString, entry);
    QFETCH(QString, output);
    QFETCH(bool, whole);
    QVERIFY(m_dir.isValid());
    // Commas are replaced as well as spaces, so "record kept whole, jpg" becomes
    // "record-kept-whole--jpg".
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').replace(',', '-');
    const QString in = m_dir.filePath(tag + QStringLiteral("-in.jpg"));
    QVERIFY(writeFocusRecord(in, qPrintable(entry)));
    const QString out = m_dir.filePath(tag + QStringLiteral("-out.") + output);
    const ExportPipeline::Outcome outcome = exported(in, out, true);
    QVERIFY2(outcome.written && outcome.written->ok, qPrintable(outcome.problem.message));
    const QStringList warned = outcome.written->metadataWarnings.filter(
        QStringLiteral("Records of the maker note were left out whole"));
    // Leaving a record out has to be reported exactly once, and a record that is kept must not be
    // reported at all.
    QCOMPARE(warned.size(), whole ? 0 : 1);

    const QJsonObject before = exiftool(in);
    const QJsonObject after = exiftool(out);
    if (after.isEmpty())
        QSKIP("exiftool is not installed");
    const QMap<QString, QString> source = makerNoteTags(before);
    const QMap<QString, QString> written = makerNoteTags(after);
    // Makes sure that the tool understands the record in the source. Otherwise its absence from
    // the output would prove nothing.
    QVERIFY(source.contains(QStringLiteral("Canon:AFAreaXPositions")));
    // The firmware entry lies outside the focus record and has to survive in both cases, so
    // dropping the whole maker note is no way to pass.
    QCOMPARE(written.value(QStringLiteral("Canon:CanonFirmwareVersion")),
             QStringLiteral("Firmware Version 1.1.1"));
    if (whole) {
        // Both maps are compared whole, so an entry that was added, lost or changed fails the row.
        QCOMPARE(written, source);
    } else {
        // Nothing of the record, rather than a record of invented zeros.
        for (auto it = written.constBegin(); it != written.constEnd(); ++it)
            QCOMPARE(it.value(), source.value(it.key()));
        QVERIFY(!written.contains(QStringLiteral("Canon:AFAreaXPositions")));
    }
    QCOMPARE(exiftoolWarnings(after), exiftoolWarnings(before));
}

// Starts only a core application, as nothing here opens a window and QImage works without one.
QTEST_GUILESS_MAIN(TestMetadataKept)
#include "tst_metadatakept.moc"
