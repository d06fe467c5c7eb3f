#pragma once

#include "imagefiles/MetadataPrivacy.h"

#include <exiv2/exiv2.hpp>

// The privacy choice applied to metadata that is about to be written. A separate step, so that
// whatever the transfer decides to carry over, the user's choice has the last word.
namespace MetadataPrivacyFilter {

void apply(MetadataPrivacy privacy, Exiv2::ExifData &exif, Exiv2::IptcData &iptc,
           Exiv2::XmpData &xmp);

// Keys that tell where a photo was taken or what place it shows (with the location removed,
// keyword hierarchies also lose the paths that file a place).
bool isLocation(const Exiv2::Exifdatum &datum);
bool isLocation(const Exiv2::Iptcdatum &datum);
bool isLocation(const Exiv2::Xmpdatum &datum);

// Keys that tell who is shown and where in the picture: image regions, the names of the people
// in the image, a camera's detected and recognised faces.
bool isPerson(const Exiv2::Exifdatum &datum);
bool isPerson(const Exiv2::Xmpdatum &datum);
// Removes them; how many entries went.
int removePeople(Exiv2::ExifData &exif, Exiv2::XmpData &xmp);

} // namespace MetadataPrivacyFilter
