#include "imagefiles/MetadataTransfer.h"

#include "imagefiles/EmbeddedImageScan.h"
#include "imagefiles/Exiv2Blocks.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/Exiv2Metadata.h"
#include "imagefiles/IccRebuild.h"
#include "imagefiles/ImageContainer.h"
#include "imagefiles/ImageSource.h"
#include "imagefiles/JpegSegments.h"
#include "imagefiles/MetadataPrivacyFilter.h"
#include "imagefiles/MetadataTransferBounds.h"
#include "imagefiles/PngExifChunk.h"
#include "imagefiles/ThumbnailMaker.h"
#include "imagefiles/TiffEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcMetadata, "brushveil.metadata")

namespace {

using Part = EmbeddedImageScan::Part;

// Logs the text and hands it back, so that one expression can both log a warning and append it to
// the caller's list.
QString warn(const QString &text)
{
    qCWarning(lcMetadata).noquote() << text;
    return text;
}

// What an ordinary export leaves out by design: the caller tells the user (the editor's window,
// the command line's own lines), so it is no warning.
QString note(const QString &text)
{
    qCInfo(lcMetadata).noquote() << text;
    return text;
}

bool startsWith(const std::string &text, std::string_view prefix)
{
    return std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool contains(const std::string &text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// ---- what is carried --------------------------------------------------------------------------

// The standard tags of the first IFD that describe the photo (not the file's layout, which
// the written file has of its own, and not the blocks exiv2 writes from its own data).
const std::set<uint16_t> &imageTags()
{
    static const std::set<uint16_t> tags = {
        0x010D, // DocumentName
        0x010E, // ImageDescription
        0x010F, // Make
        0x0110, // Model
        0x0112, // Orientation
        0x011A, // XResolution
        0x011B, // YResolution
        0x011D, // PageName
        0x0128, // ResolutionUnit
        0x0131, // Software
        0x0132, // DateTime
        0x013B, // Artist
        0x013C, // HostComputer
        0x013E, // WhitePoint
        0x013F, // PrimaryChromaticities
        0x4746, // Rating
        0x4749, // RatingPercent
        0x8298, // Copyright
        0x9C9B, // XPTitle
        0x9C9C, // XPComment
        0x9C9D, // XPAuthor
        0x9C9E, // XPKeywords
        0x9C9F, // XPSubject
    };
    return tags;
}

// The standard tags of the EXIF IFD (EXIF 2.32), the maker note and pointers aside.
const std::set<uint16_t> &photoTags()
{
    static const std::set<uint16_t> tags = {
        0x829A, 0x829D, 0x8822, 0x8824, 0x8827, 0x8830, 0x8831, 0x8832, 0x8833, 0x8834, 0x8835,
        0x9000, 0x9003, 0x9004, 0x9010, 0x9011, 0x9012, 0x9101, 0x9102, 0x9201, 0x9202, 0x9203,
        0x9204, 0x9205, 0x9206, 0x9207, 0x9208, 0x9209, 0x920A, 0x9214, 0x9286, 0x9290, 0x9291,
        0x9292, 0x9400, 0x9401, 0x9402, 0x9403, 0x9404, 0x9405, 0xA000, 0xA001, 0xA002, 0xA003,
        0xA20B, 0xA20E, 0xA20F, 0xA210, 0xA214, 0xA215, 0xA217, 0xA300, 0xA301, 0xA401, 0xA402,
        0xA403, 0xA404, 0xA405, 0xA406, 0xA407, 0xA408, 0xA409, 0xA40A, 0xA40C, 0xA420, 0xA430,
        0xA431, 0xA432, 0xA433, 0xA434, 0xA435, 0xA500,
    };
    return tags;
}

bool isMakerNotePreview(const Exiv2::Exifdatum &datum)
{
    // Both names are searched because a maker may keep a preview in a group of its own, whose tags
    // have plain names. The search is case-sensitive, hence the several spellings of JPEG.
    const std::string group = datum.groupName();
    const std::string tag = datum.tagName();
    for (const std::string *name : {&group, &tag})
        for (std::string_view word : {"Preview", "Thumb", "JpgFromRaw", "Jpg", "JPEG", "Jpeg"})
            if (contains(*name, word))
                return true;
    return false;
}

bool isMakerNoteEntry(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    return Exiv2::ExifTags::isMakerGroup(group) || group == "MakerNote";
}

// Whether the entry's bytes hold a picture of their own.
bool holdsImage(const Exiv2::Value &value)
{
    // Values under 8 bytes are passed over as too short to hold a picture, which spares the copy
    // for the many small numeric entries.
    const long size = long(value.size());
    if (size < 8)
        return false;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    value.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::littleEndian);
    return EmbeddedImageScan::findImage(bytes).has_value();
}

bool carried(const Exiv2::Exifdatum &datum, bool withMakerNote)
{
    const std::string group = datum.groupName();
    const uint16_t tag = datum.tag();
    bool known = false;
    if (group == "Image")
        known = imageTags().count(tag) > 0;
    else if (group == "Photo")
        known = photoTags().count(tag) > 0;
    else if (group == "GPSInfo")
        known = tag <= 0x001F;
    else if (group == "Iop")
        known = tag == 0x0001 || tag == 0x0002;
    else if (withMakerNote && isMakerNoteEntry(datum))
        // Only a maker note exiv2 parsed (a known make), without its previews and without the
        // entries it cannot name.
        known = group == "MakerNote" ||
                (!startsWith(datum.tagName(), "0x") && !isMakerNotePreview(datum));
    return known && !holdsImage(datum.value());
}

// The XMP namespaces whose properties are carried.
bool knownNamespace(const std::string &uri)
{
    static const std::set<std::string> uris = {
        "http://purl.org/dc/elements/1.1/",
        "http://ns.adobe.com/xap/1.0/",
        "http://ns.adobe.com/xap/1.0/rights/",
        "http://ns.adobe.com/xap/1.0/mm/",
        "http://ns.adobe.com/xap/1.0/bj/",
        "http://ns.adobe.com/photoshop/1.0/",
        "http://ns.adobe.com/exif/1.0/",
        "http://ns.adobe.com/exif/1.0/aux/",
        "http://cipa.jp/exif/1.0/",
        "http://ns.adobe.com/tiff/1.0/",
        "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/",
        "http://iptc.org/std/Iptc4xmpExt/2008-02-29/",
        "http://ns.useplus.org/ldf/xmp/1.0/",
        "http://ns.adobe.com/lightroom/1.0/",
        "http://ns.microsoft.com/photo/1.0/",
        "http://ns.adobe.com/camera-raw-settings/1.0/",
        "http://ns.adobe.com/pdf/1.3/",
        // Image regions (faces and their names), which go when regions are painted.
        "http://www.metadataworkinggroup.com/schemas/regions/",
        "http://ns.microsoft.com/photo/1.2/",
    };
    return uris.count(uri) > 0;
}

// Properties of known namespaces that hold pictures or describe the source file as it was.
bool imageBearingProperty(const std::string &prefix, const std::string &property)
{
    // Prefix and property are compared as a pair, so a property called "Thumbnails" under another
    // prefix is not caught here; its text still goes through the picture search in `carry`.
    return (prefix == "xmp" && (property == "Thumbnails" || property == "PageInfo")) ||
           (prefix == "xmpMM" && property == "Pantry") ||
           ((prefix == "exif" || prefix == "tiff") && property == "NativeDigest");
}

std::string namespaceOf(const std::string &prefix)
{
    // Exiv2 throws for a prefix it does not know. The empty string returned instead is in no
    // allowlist, so `carry` drops such properties, and `writeInto` uses it to see whether a prefix
    // still needs registering.
    try {
        return Exiv2::XmpProperties::ns(prefix);
    } catch (const std::exception &) {
        return {};
    }
}

// ---- the parts of one attempt ---------------------------------------------------------------

enum PartBit
{
    // Powers of two, so that a set of parts is one integer: 9 is EXIF with XMP. The maker note is
    // part of the EXIF data, so its bit has an effect only together with kExif.
    kExif = 1,
    kMakerNote = 2,
    kIptc = 4,
    kXmp = 8,
    kIcc = 16,
};

// Expects a single bit; a combination, or 0, falls to the general wording.
QString partText(int bit)
{
    switch (bit) {
    case kExif:
        return QStringLiteral("the EXIF block");
    case kMakerNote:
        return QStringLiteral("the maker note");
    case kIptc:
        return QStringLiteral("the IPTC block");
    case kXmp:
        return QStringLiteral("the XMP block");
    case kIcc:
        return QStringLiteral("the ICC profile");
    default:
        return QStringLiteral("the metadata");
    }
}

// The first few keys the bounds left out, each once.
QString leftOutNames(const QStringList &keys)
{
    constexpr qsizetype kNamed = 6;
    QStringList distinct = keys;
    distinct.removeDuplicates();
    QString names = distinct.mid(0, kNamed).join(QStringLiteral(", "));
    if (distinct.size() > kNamed)
        names += QStringLiteral(", +%1").arg(distinct.size() - kNamed);
    return names;
}

// One warning for every value the bounds left out, naming the first few.
QString longValuesWarning(const QStringList &keys)
{
    const QString names = leftOutNames(keys);
    return QStringLiteral("%1 metadata values were left out: free text is kept up to %2 bytes "
                          "each and %3 bytes in all (%4)")
        .arg(keys.size())
        .arg(MetadataTransferBounds::kMaxValueBytes)
        .arg(MetadataTransferBounds::kMaxFreeFormBytes)
        .arg(names);
}

// A maker-note record that exiv2 splits into its values (a binary array) is written back
// from the values kept, with zeros where one was left out: readers then find a record that
// contradicts itself. Such a record reads back with values that were not written, or not as
// the source had them; it goes whole. The groups left out, for the warning.
QStringList leaveOutRecordsWithHoles(Exiv2::ExifData &exif, const Exiv2::ExifData &source)
{
    std::set<std::string> holed;
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, exif);
        if (blob.empty())
            return {};
        Exiv2::ExifData back;
        Exiv2::ExifParser::decode(back, blob.data(), uint32_t(blob.size()));
        for (const Exiv2::Exifdatum &datum : back) {
            const std::string group = datum.groupName();
            if (!isMakerNoteEntry(datum) || group == "MakerNote" || holed.count(group))
                continue;
            const Exiv2::ExifKey key(datum.key());
            if (exif.findKey(key) != exif.end())
                continue;
            // A value exiv2 derives again from an entry that was kept, as the source had it.
            const auto original = source.findKey(key);
            if (original == source.end() || original->toString() != datum.toString())
                holed.insert(group);
        }
    } catch (const std::exception &) {
        return {};
    }
    QStringList groups;
    for (const std::string &group : holed) {
        for (auto it = exif.begin(); it != exif.end();)
            it = it->groupName() == group ? exif.erase(it) : std::next(it);
        groups << QString::fromStdString(group);
    }
    return groups;
}

// What `carry` selected, before it is adapted to the written image. `hadExif` and `hadThumbnail`
// tell what the source had, even where none of it was carried, while `present` tells what there is
// to write.
struct Carried
{
    Exiv2::ExifData exif; // the source's EXIF as carried, maker note included
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
    bool hadExif = false;
    bool hadThumbnail = false;
    int present = 0; // the parts that have something to write
};

Carried carry(const Exiv2Blocks &blocks, bool withoutPeople, QStringList &warnings,
              MetadataTransferNotices &notices)
{
    Carried c;
    int people = 0;
    c.hadExif = !blocks.exif.empty();
    MetadataTransferBounds::Budget budget;
    int leftOut = 0;
    // Maker-note entries take what room the standard fields leave.
    std::vector<Exiv2::Exifdatum> makerEntries;
    for (const Exiv2::Exifdatum &datum : blocks.exif) {
        try {
            if (datum.groupName() == "Thumbnail")
                c.hadThumbnail = true;
            if (!carried(datum, true)) {
                ++leftOut;
            } else if (withoutPeople && MetadataPrivacyFilter::isPerson(datum)) {
                ++people;
            } else if (isMakerNoteEntry(datum) && datum.groupName() != "MakerNote") {
                makerEntries.push_back(datum);
            } else {
                Exiv2::Exifdatum kept = datum;
                if (budget.admit(kept))
                    c.exif.add(kept);
            }
        } catch (const std::exception &) {
            ++leftOut;
        }
    }
    if (leftOut > 0)
        qCDebug(lcMetadata) << leftOut << "EXIF entries left out (layout, previews, unknown tags)";

    for (const Exiv2::Iptcdatum &datum : blocks.iptc) {
        try {
            const uint16_t record = datum.record();
            const uint16_t tag = datum.tag();
            const bool known = (record == 2 && (tag < 200 || tag > 202)) ||
                               (record == 1 && tag == 90); // the character set
            if (known && !holdsImage(datum.value()) && budget.admit(datum))
                c.iptc.add(datum);
        } catch (const std::exception &) {
        }
    }

    for (const Exiv2::Xmpdatum &datum : blocks.xmp) {
        try {
            const std::string prefix = datum.groupName();
            const std::string name = datum.tagName();
            const std::string property = name.substr(0, name.find_first_of("[/"));
            if (!knownNamespace(namespaceOf(prefix)) || imageBearingProperty(prefix, property))
                continue;
            const std::string text = datum.toString();
            if (EmbeddedImageScan::findImage(QByteArray::fromStdString(text)))
                continue;
            if (withoutPeople && MetadataPrivacyFilter::isPerson(datum)) {
                ++people;
                continue;
            }
            if (budget.admit(datum))
                c.xmp.add(datum);
        } catch (const std::exception &) {
        }
    }

    bool makerNote = false;
    for (Exiv2::Exifdatum &datum : makerEntries) {
        try {
            if (budget.admit(datum)) {
                c.exif.add(datum);
                makerNote = true;
            }
        } catch (const std::exception &) {
        }
    }
    const QStringList holed =
        makerNote ? leaveOutRecordsWithHoles(c.exif, blocks.exif) : QStringList();
    if (!holed.isEmpty()) {
        makerNote = std::any_of(c.exif.begin(), c.exif.end(), [](const Exiv2::Exifdatum &d) {
            return isMakerNoteEntry(d) && d.groupName() != "MakerNote";
        });
        const QString names = holed.join(QStringLiteral(", "));
        warnings << warn(QStringLiteral("Records of the maker note were left out whole, since "
                                        "some of their values could not be kept (%1)")
                             .arg(names));
        notices.append(
            {QStringLiteral("METADATA_LEFT_OUT_MAKER_RECORDS"), {names}, warnings.last()});
    }
    // The maker-note bookkeeping entries mean nothing without the note they describe.
    if (!makerNote)
        for (auto it = c.exif.begin(); it != c.exif.end();)
            it = it->groupName() == "MakerNote" ? c.exif.erase(it) : std::next(it);
    if (people > 0) {
        warnings << note(QStringLiteral("The names and face regions of the people shown were left "
                                        "out, since regions of the photo are painted"));
        notices.append({QStringLiteral("METADATA_LEFT_OUT_PEOPLE"), {}, warnings.last()});
    }
    if (!budget.leftOut().isEmpty()) {
        warnings << warn(longValuesWarning(budget.leftOut()));
        notices.append({QStringLiteral("METADATA_LEFT_OUT_LONG_VALUES"),
                        {QString::number(budget.leftOut().size()), leftOutNames(budget.leftOut())},
                        warnings.last()});
    }

    // The profile goes out rebuilt from its colour alone, whatever else is kept.
    if (!blocks.icc.isEmpty()) {
        const IccRebuild::Rebuilt rebuilt = IccRebuild::rebuild(blocks.icc);
        // The written pixels are RGB: a grey profile cannot describe them.
        const QString failure = !rebuilt ? rebuilt.failure
                                : !ImageContainer::isRgbProfile(rebuilt.profile)
                                    ? QStringLiteral("not an RGB profile")
                                    : QString();
        if (failure.isEmpty()) {
            c.icc = rebuilt.profile;
        } else {
            warnings << warn(QStringLiteral("The ICC profile was left out: %1").arg(failure));
            notices.append(
                {QStringLiteral("METADATA_LEFT_OUT_PROFILE"), {failure}, warnings.last()});
        }
    }
    if (makerNote)
        c.present |= kMakerNote;
    if (!c.exif.empty())
        c.present |= kExif;
    if (!c.iptc.empty())
        c.present |= kIptc;
    if (!c.xmp.empty())
        c.present |= kXmp;
    if (!c.icc.isEmpty())
        c.present |= kIcc;
    return c;
}

Exiv2::ExifData preparedExif(const Carried &c, int parts,
                             const MetadataTransfer::WrittenImage &written,
                             const QByteArray &thumbnailJpeg)
{
    Exiv2::ExifData exif;
    if (parts & kExif)
        for (const Exiv2::Exifdatum &datum : c.exif)
            if ((parts & kMakerNote) || !isMakerNoteEntry(datum))
                exif.add(datum);
    const bool hasOrientation =
        exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end();
    if (written.orientation != 1 || hasOrientation)
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(written.orientation);
    if ((parts & kExif) && c.hadExif) {
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(written.pixelSize.width());
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(written.pixelSize.height());
        // A JPEG's directory states where its colour samples sit: centred, as the encoder
        // places them, whatever the source's encoder did.
        if (written.format == ImageFileFormat::JPEG)
            exif["Exif.Image.YCbCrPositioning"] = static_cast<uint16_t>(1);
        if (!thumbnailJpeg.isEmpty())
            Exiv2Compat::setJpegThumbnail(exif, thumbnailJpeg.constData(),
                                          size_t(thumbnailJpeg.size()));
    }
    return exif;
}

// Brings properties that repeat facts about the pixels into line with the written image, so that
// XMP and EXIF do not contradict each other. Absent properties are not added.
Exiv2::XmpData preparedXmp(const Carried &c, const MetadataTransfer::WrittenImage &written)
{
    Exiv2::XmpData xmp = c.xmp;
    const auto update = [&xmp](const char *key, int value) {
        if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
            xmp[key] = std::to_string(value);
    };
    update("Xmp.tiff.Orientation", written.orientation);
    update("Xmp.tiff.ImageWidth", written.pixelSize.width());
    update("Xmp.tiff.ImageLength", written.pixelSize.height());
    update("Xmp.exif.PixelXDimension", written.pixelSize.width());
    update("Xmp.exif.PixelYDimension", written.pixelSize.height());
    return xmp;
}

QByteArray encodeThumbnail(const QImage &thumbnail)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    QImage rgb = thumbnail.convertToFormat(QImage::Format_RGB32);
    // Without a colour space set, the JPEG writer embeds no ICC profile, which keeps the thumbnail
    // small. A failed write returns an empty array, which `preparedExif` takes as no thumbnail.
    rgb.setColorSpace(QColorSpace());
    if (!writer.write(rgb))
        return {};
    return bytes;
}

// ---- XMP beyond one JPEG segment ----------------------------------------------------------

// An APP1 segment holds 65533 bytes after its length: the XMP header takes 29 of them, an
// extension segment 75 (header, digest, full length, offset).
constexpr size_t kMainXmpRoom = 65533 - 29;
// That leaves 65504 bytes for the main packet and 65458 for each extension chunk. A full chunk
// gives a segment length of 2 + 75 + 65458 = 65535, the largest a 16-bit field can hold.
constexpr qsizetype kExtensionRoom = 65533 - 75;

std::string encodeXmp(const Exiv2::XmpData &xmp, bool wrapper)
{
    std::string packet;
    const auto flags = uint16_t(Exiv2::XmpParser::useCompactFormat |
                                (wrapper ? 0 : Exiv2::XmpParser::omitPacketWrapper));
    // The exception reaches the attempt in `writeInto` that asked for the packet, which then
    // counts as failed, and the XMP block can be dropped there.
    if (Exiv2::XmpParser::encode(packet, xmp, flags) > 1)
        throw std::runtime_error("the XMP block cannot be serialised");
    return packet;
}

std::string topLevelKey(const Exiv2::Xmpdatum &datum)
{
    // Entries of one structure or list share this key, for example "iptcExt.LocationShown" for
    // "LocationShown[1]/...". Moving by key therefore never divides a property between the two
    // packets.
    const std::string name = datum.tagName();
    return datum.groupName() + "." + name.substr(0, name.find_first_of("[/"));
}

// `extensions` is not part of what Exiv2 writes: `writeInto` inserts it into the finished file.
// `extendedText` holds the same packet in one piece, since a picture could lie across a segment
// border.
struct JpegXmp
{
    std::string main;        // the packet of the standard segment
    QByteArray extensions;   // the extension segments, ready to go after it
    QByteArray extendedText; // the extended packet, for the search for pictures
};

// The XMP of a JPEG: one segment when it fits; otherwise the largest properties move to an
// extended packet whose digest the main packet names, in as many segments as it takes.
JpegXmp splitForJpeg(const Exiv2::XmpData &xmp)
{
    JpegXmp result;
    result.main = encodeXmp(xmp, true);
    if (result.main.size() <= kMainXmpRoom)
        return result;

    // Sizes of the top-level properties, largest first.
    std::map<std::string, size_t> sizes;
    // A rough estimate with 16 bytes of markup for each entry. It sets only the order in which
    // properties move; whether the packet fits is measured on the real encoding below.
    for (const Exiv2::Xmpdatum &datum : xmp)
        sizes[topLevelKey(datum)] += datum.key().size() + datum.toString().size() + 16;
    std::vector<std::pair<size_t, std::string>> order;
    for (const auto &[key, size] : sizes)
        order.emplace_back(size, key);
    // Sorting through reverse iterators puts the largest first. Equal sizes are ordered by key, so
    // the same input gives the same split each time.
    std::sort(order.rbegin(), order.rend());

    std::set<std::string> moved;
    // As long as the MD5 digest in hex, 32 characters, so the size measured with it holds for the
    // final packet. The digest itself is unknown until it is settled which properties move.
    const std::string guidPlaceholder(32, '0');
    for (const auto &candidate : order) {
        // One more property moves in each pass and the main packet is encoded again, until it
        // fits. If it never does, all have moved by the end and the size check after the loop
        // throws.
        moved.insert(candidate.second);
        Exiv2::XmpData main;
        for (const Exiv2::Xmpdatum &datum : xmp)
            if (!moved.count(topLevelKey(datum)))
                main.add(datum);
        main["Xmp.xmpNote.HasExtendedXMP"] = guidPlaceholder;
        if (encodeXmp(main, true).size() <= kMainXmpRoom)
            break;
    }
    Exiv2::XmpData main, extended;
    for (const Exiv2::Xmpdatum &datum : xmp)
        (moved.count(topLevelKey(datum)) ? extended : main).add(datum);
    // The digest is taken over exactly these bytes, and the same bytes are cut into segments
    // below. Encoding the extended packet again after this could break the match with the digest
    // in the main packet.
    const std::string extendedPacket = encodeXmp(extended, false);
    const QByteArray guid =
        QCryptographicHash::hash(QByteArray::fromStdString(extendedPacket), QCryptographicHash::Md5)
            .toHex()
            .toUpper();
    main["Xmp.xmpNote.HasExtendedXMP"] = guid.toStdString();
    result.main = encodeXmp(main, true);
    if (result.main.size() > kMainXmpRoom)
        throw std::runtime_error("the XMP block does not fit a JPEG even when extended");

    result.extendedText = QByteArray::fromStdString(extendedPacket);
    const qsizetype total = result.extendedText.size();
    // A packet of 100000 bytes gives two segments, with 65458 bytes at offset 0 and 34542 at
    // offset 65458. Each repeats the digest and the full length, so a reader can put the chunks
    // together.
    for (qsizetype offset = 0; offset < total; offset += kExtensionRoom) {
        const qsizetype chunk = std::min(kExtensionRoom, total - offset);
        QByteArray segment("\xFF\xE1", 2);
        segment.resize(4);
        // The length field counts itself (2), the header with its closing zero byte (35), the
        // digest (32) and the two 32-bit numbers (8), but not the two marker bytes.
        qToBigEndian<quint16>(quint16(2 + 35 + 32 + 8 + chunk), segment.data() + 2);
        segment.append("http://ns.adobe.com/xmp/extension/\0", 35);
        segment.append(guid);
        QByteArray numbers(8, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(total), numbers.data());
        qToBigEndian<quint32>(quint32(offset), numbers.data() + 4);
        segment.append(numbers);
        segment.append(result.extendedText.constData() + offset, chunk);
        result.extensions.append(segment);
    }
    return result;
}

// ---- PNG profile name ---------------------------------------------------------------------

// A keyword PNG readers accept: 1 to 79 printable Latin-1 characters without leading, trailing
// or doubled spaces.
QByteArray pngKeyword(const QString &description)
{
    QByteArray keyword;
    for (const QChar c : description.simplified()) {
        // Code points up to 255 equal their Latin-1 bytes, so the cast loses nothing. 160, the
        // no-break space, falls in the gap between the two ranges, and characters outside them are
        // dropped.
        const ushort u = c.unicode();
        if ((u >= 32 && u <= 126) || (u >= 161 && u <= 255))
            keyword.append(char(u));
    }
    // Trimmed a second time because the cut at 79 can leave a space at the end. A description with
    // no usable character gets a fixed name, since the keyword must not be empty.
    keyword = keyword.trimmed().left(79).trimmed();
    return keyword.isEmpty() ? QByteArray("ICC profile") : keyword;
}

// The bytes of an iCCP chunk with a name, when the one written has none; empty otherwise.
struct IccFix
{
    // Stays at -1 when there is nothing to replace. A found chunk lies behind the 8-byte
    // signature, so the caller tests for a start above 0.
    qsizetype start = -1;
    qsizetype length = 0;
    QByteArray chunk;
};

IccFix pngIccNameFix(const char *data, qsizetype size, const QByteArray &name)
{
    IccFix fix;
    // Skips the PNG signature. A chunk is then 4 bytes of length, 4 of type, the data and 4 of
    // checksum, 12 bytes around the data.
    qsizetype at = 8;
    while (at + 12 <= size) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        // A length that runs past the end stops the walk before anything is read there. The loop
        // condition keeps the right-hand side from going below 0.
        if (qsizetype(length) > size - at - 12)
            break;
        if (std::string_view(data + at + 4, 4) == "iCCP" && length > 0 && data[at + 8] == '\0') {
            // The old data begins with the zero byte that ends the missing name. Putting the name
            // in front of it gives a valid chunk, with the compressed profile copied as it is.
            QByteArray body = name + QByteArray(data + at + 8, length);
            QByteArray chunk(4, Qt::Uninitialized);
            qToBigEndian<quint32>(quint32(body.size()), chunk.data());
            chunk.append("iCCP", 4);
            chunk.append(body);
            // A PNG checksum covers type and data but not the length, so it starts 4 bytes into
            // the new chunk. It must be computed anew, because the name changed the data.
            const quint32 crc = quint32(crc32(
                0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4)));
            QByteArray tail(4, Qt::Uninitialized);
            qToBigEndian<quint32>(crc, tail.data());
            chunk.append(tail);
            fix.start = at;
            fix.length = 12 + qsizetype(length);
            fix.chunk = chunk;
            return fix;
        }
        // The profile chunk has to come before the image data, so the search can end here without
        // walking through the pixels.
        if (std::string_view(data + at + 4, 4) == "IDAT")
            break;
        at += 12 + qsizetype(length);
    }
    return fix;
}

// ---- trying sets of parts ----------------------------------------------------------------

// One attempt writes the parts `tried` and throws when they cannot be written together; unless
// `probe`, it keeps what it wrote and returns the pictures the written result holds.
using Attempt = std::function<QList<EmbeddedImageScan::Finding>(int tried, bool probe)>;

// The encoder failed: not a metadata problem, so no part is left out for it.
struct EncodingFailed
{
};

// Tries the parts until a set is written without a picture in it, leaving out what holds one
// or cannot be written (named in `warnings`). The parts the last attempt wrote; 0 with
// orientation 1 when nothing was written at all; nothing when not even the orientation could
// be written.
std::optional<int> settle(int present, int orientation, QStringList &warnings,
                          const Attempt &attempt)
{
    int parts = present;
    bool probed = false;
    // Each round either succeeds or leaves out at least one part, so this ends.
    for (int round = 0; round < 8; ++round) {
        if (parts == 0 && orientation == 1)
            return 0;
        try {
            const QList<EmbeddedImageScan::Finding> found = attempt(parts, false);
            if (found.isEmpty())
                return parts;
            // A picture in the written metadata: the part that holds it stays out.
            for (const EmbeddedImageScan::Finding &finding : found) {
                const Part part = finding.part;
                int bit = 0;
                switch (part) {
                case Part::Exif:
                    bit = (parts & kMakerNote) ? kMakerNote : kExif;
                    break;
                case Part::Xmp:
                    bit = kXmp;
                    break;
                case Part::Iptc:
                    bit = kIptc;
                    break;
                case Part::Icc:
                    bit = kIcc;
                    break;
                case Part::Other:
                    bit = parts;
                    break;
                }
                if (!(parts & bit))
                    continue;
                warnings << warn(QStringLiteral("%1 was left out: the written file held %2")
                                     .arg(bit == parts && part == Part::Other
                                              ? QStringLiteral("All metadata")
                                              : partText(bit),
                                          finding.what));
                parts &= ~bit;
            }
        } catch (const std::exception &error) {
            const QString reason = QString::fromLocal8Bit(error.what());
            if (!probed) {
                // Which parts fail on their own: those stay out, the others go together.
                probed = true;
                int good = 0;
                for (int bit : {kExif, kMakerNote, kIptc, kXmp, kIcc}) {
                    if (!(parts & bit))
                        continue;
                    const int alone = bit == kMakerNote ? (kExif | kMakerNote) : bit;
                    try {
                        attempt(alone, true);
                        good |= bit;
                    } catch (const std::exception &partError) {
                        warnings << warn(
                            QStringLiteral("%1 was left out: it could not be written (%2)")
                                .arg(partText(bit), QString::fromLocal8Bit(partError.what())));
                    }
                }
                if (good == parts) {
                    // Each works alone but not together: leave out the likeliest culprit.
                    good &= ~(parts & kMakerNote ? kMakerNote : parts & kXmp ? kXmp : parts);
                    warnings << warn(
                        QStringLiteral(
                            "Part of the metadata was left out: the parts could not be written "
                            "together (%1)")
                            .arg(reason));
                }
                parts = good;
            } else {
                const int drop = parts & kMakerNote ? kMakerNote
                                 : parts & kXmp     ? kXmp
                                 : parts & kIptc    ? kIptc
                                 : parts & kIcc     ? kIcc
                                                    : parts;
                warnings << warn(
                    QStringLiteral("%1 was left out: %2")
                        .arg(parts == 0 ? QStringLiteral("The orientation") : partText(drop),
                             reason));
                if (parts == 0)
                    break;
                parts &= ~drop;
            }
        }
    }
    return std::nullopt;
}

void registerNoteNamespace()
{
    static std::once_flag noteNamespace;
    std::call_once(noteNamespace, [] {
        // The namespace of the extended-XMP digest, which exiv2 does not know of itself.
        try {
            if (namespaceOf("xmpNote").empty())
                Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
        } catch (const std::exception &error) {
            qCWarning(lcMetadata) << "cannot register the xmpNote namespace:" << error.what();
        }
    });
}

// What one attempt writes of the parts `tried`: the user's privacy choice has the last word
// over what the allowlist carries.
struct Blocks
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

Blocks blocksFor(const Carried &c, int tried, const MetadataTransfer::WrittenImage &written,
                 const Exiv2::XmpData &xmp, const QByteArray &thumbnailJpeg)
{
    Blocks blocks;
    blocks.exif = preparedExif(c, tried, written, thumbnailJpeg);
    if (tried & kIptc)
        blocks.iptc = c.iptc;
    if (tried & kXmp)
        blocks.xmp = xmp;
    MetadataPrivacyFilter::apply(written.privacy, blocks.exif, blocks.iptc, blocks.xmp);
    return blocks;
}

// What every attempt at one file starts from.
struct Prepared
{
    Carried carried;
    QByteArray thumbnailJpeg; // a JPEG's new EXIF thumbnail, when the source had one
    Exiv2::XmpData xmp;
};

Prepared prepare(const std::shared_ptr<const Exiv2Blocks> &blocks,
                 const MetadataTransfer::WrittenImage &written, MetadataTransfer::Outcome &outcome)
{
    Exiv2Metadata::initialize();
    registerNoteNamespace();
    static const Exiv2Blocks noBlocks;
    Prepared prepared;
    prepared.carried = carry(blocks ? *blocks : noBlocks, written.withoutPeople, outcome.warnings,
                             outcome.notices);
    if (prepared.carried.hadThumbnail && written.format == ImageFileFormat::JPEG)
        prepared.thumbnailJpeg = encodeThumbnail(written.thumbnail);
    prepared.xmp = preparedXmp(prepared.carried, written);
    return prepared;
}

// The entries of a TIFF's first directory that describe its pixels: the written picture's own,
// as exiv2 keeps them when it rewrites a TIFF.
bool describesTiffPixels(const Exiv2::Exifdatum &datum)
{
    static const std::set<uint16_t> tags = {0x011A, 0x011B, 0x0128, 0x013E, 0x013F};
    return datum.groupName() == "Image" && tags.count(datum.tag()) > 0;
}

} // namespace

MetadataTransfer MetadataTransfer::fromSource(const ImageSource &source)
{
    Exiv2Metadata::initialize();
    MetadataTransfer transfer;
    transfer.m_blocks = source.metadata().blocks();
    transfer.m_warnings = source.warnings();
    return transfer;
}

MetadataTransfer MetadataTransfer::fromFile(const QString &path)
{
    ImageProblem problem;
    const std::shared_ptr<const ImageSource> source = ImageSource::open(path, &problem);
    if (!source) {
        // A source that cannot be opened is no hard failure: the transfer has no blocks and
        // carries the reason as a warning. `writeInto` still accepts it and can write the
        // orientation.
        MetadataTransfer transfer;
        transfer.m_warnings << warn(QStringLiteral("No metadata: %1").arg(problem.message));
        return transfer;
    }
    return fromSource(*source);
}

bool MetadataTransfer::isEmpty() const
{
    return !m_blocks || (m_blocks->exif.empty() && m_blocks->iptc.empty() &&
                         m_blocks->xmp.empty() && m_blocks->icc.isEmpty());
}

bool MetadataTransfer::hasExifThumbnail() const
{
    if (!m_blocks)
        return false;
    for (const Exiv2::Exifdatum &datum : m_blocks->exif) {
        if (datum.groupName() == "Thumbnail")
            return true;
    }
    return false;
}

// 0 stands for no blocks, no entry or an entry without a value. Otherwise the stored number is
// returned as it is, without a check for the range 1 to 8.
int MetadataTransfer::exifOrientation() const
{
    if (!m_blocks)
        return 0;
    const auto it = m_blocks->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == m_blocks->exif.end() || it->count() == 0)
        return 0;
    return static_cast<int>(Exiv2Compat::toInteger(*it));
}

QByteArray MetadataTransfer::iccProfile() const
{
    if (!m_blocks || m_blocks->icc.isEmpty())
        return {};
    const QByteArray rebuilt = IccRebuild::rebuild(m_blocks->icc).profile;
    return ImageContainer::isRgbProfile(rebuilt) ? rebuilt : QByteArray();
}

QImage MetadataTransfer::thumbnailFor(const QImage &image)
{
    return ThumbnailMaker::of(image);
}

MetadataTransfer::Outcome MetadataTransfer::writeInto(QByteArray &encoded,
                                                      const WrittenImage &written) const
{
    Outcome outcome;
    if (!ImageFileFormats::carriesMetadata(written.format)) {
        outcome.orientationWritten = written.orientation == 1;
        return outcome;
    }
    if (written.format == ImageFileFormat::JPEG) {
        QList<QByteArray> parts;
        outcome = writeJpeg(encoded, written, &parts);
        if (parts.size() > 1) {
            QByteArray joined;
            for (const QByteArray &part : parts)
                joined += part;
            encoded = joined;
        }
        return outcome;
    }
    const Prepared prepared = prepare(m_blocks, written, outcome);
    const Carried &c = prepared.carried;
    const QByteArray profileName = pngKeyword(ImageContainer::iccDescription(c.icc));

    Exiv2Compat::ImagePtr image;
    const Attempt attempt = [&](int tried, bool probe) -> QList<EmbeddedImageScan::Finding> {
        image = Exiv2Compat::ImagePtr();
        image = Exiv2Compat::openMemory(encoded.constData(), size_t(encoded.size()));
        if (!image.get())
            throw std::runtime_error("the encoded image is not recognised");
        Blocks blocks = blocksFor(c, tried, written, prepared.xmp, {});
        image->setExifData(blocks.exif);
        image->setIptcData(blocks.iptc);
        image->setXmpData(blocks.xmp);
        if ((tried & kIcc) && !c.icc.isEmpty())
            Exiv2Compat::setIccProfile(*image, c.icc.constData(), size_t(c.icc.size()));
        image->writeMetadata();
        if (probe)
            return {};
        Exiv2::BasicIo &io = image->io();
        io.open();
        const QByteArray view = QByteArray::fromRawData(
            reinterpret_cast<const char *>(io.mmap(false)), qsizetype(io.size()));
        const QList<EmbeddedImageScan::Finding> found =
            EmbeddedImageScan::scan(view, written.format);
        io.munmap();
        io.close();
        return found;
    };
    const std::optional<int> parts =
        settle(c.present, written.orientation, outcome.warnings, attempt);
    if (!parts) {
        outcome.warnings << warn(QStringLiteral("Written without metadata (%1)")
                                     .arg(ImageFileFormats::formatName(written.format)));
        outcome.orientationWritten = written.orientation == 1;
        return outcome;
    }
    outcome.orientationWritten = true;
    if (*parts == 0 && written.orientation == 1)
        return outcome;
    Exiv2::BasicIo &io = image->io();
    io.open();
    const auto *data = reinterpret_cast<const char *>(io.mmap(false));
    const qsizetype size = qsizetype(io.size());
    // Once the memory IO holds its own buffer the plain encoding can go first, so that two
    // large copies at most exist at a time.
    if (data < encoded.constData() || data >= encoded.constData() + encoded.size())
        encoded = QByteArray();
    QByteArray result;
    qsizetype splitAt = 0;
    QByteArray insert;
    qsizetype skip = 0;
    if (written.format == ImageFileFormat::PNG && (*parts & kIcc)) {
        const IccFix fix = pngIccNameFix(data, size, profileName);
        if (fix.start > 0) {
            splitAt = fix.start;
            insert = fix.chunk;
            skip = fix.length;
        }
    }
    result.reserve(size + insert.size() - skip);
    result.append(data, splitAt > 0 ? splitAt : size);
    if (splitAt > 0) {
        result.append(insert);
        result.append(data + splitAt + skip, size - splitAt - skip);
    }
    io.munmap();
    io.close();
    encoded =
        written.format == ImageFileFormat::PNG ? PngExifChunk::moved(result) : std::move(result);
    return outcome;
}

MetadataTransfer::Outcome MetadataTransfer::writeJpeg(const QByteArray &encoded,
                                                      const WrittenImage &written,
                                                      QList<QByteArray> *parts) const
{
    Outcome outcome;
    *parts = {encoded};
    const Prepared prepared = prepare(m_blocks, written, outcome);
    const Carried &c = prepared.carried;

    QList<QByteArray> attempted;
    const Attempt attempt = [&](int tried, bool probe) -> QList<EmbeddedImageScan::Finding> {
        Blocks blocks = blocksFor(c, tried, written, prepared.xmp, prepared.thumbnailJpeg);
        // The order exiv2 writes them in: EXIF, XMP with its extension, ICC profile, IPTC.
        QByteArray segments;
        if (!blocks.exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, blocks.exif);
            segments += JpegSegments::exif(
                QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size())));
        }
        JpegXmp xmp;
        if (!blocks.xmp.empty()) {
            xmp = splitForJpeg(blocks.xmp);
            segments += JpegSegments::xmp(xmp.main);
            segments += xmp.extensions;
        }
        if ((tried & kIcc) && !c.icc.isEmpty())
            segments += JpegSegments::icc(c.icc);
        if (!blocks.iptc.empty()) {
            const Exiv2::DataBuf resources = Exiv2::Photoshop::setIptcIrb(nullptr, 0, blocks.iptc);
            const auto *data = Exiv2Compat::bufferData(resources);
            segments += JpegSegments::photoshop(
                QByteArray(reinterpret_cast<const char *>(data),
                           qsizetype(Exiv2Compat::bufferSize(resources))),
                [data](qsizetype length) {
                    return Exiv2::Photoshop::valid(data, Exiv2Compat::Size(length));
                });
        }
        attempted = JpegSegments::spliced(encoded, segments);
        if (probe)
            return {};
        QList<EmbeddedImageScan::Finding> found =
            EmbeddedImageScan::scan(attempted, ImageFileFormat::JPEG, prepared.thumbnailJpeg);
        if (const auto inExtended = EmbeddedImageScan::findImage(xmp.extendedText))
            found.append({Part::Xmp, *inExtended + QStringLiteral(" in the extended XMP")});
        return found;
    };
    const std::optional<int> settled =
        settle(c.present, written.orientation, outcome.warnings, attempt);
    if (!settled) {
        outcome.warnings << warn(QStringLiteral("Written without metadata (JPEG)"));
        outcome.orientationWritten = written.orientation == 1;
        return outcome;
    }
    outcome.orientationWritten = true;
    if (*settled != 0 || written.orientation != 1)
        *parts = attempted;
    return outcome;
}

MetadataTransfer::Outcome MetadataTransfer::writeTiff(const TiffEncoding &encode,
                                                      const WrittenImage &written,
                                                      QByteArray *file) const
{
    Outcome outcome;
    file->clear();
    const Prepared prepared = prepare(m_blocks, written, outcome);
    const Carried &c = prepared.carried;

    QByteArray attempted;
    const Attempt attempt = [&](int tried, bool probe) -> QList<EmbeddedImageScan::Finding> {
        Blocks blocks = blocksFor(c, tried, written, prepared.xmp, {});
        for (auto it = blocks.exif.begin(); it != blocks.exif.end();)
            it = describesTiffPixels(*it) ? blocks.exif.erase(it) : std::next(it);
        if ((tried & kIcc) && !c.icc.isEmpty()) {
            const Exiv2::DataValue profile(reinterpret_cast<const Exiv2::byte *>(c.icc.constData()),
                                           Exiv2Compat::Size(c.icc.size()));
            blocks.exif.add(Exiv2::ExifKey("Exif.Image.InterColorProfile"), &profile);
        }
        // The metadata alone as a TIFF structure, which the encoder puts at the start of the
        // file so that every offset in it holds as it is.
        Exiv2::MemIo io;
        Exiv2::TiffParser::encode(io, nullptr, 0, Exiv2::littleEndian, blocks.exif, blocks.iptc,
                                  blocks.xmp);
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(Exiv2Compat::Size(io.size()));
        const QByteArray structure(reinterpret_cast<const char *>(Exiv2Compat::bufferData(bytes)),
                                   qsizetype(Exiv2Compat::bufferSize(bytes)));
        if (!structure.isEmpty() && !TiffEncoder::takesMetadata(structure))
            throw std::runtime_error("the metadata is not a TIFF structure the encoder takes");
        if (probe)
            return {};
        // What the structure holds is searched before the pixels are encoded with it.
        QList<EmbeddedImageScan::Finding> found =
            EmbeddedImageScan::scan(structure, ImageFileFormat::TIFF);
        if (!found.isEmpty())
            return found;
        try {
            attempted = encode(structure);
        } catch (const std::bad_alloc &) {
            attempted.clear();
        }
        if (attempted.isEmpty())
            throw EncodingFailed();
        return EmbeddedImageScan::scan(attempted, ImageFileFormat::TIFF);
    };
    std::optional<int> parts;
    try {
        parts = settle(c.present, written.orientation, outcome.warnings, attempt);
    } catch (const EncodingFailed &) {
        outcome.encodingFailed = true;
        return outcome;
    }
    outcome.orientationWritten = parts || written.orientation == 1;
    if (!parts)
        outcome.warnings << warn(QStringLiteral("Written without metadata (TIFF)"));
    if (!outcome.orientationWritten)
        return outcome;
    if (parts && (*parts != 0 || written.orientation != 1)) {
        *file = std::move(attempted);
        return outcome;
    }
    try {
        *file = encode({});
    } catch (const std::bad_alloc &) {
        file->clear();
    }
    outcome.encodingFailed = file->isEmpty();
    return outcome;
}
