/*
 * Parses the EXIF, IPTC, XMP and ICC data of an image file held in memory and copies it into Qt
 * containers. read() first makes sure initialize() has run, then fills an Exiv2Blocks with exiv2's
 * own objects and derives the lookup tables from those. The order matters for XMP: a salvaged
 * packet and the extended packet are merged into the blocks before the properties are copied out
 * as text. The accessors at the end work on the copied tables alone. Faults are caught per entry,
 * per block and for the whole file, so one of them costs as little as possible.
 */
#include "imagefiles/Exiv2Metadata.h"

#include "imagefiles/Exiv2Blocks.h"
#include "imagefiles/Exiv2Compat.h"
#include "imagefiles/FileText.h"
#include "imagefiles/XmpSalvage.h"

#include <cmath>
#include <mutex>

Q_LOGGING_CATEGORY(lcExiv2, "brushveil.exiv2")

namespace {

// Entries with more components than this are bulk data (maker notes, tables), not facts.
constexpr long kMaxComponents = 64;
// Counted in UTF-16 units of the decoded QString, not in bytes of the file.
constexpr qsizetype kMaxTextLength = 64 * 1024;

// Messages arrive with a line end, which trimmed() takes off before the rest is escaped. At the
// level initialize() sets, exiv2 drops debug and info messages before calling this, so the first
// branch matters only once that level is lowered.
void logHandler(int level, const char *message)
{
    // exiv2's messages may quote the file.
    const QString text = FileText::escaped(QString::fromUtf8(message).trimmed());
    switch (level) {
    case Exiv2::LogMsg::debug:
    case Exiv2::LogMsg::info:
        qCDebug(lcExiv2).noquote() << text;
        break;
    default:
        qCWarning(lcExiv2).noquote() << text;
        break;
    }
}

// Recursive, so a thread that already holds it can take it again without blocking on itself; every
// lock still needs its own unlock.
std::recursive_mutex &xmpMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// exiv2 asks for the lock and its release in two separate calls, so no scoped guard can be used
// here. The first argument is the null pointer handed over in initialize().
void xmpLock(void *, bool lock)
{
    if (lock)
        xmpMutex().lock();
    else
        xmpMutex().unlock();
}

// The explicit length keeps NULs inside the string from ending it early. Cutting and trimming work
// on the raw characters, escaping comes last: "Lens \0\0" becomes "Lens", while a blank or NUL in
// the middle is left for the escaping to deal with.
QString cleanText(const std::string &raw)
{
    QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size())).left(kMaxTextLength);
    while (!text.isEmpty() && (text.back().isNull() || text.back().isSpace()))
        text.chop(1);
    return FileText::escaped(text);
}

// Undefined bytes are not numeric here, so read() leaves such entries out unless they are user
// comments.
bool isNumeric(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

// A zero denominator gives NaN instead of being dropped, so later components keep their index:
// 28/10, 1/0 becomes 2.8, NaN. exifNumber() and exifNumbers() turn the NaN into "nothing".
double component(const Exiv2::Value &value, long index)
{
    switch (value.typeId()) {
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        const Exiv2::Rational r = value.toRational(index);
        return r.second == 0 ? std::nan("") : double(r.first) / double(r.second);
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return double(value.toFloat(index));
    default:
        return double(Exiv2Compat::toInteger(value, size_t(index)));
    }
}

// rfind() from position 0 is a starts-with test. The dot at the end of each prefix belongs to it:
// without it "Exif.Image" would also admit keys of groups such as Image2.
bool wantedExifGroup(const std::string &key)
{
    return key.rfind("Exif.Image.", 0) == 0 || key.rfind("Exif.Photo.", 0) == 0 ||
           key.rfind("Exif.GPSInfo.", 0) == 0;
}

} // namespace

void Exiv2Metadata::initialize()
{
    // Threads that arrive together wait until the first has finished, so none of them parses XMP
    // before the lock callback is in place.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(logHandler);
        Exiv2::XmpParser::initialize(xmpLock, nullptr);
    });
}

Exiv2Metadata Exiv2Metadata::read(const QByteArray &bytes,
                                  const QHash<QByteArray, QByteArray> &extendedXmp)
{
    initialize();
    Exiv2Metadata result;
    if (bytes.isEmpty())
        return result;
    // Filled through a non-const pointer here and handed out as const only at the end.
    auto blocks = std::make_shared<Exiv2Blocks>();
    try {
        Exiv2Compat::ImagePtr image =
            Exiv2Compat::openMemory(bytes.constData(), size_t(bytes.size()));
        if (!image.get())
            return result;
        try {
            image->readMetadata();
        } catch (const std::exception &error) {
            // Keep what was decoded before the fault.
            result.m_warnings << QStringLiteral("The metadata could only partly be read: %1")
                                     .arg(QString::fromLocal8Bit(error.what()));
        }
        // These assignments copy, so the blocks outlive the image, which merely reads the caller's
        // bytes.
        blocks->exif = image->exifData();
        blocks->iptc = image->iptcData();
        blocks->xmp = image->xmpData();
        // A packet the parser refused whole keeps every property that parses on its own.
        if (blocks->xmp.empty() && !image->xmpPacket().empty()) {
            XmpSalvage::Salvaged salvaged = XmpSalvage::propertyByProperty(image->xmpPacket());
            // With nothing salvaged the XMP stays empty and no warning is added.
            if (salvaged.kept > 0) {
                blocks->xmp = std::move(salvaged.xmp);
                result.m_warnings << QStringLiteral("The XMP block could not be read whole: %1 "
                                                    "of its properties were kept, %2 repeated "
                                                    "or damaged ones left out")
                                         .arg(salvaged.kept)
                                         .arg(salvaged.dropped);
            }
        }

        // This only chooses what the lookup table holds; entries skipped below remain in
        // blocks->exif for the export.
        for (const Exiv2::Exifdatum &datum : blocks->exif) {
            // One bad entry must not cost the others.
            try {
                const std::string key = datum.key();
                if (!wantedExifGroup(key))
                    continue;
                const Exiv2::Value &value = datum.value();
                Entry entry;
                // A user comment is stored as undefined bytes with a character-set prefix.
                if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&value)) {
                    entry.text = cleanText(comment->comment());
                } else if (value.typeId() == Exiv2::asciiString) {
                    entry.text = cleanText(value.toString());
                } else if (isNumeric(value.typeId()) && value.count() > 0 &&
                           long(value.count()) <= kMaxComponents) {
                    for (long i = 0; i < long(value.count()); ++i)
                        entry.numbers.append(component(value, i));
                } else {
                    // Reached by undefined bytes, empty values and bulk data: 64 components are
                    // copied, 65 are not. hasExif() is then false for the key.
                    continue;
                }
                // An entry carries either text or numbers. If a key occurs twice, the later entry
                // replaces the earlier one.
                result.m_exif.insert(QString::fromStdString(key), entry);
            } catch (const std::exception &error) {
                qCWarning(lcExiv2) << "skipping an EXIF entry:" << error.what();
            }
        }

        for (const Exiv2::Iptcdatum &datum : blocks->iptc) {
            try {
                // IPTC keys may repeat, as keywords do, so the values are collected in file order.
                result.m_iptc[QString::fromStdString(datum.key())].append(
                    cleanText(datum.toString()));
            } catch (const std::exception &error) {
                qCWarning(lcExiv2) << "skipping an IPTC entry:" << error.what();
            }
        }

        // The extended packet the main one names: its properties join, the pointer goes (the
        // writer makes its own when the packet needs one).
        try {
            // Looked up by name: the key of a namespace no packet declared throws.
            auto pointer = blocks->xmp.begin();
            while (pointer != blocks->xmp.end() && pointer->key() != "Xmp.xmpNote.HasExtendedXMP")
                ++pointer;
            if (pointer != blocks->xmp.end()) {
                const QByteArray guid = QByteArray::fromStdString(pointer->toString());
                const auto extension = extendedXmp.constFind(guid);
                // Decoded into a container of its own, so a packet that fails to decode leaves the
                // main XMP as it was, pointer included.
                Exiv2::XmpData extended;
                if (extension == extendedXmp.cend() ||
                    Exiv2::XmpParser::decode(extended, extension->toStdString()) != 0) {
                    result.m_warnings << QStringLiteral("The extended XMP block was left out: "
                                                        "it is missing, damaged or too large");
                } else {
                    // The main packet wins: if both hold Xmp.dc.title, the extended one is
                    // ignored.
                    blocks->xmp.erase(pointer);
                    for (const Exiv2::Xmpdatum &datum : extended)
                        if (blocks->xmp.findKey(Exiv2::XmpKey(datum.key())) == blocks->xmp.end())
                            blocks->xmp.add(datum);
                }
            }
        } catch (const std::exception &error) {
            result.m_warnings << QStringLiteral("The extended XMP block was left out: %1")
                                     .arg(QString::fromLocal8Bit(error.what()));
        }

        // Runs after the merge, so joined properties are found too. Without an "x-default" text
        // the first language in the map is used, and with no language at all an empty text is
        // stored.
        for (const Exiv2::Xmpdatum &datum : blocks->xmp) {
            try {
                QString text;
                if (const auto *alt = dynamic_cast<const Exiv2::LangAltValue *>(&datum.value())) {
                    const auto found = alt->value_.find("x-default");
                    if (found != alt->value_.end())
                        text = cleanText(found->second);
                    else if (!alt->value_.empty())
                        text = cleanText(alt->value_.begin()->second);
                } else {
                    text = cleanText(datum.toString());
                }
                result.m_xmp.insert(QString::fromStdString(datum.key()), text);
            } catch (const std::exception &error) {
                qCWarning(lcExiv2) << "skipping an XMP entry:" << error.what();
            }
        }

        if (const Exiv2::DataBuf *profile = Exiv2Compat::iccProfile(*image)) {
            const auto *data = Exiv2Compat::bufferData(*profile);
            const size_t size = Exiv2Compat::bufferSize(*profile);
            if (data && size > 0)
                result.m_icc = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        }
        // Shares the array with m_icc, so the export and iccProfile() see the same bytes.
        blocks->icc = result.m_icc;
        // Published as the last step: after an exception that reaches the outer handlers, blocks()
        // is null and isRead() false, even if some entries were already copied.
        result.m_blocks = std::move(blocks);
        result.m_read = true;
    } catch (const Exiv2Compat::Error &error) {
        // A file exiv2 does not recognise ends here and counts as having no metadata, so it is
        // logged but gives no warning. This handler has to precede the one for std::exception,
        // which would catch the same errors.
        qCDebug(lcExiv2) << "no metadata:" << error.what();
    } catch (const std::exception &error) {
        qCWarning(lcExiv2) << "metadata could not be read:" << error.what();
        result.m_warnings << QStringLiteral("The metadata could not be read: %1")
                                 .arg(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        qCWarning(lcExiv2) << "metadata could not be read";
    }
    return result;
}

// A text entry has no numbers, so it fails the range check like an index past the end.
std::optional<double> Exiv2Metadata::exifNumber(const QString &key, int index) const
{
    const auto found = m_exif.constFind(key);
    if (found == m_exif.cend() || index < 0 || index >= found->numbers.size())
        return std::nullopt;
    const double value = found->numbers.at(index);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// All or nothing: a latitude stored as 52/1, 30/1, 0/0 gives an empty list, not two numbers that
// look complete.
QList<double> Exiv2Metadata::exifNumbers(const QString &key) const
{
    const QList<double> numbers = m_exif.value(key).numbers;
    for (double value : numbers)
        if (!std::isfinite(value))
            return {};
    return numbers;
}

// A numeric entry exists but has no text, so it gives nothing here as well; a blank text entry
// gives an empty string.
std::optional<QString> Exiv2Metadata::exifText(const QString &key) const
{
    const auto found = m_exif.constFind(key);
    if (found == m_exif.cend())
        return std::nullopt;
    return found->text;
}

std::optional<QString> Exiv2Metadata::xmpText(const QString &key) const
{
    const auto found = m_xmp.constFind(key);
    if (found == m_xmp.cend())
        return std::nullopt;
    return *found;
}
