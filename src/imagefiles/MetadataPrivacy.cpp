/*
 * Maps the command line's names to a privacy choice and back, and strips Exiv2 containers of what
 * a choice excludes. `apply` edits its three containers in place: to remove the location it asks
 * the matching `isLocation` overload about each entry, and for the strictest choice it empties
 * them but for one EXIF entry. The colour profile is in none of the three containers, so no choice
 * made here touches it.
 */
#include "imagefiles/MetadataPrivacy.h"

#include "imagefiles/MetadataPrivacyFilter.h"

#include <array>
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

constexpr std::array<std::string_view, 7> iptcLocationKeys = {
    "Iptc.Application2.City",          "Iptc.Application2.SubLocation",
    "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
    "Iptc.Application2.CountryName",   "Iptc.Application2.LocationCode",
    "Iptc.Application2.LocationName",
};

// Whole properties (and everything nested in them) that name a place.
constexpr std::array<std::string_view, 7> xmpLocationProperties = {
    "Xmp.photoshop.City",        "Xmp.photoshop.State",  "Xmp.photoshop.Country",
    "Xmp.iptc.Location",         "Xmp.iptc.CountryCode", "Xmp.iptcExt.LocationCreated",
    "Xmp.iptcExt.LocationShown",
};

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

// A property path of its own or an item of it: "Xmp.iptcExt.LocationShown[1]/...".
bool isPropertyOrPart(std::string_view key, std::string_view property)
{
    if (!startsWith(key, property))
        return false;
    // Equal sizes are settled first, so the index stays within the key. The check of the next
    // character keeps a longer name apart: "Xmp.photoshop.Country[1]" matches
    // "Xmp.photoshop.Country", while a key going on with a letter does not.
    return key.size() == property.size() || key[property.size()] == '[' ||
           key[property.size()] == '/';
}

} // namespace

bool isLocation(const Exiv2::Exifdatum &datum)
{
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
    for (std::string_view property : xmpLocationProperties) {
        if (isPropertyOrPart(key, property))
            return true;
    }
    // The EXIF GPS properties ("Xmp.exif.GPSLatitude") and the coordinates that cameras and
    // drones keep in namespaces of their own ("GpsLatitude", "AbsoluteAltitude").
    const std::string name = lower(key.substr(key.find('.', 4) + 1));
    // The words are sought in lower case and anywhere after the namespace prefix:
    // "Xmp.exif.GPSLatitude" is cut to "gpslatitude" and matches "gps". Nested paths are searched
    // as well, so a structure's field can match by its own name.
    for (std::string_view word : {"gps", "latitude", "longitude", "altitude"}) {
        if (name.find(word) != std::string::npos)
            return true;
    }
    return false;
}

void apply(MetadataPrivacy privacy, Exiv2::ExifData &exif, Exiv2::IptcData &iptc,
           Exiv2::XmpData &xmp)
{
    switch (privacy) {
    case MetadataPrivacy::KeepAll:
        return;
    case MetadataPrivacy::RemoveLocation:
        // Erasing invalidates the iterator, so the loop goes on from the one `erase` returns and
        // steps forward itself only past entries that stay.
        for (auto it = exif.begin(); it != exif.end();)
            it = isLocation(*it) ? exif.erase(it) : std::next(it);
        for (auto it = iptc.begin(); it != iptc.end();)
            it = isLocation(*it) ? iptc.erase(it) : std::next(it);
        for (auto it = xmp.begin(); it != xmp.end();)
            it = isLocation(*it) ? xmp.erase(it) : std::next(it);
        return;
    case MetadataPrivacy::KeepOrientationAndProfile: {
        Exiv2::ExifData kept;
        // The entry is copied into `kept` before `exif` is overwritten, since the iterator points
        // into `exif`. Without an orientation entry the result is empty.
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
