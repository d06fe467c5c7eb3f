/*
 * Sorts metadata values into typed and free-form ones and charges the free-form ones to a running
 * total. Each admit overload measures its own kind of entry, EXIF, IPTC or XMP, and passes the
 * verdict, the size and the key to take, which decides. The total and the list of refused keys
 * live in the Budget and only grow here, so one Budget has to serve a whole file, and the order in
 * which entries are offered settles which of them still fit.
 */
#include "imagefiles/MetadataTransferBounds.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <vector>

namespace MetadataTransferBounds {

namespace {

bool numeric(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
    case Exiv2::unsignedLongLong:
    case Exiv2::signedLongLong:
        return true;
    // Bytes and undefined data end here, so past four bytes they are free-form however few their
    // components.
    default:
        return false;
    }
}

// A number, a rational or a truth value as XMP writes them.
bool isTypedXmpText(const std::string &text)
{
    // Digit runs stop at 12, so a long string of digits cannot pass as a number: 1/250 matches, a
    // 13-digit integer does not.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d{1,12}(\\.\\d{0,12})?|\\.\\d{1,12})(/[+-]?\\d{1,12})?$"));
    return text == "True" || text == "False" ||
           number.match(QString::fromStdString(text)).hasMatch() || isDateText(text);
}

// An EXIF text or comment without the NULs and blanks that pad it to a fixed size; the
// comment keeps its 8-byte character-set header.
void trimPadding(Exiv2::Exifdatum &datum)
{
    // A UserComment reads back as undefined bytes behind its character-set header.
    const Exiv2::TypeId type =
        datum.groupName() == "Photo" && datum.tag() == 0x9286 ? Exiv2::comment : datum.typeId();
    if (type != Exiv2::asciiString && type != Exiv2::comment)
        return;
    const size_t size = datum.size();
    std::vector<Exiv2::byte> bytes(size);
    datum.copy(bytes.data(), Exiv2::littleEndian);
    const size_t keep = type == Exiv2::comment ? std::min<size_t>(8, size) : 0;
    // A UTF-16 comment loses whole characters only.
    const size_t step = type == Exiv2::comment && size >= 8 &&
                                std::equal(bytes.begin(), bytes.begin() + 8, "UNICODE\0")
                            ? 2
                            : 1;
    // In a two-byte comment a space is 0x20 followed by 0; 0x20 as the second byte belongs to
    // another character and ends the trimming.
    const auto blank = [&](size_t at) {
        for (size_t i = at; i < at + step; ++i)
            if (bytes[i] != 0 && !(bytes[i] == ' ' && (step == 1 || i == at)))
                return false;
        return true;
    };
    size_t end = size;
    // A single NUL left after the last two-byte character goes first, or the length would stay odd
    // and the loop below would never start.
    if ((end - keep) % step != 0 && bytes[end - 1] == 0)
        --end;
    while (end >= keep + step && (end - keep) % step == 0 && blank(end - step))
        end -= step;
    if (end == size)
        return;
    auto value = Exiv2::Value::create(type);
    if (value->read(bytes.data(), decltype(value->size())(end), Exiv2::littleEndian) == 0)
        datum.setValue(value.get());
}

} // namespace

bool isDateText(const std::string &text)
{
    // "2024:05:01 10:20:30", "2024-05-01T10:20:30.25+02:00", "2024-05-01", "10:20:30+02:00".
    static const QRegularExpression date(QStringLiteral(
        "^(\\d{4}[-:]\\d{2}([-:]\\d{2})?)?([ T]?\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,9})?)?)?"
        "(Z|[+-]\\d{2}:?\\d{2})?$"));
    // Every part of the pattern is optional, so the empty text has to be refused here.
    return !text.empty() && text.size() <= 40 &&
           date.match(QString::fromStdString(text)).hasMatch();
}

bool Budget::take(bool typed, qsizetype bytes, const std::string &key)
{
    if (typed && bytes <= kMaxValueBytes)
        return true;
    // A typed value over the size limit also arrives here and is refused. A refusal leaves the
    // total alone: with 900 bytes used, 200 more are refused, yet a later 100 still fit.
    if (bytes > kMaxValueBytes || m_used + bytes > kMaxFreeFormBytes) {
        m_leftOut << QString::fromStdString(key);
        return false;
    }
    m_used += bytes;
    return true;
}

bool Budget::admit(Exiv2::Exifdatum &datum)
{
    // Must come before the size is read, so that padding is not charged. The entry stays trimmed
    // even when it is then refused.
    trimPadding(datum);
    const Exiv2::TypeId type = datum.typeId();
    const qsizetype bytes = qsizetype(datum.size());
    bool typed = bytes <= 4;
    // For numbers the count replaces the four-byte rule: eight rationals, 64 bytes, are typed,
    // while nine shorts, 18 bytes, are free-form.
    if (numeric(type))
        typed = long(datum.count()) <= kMaxTypedComponents;
    else if (type == Exiv2::asciiString)
        typed = typed || isDateText(datum.toString());
    return take(typed, bytes, datum.key());
}

bool Budget::admit(const Exiv2::Iptcdatum &datum)
{
    const Exiv2::TypeId type = datum.typeId();
    const qsizetype bytes = qsizetype(datum.size());
    const bool typed = bytes <= 4 || type == Exiv2::date || type == Exiv2::time ||
                       (numeric(type) && long(datum.count()) <= kMaxTypedComponents);
    return take(typed, bytes, datum.key());
}

bool Budget::admit(const Exiv2::Xmpdatum &datum)
{
    const std::string name = datum.tagName();
    if (name.size() > kMaxXmpNameBytes) {
        m_leftOut << QString::fromStdString(datum.key().substr(0, 24) + "...");
        return false;
    }
    // A property no schema names is free-form, its name included.
    const std::string property = datum.groupName() + "." + name.substr(0, name.find_first_of("[/"));
    bool known = false;
    try {
        // XmpKey throws for a prefix that is not registered; known then stays false and the
        // property counts as free-form.
        known = Exiv2::XmpProperties::propertyInfo(Exiv2::XmpKey("Xmp." + property)) != nullptr;
    } catch (const std::exception &) {
    }
    const std::string text = datum.toString();
    const bool typed = known && (text.size() <= 4 || isTypedXmpText(text));
    // An unknown property pays for its name as well: a 20-byte name holding True costs 24 bytes,
    // where a known one costs nothing.
    return take(typed, qsizetype(text.size() + (known ? 0 : name.size())), datum.key());
}

} // namespace MetadataTransferBounds
