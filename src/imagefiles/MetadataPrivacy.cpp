#include "imagefiles/MetadataPrivacy.h"

#include "imagefiles/MetadataPrivacyFilter.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

namespace MetadataPrivacyChoices {

// The match is exact and case-sensitive: "GPS" gives nullopt, just as an unknown word does.
std::optional<MetadataPrivacy> fromOptionName(const QString &name)
{
    if (name == u"gps")
        return MetadataPrivacy::RemoveLocation;
    if (name == u"all")
        return MetadataPrivacy::KeepOrientationAndProfile;
    return std::nullopt;
}

QString optionName(MetadataPrivacy privacy)
{
    switch (privacy) {
    case MetadataPrivacy::KeepAll:
        return {};
    case MetadataPrivacy::RemoveLocation:
        return QStringLiteral("gps");
    case MetadataPrivacy::KeepOrientationAndProfile:
        return QStringLiteral("all");
    }
    return {};
}

} // namespace MetadataPrivacyChoices

namespace MetadataPrivacyFilter {

namespace {

// ---- the lists -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 7> iptcLocationKeys = {
    "Iptc.Application2.City",          "Iptc.Application2.SubLocation",
    "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
    "Iptc.Application2.CountryName",   "Iptc.Application2.LocationCode",
    "Iptc.Application2.LocationName",
};

// Whole properties (and everything nested in them) that name a place.
constexpr std::array<std::string_view, 13> xmpLocationProperties = {
    "Xmp.photoshop.City",
    "Xmp.photoshop.State",
    "Xmp.photoshop.Country",
    "Xmp.iptc.Location",
    "Xmp.iptc.CountryCode",
    "Xmp.iptcExt.LocationCreated",
    "Xmp.iptcExt.LocationShown",
    "Xmp.dc.coverage",
    // The creator's contact address.
    "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr",
    "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCity",
    "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrRegion",
    "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrPcode",
    "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrCtry",
};

// Words of maker-note entry names (whole words of the name: "HometownCity", not
// "BatteryCapacity") that hold a place or the time zone of one: the home and destination cities
// of world-time settings, their time zones and summer times, landmarks.
constexpr std::array<std::string_view, 15> makerNoteLocationWords = {
    "City",           "Hometown",  "Destination", "WorldTime", "TimeZone", "Timezone",
    "DaylightSaving", "Landmark",  "Country",     "State",     "Location", "GPS",
    "Latitude",       "Longitude", "Altitude",
};

// The roots under which keyword hierarchies file places ("Places|France|Brest").
constexpr std::array<std::string_view, 4> placeRoots = {"places", "place", "locations", "location"};

// Keyword hierarchies, whose levels may name places.
constexpr std::array<std::string_view, 1> hierarchicalSubjects = {"Xmp.lr.hierarchicalSubject"};

// Whole properties and namespaces that tell who is shown, and where in the picture.
constexpr std::array<std::string_view, 5> xmpPeopleProperties = {
    "Xmp.iptcExt.PersonInImage", "Xmp.iptcExt.PersonInImageWDetails",
    "Xmp.iptcExt.PersonHeard",   "Xmp.iptcExt.ImageRegion",
    "Xmp.mwg-rs.Regions",
};
constexpr std::array<std::string_view, 4> xmpPeopleNamespaces = {"Xmp.mwg-rs.", "Xmp.MP.",
                                                                 "Xmp.MPRI.", "Xmp.MPReg."};
// Words of maker-note entry names that hold detected or recognised faces, their names and
// positions.
constexpr std::array<std::string_view, 2> makerNotePeopleWords = {"Face", "Person"};

// ---- matching --------------------------------------------------------------------------------

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return result;
}

bool isLowercase(char c)
{
    return c >= 'a' && c <= 'z';
}

// Whether a capitalised word stands in a name as one of its words, plural or not.
template <size_t N>
bool hasWord(std::string_view name, const std::array<std::string_view, N> &words)
{
    for (std::string_view word : words)
        for (size_t at = name.find(word); at != std::string_view::npos;
             at = name.find(word, at + 1)) {
            size_t end = at + word.size();
            if (end < name.size() && name[end] == 's')
                ++end;
            if (end == name.size() || !isLowercase(name[end]))
                return true;
        }
    return false;
}

// A path without the prefixes of its nested names ("a/Iptc4xmpCore:CiAdrCity" gives
// "a/CiAdrCity"), which files and toolkits spell differently.
std::string withoutPrefixes(std::string_view path)
{
    std::string result;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string_view part = path.substr(start, end - start);
        if (start > 0) {
            const size_t colon = part.find(':');
            if (colon != std::string_view::npos)
                part.remove_prefix(colon + 1);
            result += '/';
        }
        result += part;
        start = end + 1;
    }
    return result;
}

bool startsPath(std::string_view key, std::string_view property)
{
    if (!startsWith(key, property))
        return false;
    return key.size() == property.size() || key[property.size()] == '[' ||
           key[property.size()] == '/';
}

// A property path of its own or an item of it: "Xmp.iptcExt.LocationShown[1]/...".
bool isPropertyOrPart(std::string_view key, std::string_view property)
{
    if (property.find('/') == std::string_view::npos)
        return startsPath(key, property);
    return startsPath(withoutPrefixes(key), withoutPrefixes(property));
}

template <size_t N>
bool isAnyProperty(std::string_view key, const std::array<std::string_view, N> &properties)
{
    for (std::string_view property : properties)
        if (isPropertyOrPart(key, property))
            return true;
    return false;
}

bool isMakerNote(const Exiv2::Exifdatum &datum)
{
    return Exiv2::ExifTags::isMakerGroup(datum.groupName());
}

std::string trimmed(const std::string &text)
{
    const size_t begin = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The place names the file's own location fields give, to find them among keyword levels.
std::set<std::string> placeNames(const Exiv2::ExifData &exif, const Exiv2::IptcData &iptc,
                                 const Exiv2::XmpData &xmp)
{
    std::set<std::string> names;
    const auto add = [&names](const std::string &text) {
        const std::string name = lower(trimmed(text));
        if (name.size() > 1)
            names.insert(name);
    };
    for (const Exiv2::Exifdatum &datum : exif) {
        if (!isMakerNote(datum) || !isLocation(datum))
            continue;
        if (datum.typeId() == Exiv2::asciiString) {
            add(datum.toString());
        } else if (datum.typeId() == Exiv2::undefined && datum.size() > 0) {
            // Some makes keep their city names as undefined bytes.
            std::string text(datum.size(), '\0');
            datum.copy(reinterpret_cast<Exiv2::byte *>(text.data()), Exiv2::littleEndian);
            add(text.substr(0, text.find('\0')));
        }
    }
    for (const Exiv2::Iptcdatum &datum : iptc)
        if (isLocation(datum))
            add(datum.toString());
    for (const Exiv2::Xmpdatum &datum : xmp)
        if (isLocation(datum) && datum.typeId() != Exiv2::langAlt)
            add(datum.toString());
    return names;
}

// Whether a keyword path ("Places|France|Brest") files a place.
bool namesPlace(const std::string &path, const std::set<std::string> &places)
{
    size_t start = 0;
    for (int level = 0; start <= path.size(); ++level) {
        const size_t end = std::min(path.find('|', start), path.size());
        const std::string name = lower(trimmed(path.substr(start, end - start)));
        if (places.count(name) > 0)
            return true;
        if (level == 0)
            for (std::string_view root : placeRoots)
                if (name == root)
                    return true;
        start = end + 1;
    }
    return false;
}

// The keyword hierarchies without the paths that file a place; an emptied one goes.
void removePlaceLevels(Exiv2::XmpData &xmp, const std::set<std::string> &places)
{
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (!isAnyProperty(it->key(), hierarchicalSubjects) || it->count() == 0) {
            ++it;
            continue;
        }
        Exiv2::XmpArrayValue kept(it->typeId());
        const long items = long(it->count());
        for (long i = 0; i < items; ++i) {
            const std::string path = it->toString(i);
            if (!namesPlace(path, places))
                kept.read(path);
        }
        if (long(kept.count()) == items) {
            ++it;
        } else if (kept.count() == 0) {
            it = xmp.erase(it);
        } else {
            it->setValue(&kept);
            ++it;
        }
    }
}

} // namespace

bool isLocation(const Exiv2::Exifdatum &datum)
{
    if (isMakerNote(datum))
        return hasWord(datum.tagName(), makerNoteLocationWords);
    return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
}

bool isLocation(const Exiv2::Iptcdatum &datum)
{
    const std::string key = datum.key();
    for (std::string_view location : iptcLocationKeys) {
        if (key == location)
            return true;
    }
    return false;
}

bool isLocation(const Exiv2::Xmpdatum &datum)
{
    const std::string key = datum.key();
    if (isAnyProperty(key, xmpLocationProperties))
        return true;
    // The EXIF GPS properties ("Xmp.exif.GPSLatitude") and the coordinates that cameras and
    // drones keep in namespaces of their own ("GpsLatitude", "AbsoluteAltitude").
    const std::string name = lower(key.substr(key.find('.', 4) + 1));
    for (std::string_view word : {"gps", "latitude", "longitude", "altitude"}) {
        if (name.find(word) != std::string::npos)
            return true;
    }
    return false;
}

bool isPerson(const Exiv2::Exifdatum &datum)
{
    return isMakerNote(datum) && hasWord(datum.tagName(), makerNotePeopleWords);
}

bool isPerson(const Exiv2::Xmpdatum &datum)
{
    const std::string key = datum.key();
    for (std::string_view space : xmpPeopleNamespaces)
        if (startsWith(key, space))
            return true;
    return isAnyProperty(key, xmpPeopleProperties);
}

int removePeople(Exiv2::ExifData &exif, Exiv2::XmpData &xmp)
{
    int removed = 0;
    for (auto it = exif.begin(); it != exif.end();)
        it = isPerson(*it) ? (++removed, exif.erase(it)) : std::next(it);
    for (auto it = xmp.begin(); it != xmp.end();)
        it = isPerson(*it) ? (++removed, xmp.erase(it)) : std::next(it);
    return removed;
}

void apply(MetadataPrivacy privacy, Exiv2::ExifData &exif, Exiv2::IptcData &iptc,
           Exiv2::XmpData &xmp)
{
    switch (privacy) {
    case MetadataPrivacy::KeepAll:
        return;
    case MetadataPrivacy::RemoveLocation:
        removePlaceLevels(xmp, placeNames(exif, iptc, xmp));
        for (auto it = exif.begin(); it != exif.end();)
            it = isLocation(*it) ? exif.erase(it) : std::next(it);
        for (auto it = iptc.begin(); it != iptc.end();)
            it = isLocation(*it) ? iptc.erase(it) : std::next(it);
        for (auto it = xmp.begin(); it != xmp.end();)
            it = isLocation(*it) ? xmp.erase(it) : std::next(it);
        return;
    case MetadataPrivacy::KeepOrientationAndProfile: {
        Exiv2::ExifData kept;
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end())
            kept.add(*orientation);
        exif = kept;
        iptc.clear();
        xmp.clear();
        return;
    }
    }
}

} // namespace MetadataPrivacyFilter
